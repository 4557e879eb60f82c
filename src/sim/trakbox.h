// Simulated TrakBox controller ("TrakBox"): rotor and radio control box on one serial line.
//
// Starts in terminal mode, where it echoes what is typed and takes no commands; the single
// character "7" puts it into host mode and is answered with the prompt. In host mode every
// command ends with CR and is answered with text ending in the prompt "Box>>":
//   "AZaaa ELee"  slew the rotor (elevation 0..90), answered with the prompt, preceded by
//                 `reportsBeforeAck` position reports "AZ=target/actual EL=target/actual"
//   "FDnnnnnnnn"  downlink (receive) frequency in 10 Hz units; "FU..." the uplink
//   "MDword"      downlink mode FM, USB or LSB; "MU..." the uplink
//   "Q"           back to terminal mode (also the "Q" alone sent at program exit)
// An unknown command or a bad value is answered "ERROR" and the prompt.
// Fault knobs: Silent (no answer at all), Late, Reject (every command answered ERROR),
// Garbled (the prompt is corrupted, so the answer never completes). `reportWithoutEl` makes
// position reports leave out their "EL=" part.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/device_sim.h"
#include "sim/rotor_mount.h"

namespace vexo::sim {

class TrakBoxSim : public SimDevice {
 public:
  TrakBoxSim() : SimDevice("TrakBox") {}

  RotorMount mount;
  bool hostMode = false;
  long long rxHz = 0, txHz = 0;
  std::string rxMode, txMode;
  int reportsBeforeAck = 0;
  bool reportWithoutEl = false;
  double turnaroundSeconds = 0.002;
  // Host-mode commands received, without their CR, in order.
  const std::vector<std::string>& commands() const { return commands_; }

 protected:
  void onByte(std::uint8_t byte, DeviceWire& wire) override;

 private:
  void command(const std::string& cmd, DeviceWire& wire);
  std::string execute(const std::string& cmd, double now);
  std::string report(double now) const;
  void answer(std::string text, DeviceWire& wire, DeviceFaults::Mode fault);
  std::string line_;
  std::vector<std::string> commands_;
};

void RegisterTrakBoxDevices();

}  // namespace vexo::sim
