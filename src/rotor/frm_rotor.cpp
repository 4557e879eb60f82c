#include "rotor/frm_rotor.h"

namespace vexo::rotor {

using K = core::ControlKind;

namespace {
core::Control& tipped(core::Control& c, const char* tip) {
  c.setToolTip(tip);
  return c;
}
}  // namespace

FrmRotor::FrmRotor()
    : Window("frmRotor", "Rotor Settings"),
      RotorType(tipped(add("RotorType", K::ComboBox), "Rotor interface type selection.")),
      RotorPort(tipped(add("RotorPort", K::ComboBox), "Rotor interface port selection.")),
      RotorBaud(tipped(add("RotorBaud", K::ComboBox),
                       "Baudrate selection, only for interfaces that use serial ports.")),
      RotorStep(tipped(add("RotorStep", K::TextBox),
                       "Internally round angles to nearest integer multiple of this value.")),
      RotorAutoFlip(tipped(add("RotorAutoFlip", K::CheckBox, "Auto flip detect"),
                           "Check if DDE Server is unable of flipping, uncheck for Vexo.")),
      RotorBidir(tipped(add("RotorBidir", K::CheckBox, "Bidirectional Interface"),
                        "Uncheck if interface is only PC->Control Box.")),
      RotorSouth(tipped(add("RotorSouth", K::CheckBox, "South stop"),
                        "Substract 180deg from azimuth angle, except for GS-232 interface.")),
      Rotor450Deg(tipped(add("Rotor450Deg", K::CheckBox, "Az. 450deg."),
                         "Check if interface is capable of driving 450deg rotors")),
      RotorAzOffset(tipped(add("RotorAzOffset", K::TextBox), "Azimuth angle added to that shown.")),
      RotorElOffset(
          tipped(add("RotorElOffset", K::TextBox), "Elevation angle added to that shown.")),
      RotorAzPark(tipped(add("RotorAzPark", K::TextBox),
                         "Azimuth angle to set after satellite goes, may be left blank.")),
      RotorElPark(tipped(add("RotorElPark", K::TextBox),
                         "Elevation angle to set after satellite goes, may be left blank.")),
      RotorPaceDelay(tipped(add("RotorPaceDelay", K::TextBox),
                            "Character-rate pace down delay time in secs. for TrakBox.")),
      RotorTimeOutDelay(add("RotorTimeOutDelay", K::TextBox)),
      CheckLog(add("CheckLog", K::CheckBox, "Log Events")),
      Save(tipped(add("Save", K::Button, "Save"), "Save settings to registry.")),
      Finish(tipped(add("Finish", K::Button, "Close"), "Close this window.")) {
  CheckLog.setEnabled(false);
  Finish.onClick = [this] { hide(); };
}

}  // namespace vexo::rotor
