// The radio engine's handlers on the station's windows.
//
// Wire sets, once when the Station is built, every frmMain handler the radio engine owns
// (radio lists, the control-loop, slider and radio timers, the manual
// tuning controls, the key preview, "Update radio") and the handlers of frmRadio and
// frmAutoSel.
#pragma once

namespace vexo::radio {

struct RadioContext;

void Wire(RadioContext& st);

}  // namespace vexo::radio
