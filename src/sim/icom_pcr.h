// Simulated Icom PCR-1000 receiver ("PCR-1000").
//
// Commands are ASCII lines ended by LF (a CR before it is dropped). The receiver starts
// switched off and then hears only the power commands: H101 switches it on, H100 off, H1?
// asks ("H101" / "H100", answered even when off). Switched on it takes
//   K0 <10 digits Hz> <2 mode digits> <2 filter digits> 00   tune (mode 00,01,02,03,05,06;
//                                                            filter 00..04)
//   J40xx volume, J41xx squelch (two hex digits), other J.. levels accepted
//   G300 / G301 unasked status reports off / on
//   I1? signal strength, answered "I1" and two hex digits
//   G4? firmware version, GD? option boards
// and acknowledges each set with "G000", or "G001" for a command it cannot take (a tuning
// command without its mode field, a digit out of range, a frequency outside 10 kHz to
// 1300 MHz), leaving its state as it was. Every
// answer starts on a fresh line: LF, the four characters, CR LF.
//
// Tests set `signal` (the S-meter) and read the tuned state. Fault knobs: Silent ignores
// commands, EchoOnly sends each command back and does nothing else, Reject answers "G001"
// to everything, Late delays answers, Garbled corrupts them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/device_sim.h"

namespace vexo::sim {

class PcrSim : public SimDevice {
 public:
  PcrSim() : SimDevice("PCR-1000") {}

  bool powered = false;
  long long hz = 145900000;
  std::string mode = "05";    // mode digits of the last tuning command
  std::string filter = "02";  // filter digits
  int volume = 0;             // 0..255
  int squelch = 0;            // 0..255
  bool autoUpdate = true;     // unasked status reports (G301); the station turns them off
  int signal = 0x40;          // S-meter 0..255: a moderate signal until a test sets it

  // Complete commands received (without CR LF), in order.
  const std::vector<std::string>& commands() const { return commands_; }
  double turnaroundSeconds = 0.002;

 protected:
  void onByte(std::uint8_t byte, DeviceWire& wire) override;

 private:
  // The four-character answer, or "" for none.
  std::string execute(const std::string& command);
  std::string tune(const std::string& command);

  std::string line_;
  std::vector<std::string> commands_;
};

void RegisterPcrDevices();

}  // namespace vexo::sim
