// ServerContext: what the endpoints reach. The ground, the endpoint state and windows, and
// the link window's format choice (read live); the station fills it in at wiring, with the
// hooks through which a pushed command moves the rotor and retunes the radios.
#pragma once

#include <functional>

#include "core/ground.h"
#include "server/dde_servers.h"

namespace vexo::server {

struct ServerContext : core::Ground {
  Servers& servers;
  const core::Control& DDEFormat;  // the link window's format list
  // The rotor pipeline with pushed angles (step rounding, then the rotor update).
  std::function<void(double az, double el)> rotorTo;
  // Both radios retuned to the pushed frequencies.
  std::function<void()> retuneRadios;
};

}  // namespace vexo::server
