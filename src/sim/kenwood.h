// Simulated Kenwood radios: TS-790, TS-2000, TS-711, TS-811 (commands closed by ';') and the
// dual-band TM-D700 and TH-D7 (commands closed by CR, parameters after a blank).
//
// Each simulator collects the controller's text up to its terminator, keeps the state the
// commands change and answers as the radio does: a query gets the value ("FA;" ->
// "FA00145900000;", "SM1;" -> "SM10005;", "FQ" -> "FQ 00145900000,0"), a set command on the
// ';' radios gets no answer, a set on the handhelds is answered with the new setting, and a
// command the radio does not know (or a value it cannot take) gets "?;" or "?" CR. The state
// also serves a Hamlib client: identification (ID), power (PS), the IF status line, AI.
//
// TS-790: main and sub bands (DC0/DC1 chooses which one FA, FB and MD act on), S-meter "SM;".
// TS-2000: VFO A and B, satellite mode (SA, its fourth digit puts control on the sub band),
// transmit VFO (FR/FT), main and sub meters "SM0;"/"SM1;"; in satellite mode the two VFOs
// must stay on different bands, so a frequency on the other VFO's band is refused.
// TS-711 (2 m) and TS-811 (70 cm): VFO A/B (FN), split (SP), one band each.
// TM-D700/TH-D7: band A (VHF) and B (UHF) with their own frequency and mode, control and
// transmit band (BC), dual-band transmit choice (DTB), shift, offset and tone switches.
//
// Faults (SimDevice::faults): silent (no answer), late, reject (every command answered as
// unknown, state unchanged), garbled (answer bytes corrupted, terminator kept); echo-only
// acts as silent, there being no bus. Registered as "TS-790" ... "TH-D7".
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/device_sim.h"

namespace vexo::sim {

// The shared part: text framing, fault handling, answer pacing.
class KenwoodTextSim : public SimDevice {
 public:
  KenwoodTextSim(std::string model, char terminator)
      : SimDevice(std::move(model)), end_(terminator) {}

  // Complete commands received, without their terminators, in order.
  const std::vector<std::string>& commands() const { return commands_; }
  // Delay between a command's terminator and the first byte of its answer, seconds.
  double turnaroundSeconds = 0.002;

 protected:
  void onByte(std::uint8_t byte, DeviceWire& wire) override;
  // The answer to one command (without terminator handling): "" = no answer.
  virtual std::string execute(std::string_view command) = 0;
  // The answer to a command the radio does not know.
  virtual std::string unknown() const = 0;

 private:
  char end_;
  std::string line_;
  std::vector<std::string> commands_;
};

struct KenwoodBand {
  double lowHz;
  double highHz;
};

// TS-790, TS-2000, TS-711, TS-811.
class KenwoodTsSim : public KenwoodTextSim {
 public:
  enum class Kind { TS790, TS2000, TS711 };
  struct Row {
    std::string name;
    Kind kind;
    int id;  // answer to "ID;"
    std::vector<KenwoodBand> bands;
    double mainHz;  // power-on frequencies of the two bands / VFOs
    double subHz;
  };
  static const std::vector<Row>& Models();
  static std::shared_ptr<KenwoodTsSim> Make(std::string_view model);
  explicit KenwoodTsSim(const Row& row);

  struct Vfo {
    double hz = 0;
    int mode = 2;  // mode digit: 1 LSB, 2 USB, 3 CW, 4 FM, 5 AM, 7 CW-R
  };
  // TS-790: [0] main band, [1] sub band, each with VFO A and B. TS-2000/TS-711: [0] only.
  struct Receiver {
    Vfo vfo[2];
    int rxVfo = 0;  // FN / FR
    int txVfo = 0;  // FT
  };
  Receiver rx[2];
  int control = 0;              // DC (TS-790): band FA/FB/MD act on
  std::string sat = "0000000";  // TS-2000 SA digits
  bool split = false;           // SP (TS-711)
  int meter[2] = {0, 0};        // S-meter of main / sub receiver, 0..30
  bool powered = true;

  // VFO A / B of the band commands act on now.
  Vfo& vfoA() { return rx[current()].vfo[0]; }
  Vfo& vfoB() { return rx[current()].vfo[1]; }
  bool satellite() const { return sat[0] == '1'; }

 protected:
  std::string execute(std::string_view command) override;
  std::string unknown() const override { return "?;"; }

 private:
  int current() const { return row_.kind == Kind::TS790 ? control : 0; }
  std::string frequency(int vfo, std::string_view arg);
  std::string ifLine();
  bool inBand(double hz) const;
  int bandIndex(double hz) const;

  const Row& row_;
};

// TM-D700, TH-D7.
class KenwoodHandheldSim : public KenwoodTextSim {
 public:
  struct Row {
    std::string name;
    KenwoodBand bands[2];  // A, B
  };
  static const std::vector<Row>& Models();
  static std::shared_ptr<KenwoodHandheldSim> Make(std::string_view model);
  explicit KenwoodHandheldSim(const Row& row);

  struct Band {
    double hz = 0;
    int mode = 0;  // 0 FM, 1 AM
    int step = 0;
  };
  Band band[2];
  int control = 0;   // BC first value: band the FQ and MD commands act on
  int transmit = 0;  // BC second value
  int dtb = 0;
  int aro = 1, sft = 0, ct = 0, to = 0, ai = 0;
  std::map<int, std::string> buffers;  // BUF n -> its parameters as sent

 protected:
  std::string execute(std::string_view command) override;
  std::string unknown() const override { return "?\r"; }

 private:
  const Row& row_;
};

void RegisterKenwoodDevices();

}  // namespace vexo::sim
