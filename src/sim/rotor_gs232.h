// Simulated GS-232 rotor controllers: "GS-232" (the GS-232A), "GS-232B" and "GS-232-450".
//
// Takes CR-ended text commands: "Waaa eee" slews to azimuth aaa and elevation eee (no
// answer), "S" stops, and the position queries, each answer followed by CR LF. The two
// forms differ only in those answers, as the real units do:
//   GS-232A: "C" answers "+0aaa", "B" "+0eee", "C2" "+0aaa+0eee";
//   GS-232B: "C" answers "AZ=aaa", "B" "EL=eee", "C2" "AZ=aaa  EL=eee". Anything else answers "?>"
//   CR LF.
// "GS-232-450" is a GS-232A on a 450° rotor whose controller takes the azimuth scaled to
// 0..360 for 0..450 degrees (W283 turns the antenna to 354°, W360 to 450°; more than 360 is
// refused) and answers the azimuth in the same scale; the station's "Az. 450deg." box sends
// this form. The mount turns at its slew rates, in true degrees. Fault knobs: Silent ignores
// commands, Reject answers "?>" to everything and does not move, Late delays answers, Garbled
// corrupts them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/device_sim.h"
#include "sim/rotor_mount.h"

namespace vexo::sim {

enum class Gs232Form { A, B };

class Gs232Sim : public SimDevice {
 public:
  explicit Gs232Sim(Gs232Form form = Gs232Form::A, bool scaled450 = false)
      : SimDevice(scaled450              ? "GS-232-450"
                  : form == Gs232Form::A ? "GS-232"
                                         : "GS-232B"),
        form_(form),
        azScale_(scaled450 ? 450.0 / 360.0 : 1.0) {}

  RotorMount mount;  // true degrees
  // Complete commands received, without their CR, in order.
  const std::vector<std::string>& commands() const { return commands_; }
  // Forgets the commands received so far and their memory, so a long run stays small.
  void clearCommands() { decltype(commands_)().swap(commands_); }
  // Delay between a command's CR and the first byte of its answer, seconds.
  double turnaroundSeconds = 0.002;

 protected:
  void onByte(std::uint8_t byte, DeviceWire& wire) override;

 private:
  std::string execute(const std::string& cmd, double now);
  std::string azimuthAnswer(double now) const;
  std::string elevationAnswer(double now) const;
  Gs232Form form_;
  double azScale_;  // true degrees per degree on the wire
  std::string line_;
  std::vector<std::string> commands_;
};

void RegisterGs232Devices();

}  // namespace vexo::sim
