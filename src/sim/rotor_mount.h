// RotorMount: the mechanics shared by the simulated rotor controllers.
//
// An azimuth/elevation mount that slews towards its commanded target at a fixed rate per
// axis (degrees per second) and stops there; its position at any moment follows from the
// time of the last command. The GS-232, EASYCOMM-I and TrakBox simulators each own one.
// RegisterRotorDevices registers those three simulators by name.
#pragma once

namespace vexo::sim {

class RotorMount {
 public:
  double azRate = 6.0;  // degrees per second (a typical az/el rotor)
  double elRate = 4.0;  // degrees per second

  // A new target (degrees) from wherever the mount is at `now` (seconds).
  void command(double now, double az, double el);
  // Stops where the mount is at `now`.
  void stop(double now);
  double azimuth(double now) const;
  double elevation(double now) const;
  bool moving(double now) const;
  double targetAz() const { return targetAz_; }
  double targetEl() const { return targetEl_; }
  int commands() const { return commands_; }

 private:
  static double along(double from, double to, double rate, double seconds);
  double startAz_ = 0, startEl_ = 0, targetAz_ = 0, targetEl_ = 0, startTime_ = 0;
  int commands_ = 0;
};

void RegisterRotorDevices();

}  // namespace vexo::sim
