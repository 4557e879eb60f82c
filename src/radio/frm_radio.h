// frmRadio: the radio settings window model.
//
// Loaded hidden first at start-up; its "Log Events" (CheckLog) and "Log Commands"
// (CheckLogCom) boxes gate the radio event and command logs, read live at every line.
#pragma once

#include "core/window_model.h"

namespace vexo::radio {

class FrmRadio : public core::Window {
 public:
  FrmRadio();
  core::Control& CheckLog;
  core::Control& CheckLogCom;
};

}  // namespace vexo::radio
