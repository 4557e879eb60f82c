// frmSats: the satellite frequency table window model (kept for the "Nova" format).
#pragma once

#include "core/window_model.h"

namespace vexo::tracking {

class FrmSats : public core::Window {
 public:
  FrmSats() : Window("frmSats") {}
};

}  // namespace vexo::tracking
