// Simulated EASYCOMM-I rotor controller ("EASYCOMM-I").
//
// Takes one line per position, words separated by blanks and ended by CR or LF:
// "AZ123.4 EL45 " slews there (no answer). Words it does not drive (UP..., DN...) are
// accepted and ignored. A line of the bare words "AZ EL" asks for the position and is
// answered "AZ123.4 EL45.0" CR LF. A number that does not parse, or an angle out of range
// (azimuth 0..450, elevation 0..180), leaves the mount where it is and is counted in
// rejected(). Every byte's arrival time is kept so tests can check the sender's pacing.
// Fault knobs: Silent ignores everything, Reject refuses positions, Late delays answers,
// Garbled corrupts them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/device_sim.h"
#include "sim/rotor_mount.h"

namespace vexo::sim {

class EasycommSim : public SimDevice {
 public:
  EasycommSim() : SimDevice("EASYCOMM-I") {}

  RotorMount mount;
  const std::vector<std::string>& lines() const { return lines_; }
  const std::vector<double>& byteTimes() const { return byteTimes_; }  // seconds
  int rejected() const { return rejected_; }
  double turnaroundSeconds = 0.002;

 protected:
  void onByte(std::uint8_t byte, DeviceWire& wire) override;

 private:
  void execute(const std::string& line, DeviceWire& wire, DeviceFaults::Mode fault);
  std::string line_;
  std::vector<std::string> lines_;
  std::vector<double> byteTimes_;
  int rejected_ = 0;
};

void RegisterEasycommDevices();

}  // namespace vexo::sim
