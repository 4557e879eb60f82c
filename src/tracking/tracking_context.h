// TrackingContext: what the tracking link reaches. The ground, the link and satellite-table
// windows and the link state; the station fills it in at wiring, with the hook through which
// new angles go on to the rotor.
#pragma once

#include <functional>

#include "core/ground.h"
#include "tracking/frm_ddelink.h"
#include "tracking/frm_sats.h"
#include "tracking/tracking_link.h"

namespace vexo::tracking {

struct TrackingContext : core::Ground {
  FrmDdelink& frmDdelink;
  FrmSats& frmSats;
  TrackingLink& link;
  // New tracking angles are in the main window: the rotor takes them (when one is set up).
  std::function<void()> anglesToRotor;
};

}  // namespace vexo::tracking
