// Rotators driven through the Hamlib library: any rotator model the library knows, on a
// serial device or (NET model 2) behind a rotctld on another machine.
//
// The station has one rotor, so this unit keeps one library rotator and the target it was
// opened for. Setting a position opens it when it is not open (a controller that was off or a
// rotctld that was down is reached again on the next position), and a failure of the line or
// the connection closes it again. The library's calls run beside the engine on a lane of
// their own (DriverContext::aside), the rotor's job waiting for them without holding the
// engine; the library's time-out is the rotor's time-out, without retries.
#pragma once

#include <string>
#include <vector>

#include "drivers/driver_conventions.h"
#include "drivers/hamlib_rig.h"

namespace vexo::drivers {

// The rotor's handle while a library rotator is attached: no port object and no radio has it.
inline constexpr int kHamlibRotorHandle = 6;

struct HamlibRotTarget {
  int model = 0;       // the library's rotator model number
  std::string port;    // device path, or "host:port" for the network model
  long baud = 0;       // serial speed; 0 keeps the model's own
  double timeout = 1;  // seconds one command may wait
  bool operator==(const HamlibRotTarget&) const = default;
};

bool HamlibRotKnown(int model);
// Records the target; a rotator open for another target is closed first.
void HamlibRotAttach(const HamlibRotTarget& target);
bool HamlibRotIsOpen();
// Closes the rotator and forgets the target.
void HamlibRotRelease(const DriverContext& ctx);
// Turns to azimuth/elevation (degrees); 0 or the library's error.
int HamlibRotSetPosition(const DriverContext& ctx, double az, double el);

// Every rotator model the library knows, by number.
std::vector<HamlibModel> HamlibRotModels();

}  // namespace vexo::drivers
