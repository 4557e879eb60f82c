// frmAutoSel: the auto-selection settings window model.
#pragma once

#include "core/window_model.h"

namespace vexo::radio {

class FrmAutoSel : public core::Window {
 public:
  FrmAutoSel() : Window("frmAutoSel") {}
};

}  // namespace vexo::radio
