/*
 * Computes a mount's position on demand from the start point, target and time of the last command,
 * and registers the simulated rotor controllers.
 */
#include "sim/rotor_mount.h"

#include <cmath>

#include "sim/rotor_easycomm.h"
#include "sim/rotor_gs232.h"
#include "sim/trakbox.h"

namespace vexo::sim {

double RotorMount::along(double from, double to, double rate, double seconds) {
  const double travel = rate * (seconds < 0 ? 0 : seconds);
  // Returning the target itself, not a sum near it, lets moving() compare exactly.
  if (std::fabs(to - from) <= travel) return to;
  return to > from ? from + travel : from - travel;
}

void RotorMount::command(double now, double az, double el) {
  // Positions must be read before the targets and start time change. Going from 0 to 90 at 6
  // degrees per second, a new command after 5 s starts from 30.
  startAz_ = azimuth(now);
  startEl_ = elevation(now);
  startTime_ = now;
  targetAz_ = az;
  targetEl_ = el;
  ++commands_;
}

void RotorMount::stop(double now) {
  startAz_ = targetAz_ = azimuth(now);
  startEl_ = targetEl_ = elevation(now);
  startTime_ = now;
}

double RotorMount::azimuth(double now) const {
  return along(startAz_, targetAz_, azRate, now - startTime_);
}

double RotorMount::elevation(double now) const {
  return along(startEl_, targetEl_, elRate, now - startTime_);
}

bool RotorMount::moving(double now) const {
  return azimuth(now) != targetAz_ || elevation(now) != targetEl_;
}

void RegisterRotorDevices() {
  RegisterGs232Devices();
  RegisterEasycommDevices();
  RegisterTrakBoxDevices();
}

}  // namespace vexo::sim
