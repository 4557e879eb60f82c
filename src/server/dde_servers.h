// The rotor and CAT link endpoints through which a tracking program drives the station.
#pragma once

#include <memory>

#include "core/window_model.h"
#include "platform/dde.h"

namespace vexo::server {

struct Servers {
  core::Window rotorWindow{"frmRotorServer", "Rotor DDE Server"};
  core::Window catWindow{"frmCatServer", "Cat DDE Server"};
  std::unique_ptr<platform::DdeService> service;
};

}  // namespace vexo::server
