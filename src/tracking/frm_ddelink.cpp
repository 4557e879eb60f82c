#include "tracking/frm_ddelink.h"

namespace vexo::tracking {

using K = core::ControlKind;

namespace {
core::Control& tipped(core::Control& c, const char* tip) {
  c.setToolTip(tip);
  return c;
}
}  // namespace

FrmDdelink::FrmDdelink()
    : Window("frmDdelink", "DDE Settings"),
      DDEFormat(tipped(add("DDEFormat", K::ComboBox),
                       "Select the tracking program to provide frequency calculations.")),
      SourceApplication(tipped(add("SourceApplication", K::TextBox),
                               "DDE name of satellite tracking application.")),
      Topic(tipped(add("Topic", K::TextBox),
                   "DDE link topic for frequency and mode info of satellite tracking "
                   "application.")),
      Item(tipped(add("Item", K::TextBox),
                  "DDE link item for frequency and mode info of satellite tracking application.")),
      Interval(tipped(add("Interval", K::TextBox),
                      "Time elapse between succesive requests for new DDE info from tracking "
                      "application. If left to zero updates are paced by tracking application.")),
      Decimal(add("Decimal", K::TextBox, ".")),
      CheckLog(add("CheckLog", K::CheckBox, "Log Events")),
      Command3(tipped(add("Command3", K::Button, "Satellite Data"),
                      "When using Nova, a satellites frequencies database is kept.")),
      Command1(tipped(add("Command1", K::Button, "Save"), "Save settings to Windows Registry.")),
      Command2(tipped(add("Command2", K::Button, "Close"), "Close this window.")) {
  add("LabelDDEFormat", K::Label, "Receive DDE from:");
  add("LabelSourceApplication", K::Label, "Source Application:");
  add("LabelTopic", K::Label, "Link Topic:");
  add("LabelItem", K::Label, "Link Item:");
  add("LabelInterval", K::Label, "Query Interval (sec.):");
  add("LabelDecimal", K::Label, "Decimal separator:");
  CheckLog.setEnabled(false);
  Command2.onClick = [this] { hide(); };
}

}  // namespace vexo::tracking
