#include "radio/frm_radio.h"

namespace vexo::radio {

using K = core::ControlKind;

FrmRadio::FrmRadio()
    : Window("frmRadio"),
      CheckLog(add("CheckLog", K::CheckBox, "Log Events")),
      CheckLogCom(add("CheckLogCom", K::CheckBox, "Log Commands")) {
  CheckLog.setToolTip("Log Radio control events to a file named \"Radio_Log.txt\".");
  CheckLogCom.setToolTip("Log Radio Commands to a file named \"Radio_Log.txt\".");
}

}  // namespace vexo::radio
