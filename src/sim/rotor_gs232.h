// Simulated GS-232 rotor controller ("GS-232").
//
// Takes CR-ended text commands: "Waaa eee" slews to azimuth aaa and elevation eee (no
// answer), "S" stops, "C" answers "+0aaa", "B" answers "+0eee", "C2" answers "+0aaa+0eee",
// each answer followed by CR LF. Anything else answers "?>" CR LF. The mount turns at its
// slew rates. Fault knobs: Silent ignores commands, Reject answers "?>" to everything and
// does not move, Late delays answers, Garbled corrupts them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/device_sim.h"
#include "sim/rotor_mount.h"

namespace vexo::sim {

class Gs232Sim : public SimDevice {
 public:
  Gs232Sim() : SimDevice("GS-232") {}

  RotorMount mount;
  // Complete commands received, without their CR, in order.
  const std::vector<std::string>& commands() const { return commands_; }
  // Delay between a command's CR and the first byte of its answer, seconds.
  double turnaroundSeconds = 0.002;

 protected:
  void onByte(std::uint8_t byte, DeviceWire& wire) override;

 private:
  std::string execute(const std::string& cmd, double now);
  std::string line_;
  std::vector<std::string> commands_;
};

void RegisterGs232Devices();

}  // namespace vexo::sim
