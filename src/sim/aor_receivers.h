// Simulated AOR receivers "AR-8000" and "AR-5000".
//
// Commands are two letters and an argument, ended by CR (a LF is ignored): RF<digits> tunes,
// MD<digit> sets the mode, BW<digit> the IF bandwidth (AR-5000 only), ST<digits> the tuning
// step, VA..VE picks a VFO, EX leaves remote control. The same letters without an argument
// ask for the value ("RF" -> "RF0145900000"), and RX asks for the whole status line
// ("VA RF0145900000 ST000050 AU0 MD1 AT0"). Any command puts the receiver under remote
// control. Every command is answered with one line ended by CR LF: the value for a query, an
// empty line for a set, "?" for a command or argument the receiver does not take, a
// frequency outside its range included (state left as it was). The station's driver never reads
// these lines; a Hamlib client waits for them.
//
// Fault knobs: Silent ignores commands, EchoOnly sends the command back and does nothing,
// Reject answers "?" and changes nothing, Late delays the answer, Garbled corrupts it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/device_sim.h"

namespace vexo::sim {

class AorReceiverSim : public SimDevice {
 public:
  // nullptr for a name other than "AR-8000" or "AR-5000".
  static std::unique_ptr<AorReceiverSim> Make(std::string_view model);

  long long hz = 145900000;
  char mode = '1';       // mode digit of the last MD command
  char bandwidth = '2';  // AR-5000 bandwidth digit
  std::string step = "000050";
  char vfo = 'A';
  bool remote = false;  // under computer control (any command), until EX

  // Complete commands received, without their CR, in order.
  const std::vector<std::string>& commands() const { return commands_; }
  double turnaroundSeconds = 0.002;

 protected:
  explicit AorReceiverSim(std::string model, bool ar5000)
      : SimDevice(std::move(model)), ar5000_(ar5000) {}
  void onByte(std::uint8_t byte, DeviceWire& wire) override;

 private:
  // The answer line without CR LF: a value, "" for a set, "?" for a refused command.
  std::string execute(const std::string& command);
  std::string status() const;
  bool modeDigitValid(char digit) const;

  bool ar5000_;
  std::string line_;
  std::vector<std::string> commands_;
};

void RegisterAorDevices();

}  // namespace vexo::sim
