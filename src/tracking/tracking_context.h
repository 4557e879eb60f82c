// TrackingContext: what the tracking link reaches. The ground, the link settings, the link
// and satellite-table windows and the link state; the station fills it in at wiring, with the hooks
// through which new angles go on to the rotor and a changed format reaches the endpoints.
#pragma once

#include <functional>

#include "core/ground.h"
#include "core/link_settings.h"
#include "tracking/frm_ddelink.h"
#include "tracking/frm_sats.h"
#include "tracking/tracking_link.h"

namespace vexo::tracking {

struct TrackingContext : core::Ground {
  FrmDdelink& frmDdelink;
  FrmSats& frmSats;
  // The format, the link's service, topic, item and interval, the selected satellite table
  // entry: derived from the two windows (link_settings_binding.h).
  const core::LinkSettings& settings;
  TrackingLink& link;
  // New tracking angles are in the main window: the rotor takes them (when one is set up).
  std::function<void()> anglesToRotor;
  // The format or the Hamlib NET fields of the link window may have changed (a format chosen,
  // Save, start-up): the endpoints open or close to match.
  std::function<void()> linkSettingsChanged;
};

}  // namespace vexo::tracking
