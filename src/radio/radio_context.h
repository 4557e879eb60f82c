// RadioContext: what the radio engine reaches. The ground, the port objects, the radio and
// auto-selection windows, the two channels, the radio module state and the model table; the
// station fills it in at wiring. Nothing of the rotor, the tracking link or the endpoints is in
// reach: where the radio engine must act beyond itself it calls the hooks below.
#pragma once

#include <functional>

#include "ports/serial_ports.h"
#include "radio/frm_autosel.h"
#include "radio/frm_radio.h"
#include "radio/radio_channels.h"
#include "radio/radio_models.h"
#include "radio/radio_state.h"

namespace vexo::radio {

struct RadioContext : ports::PortsContext {
  FrmRadio& frmRadio;
  FrmAutoSel& frmAutoSel;
  RadioChannel& DownlinkChannel;
  RadioChannel& UplinkChannel;
  RadioState& radio;
  ModelTable& models;  // the rows of every radio model this station knows
  // The TrakBox on the rotor's line gave an incomplete report: the rotor raises the operator
  // error (it holds the rotor while the message shows).
  std::function<void()> trakBoxCommsError;
  // A radio profile or its auto-selection conditions were saved (radio number): while a
  // satellite is tracked the station chooses its radios again, so the change applies at once.
  std::function<void(int)> profileSaved;
};

}  // namespace vexo::radio
