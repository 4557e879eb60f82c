// Simulated Yaesu radios: FT-847, FT-736, FT-100, FT-817, FT-897, VR-5000 and FRG-9600.
//
// Every model takes five-byte command blocks, each byte when it has crossed the wire, and
// never acknowledges a command. A block left unfinished for half a second is dropped, as the
// radios' own command timer does, so a controller that lost a byte gets back in step. Queries
// are answered with the radio's fixed-length frames:
//  - FT-847: frequency-and-mode frames (BCD, 10 Hz) of the main VFO and, in satellite mode,
//    of the receive and transmit VFOs; CAT must be switched on first. The FT-736 takes the
//    same kind of commands with its own satellite opcodes and answers nothing.
//  - FT-817 / FT-897: status of the operating VFO (A or B, split), one-byte transmit status
//    (the PTT can be pressed from a test), the two configuration bytes Hamlib-style clients
//    read at start; a switched-off radio only listens for power-on.
//  - FT-100: the status as two 16-byte records (the operating VFO first) with the frequency as
//    a binary count of 1.25 Hz steps; the second record follows after a short pause and is
//    dropped when a new command starts meanwhile, so a reader that takes 16 bytes is not
//    disturbed by it.
//  - VR-5000: main and sub receiver, binary 10 Hz frequencies, a one-byte signal meter.
//  - FRG-9600: opcode first, nothing read back.
//
// Each model tunes only inside its bands (HF and 6 m as the radio receives them, the 2 m,
// 70 cm and 23 cm amateur bands it transmits on, a receiver's whole range): like the radios,
// the simulators ignore a frequency outside them, and note it (SimDevice::outOfBand).
//
// Faults (DeviceFaults): silent and reject lose the command (no change, no answer), late
// delays the answer, garbled corrupts it, short frame drops its last byte. Registered as the
// model names above.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/device_sim.h"

namespace vexo::sim {

// One VFO: frequency in Hz and the radio's own mode code.
struct YaesuVfo {
  long long hz = 0;
  std::uint8_t mode = 0;
};

// A range of frequencies a model tunes, Hz, both edges included.
struct YaesuBand {
  long long lowHz;
  long long highHz;
};
// The bands of a model above, or an empty list for another name.
const std::vector<YaesuBand>& YaesuBands(std::string_view model);

// Block assembly, the command record and the fault handling shared by the models.
class YaesuBlockSim : public SimDevice {
 public:
  using SimDevice::SimDevice;

  // Complete five-byte blocks received, in order (also those a fault lost).
  const std::vector<std::string>& blocks() const { return blocks_; }
  // Delay between a query's last byte and the first byte of the answer, seconds.
  double turnaroundSeconds = 0;

 protected:
  void onByte(std::uint8_t byte, DeviceWire& wire) override;
  // A complete block that reached the radio.
  virtual void onBlock(std::string_view block, DeviceWire& wire) = 0;
  // Sends an answer to the block being handled, shaped by its fault.
  void answer(DeviceWire& wire, std::string bytes, double extraDelay = 0);
  // Whether a block is being received now (a new command has started).
  bool receiving() const { return !block_.empty(); }
  // Tunes `vfo` to `hz` when the model covers it; any other value (-1: bad digits) is ignored.
  void tune(YaesuVfo& vfo, long long hz);
  // `vfo` from BCD frequency bytes in 10 Hz units, most significant pair first.
  void tuneBcd(YaesuVfo& vfo, std::string_view bytes);

 private:
  std::string block_;
  double lastByte_ = 0;
  DeviceFaults::Mode fault_ = DeviceFaults::Mode::None;
  std::vector<std::string> blocks_;
};

// FT-847 and FT-736.
class Ft847Sim : public YaesuBlockSim {
 public:
  explicit Ft847Sim(std::string model);

  bool cat = false;  // CAT control switched on
  bool satellite = false;
  YaesuVfo main{145900000, 0x08};
  YaesuVfo satRx{435800000, 0x01};  // satellite mode: receive (downlink) VFO
  YaesuVfo satTx{145900000, 0x00};  // satellite mode: transmit (uplink) VFO
  std::uint8_t toneMain = 0x8A, toneRx = 0x8A, toneTx = 0x8A;  // tone setting (8A = off)

 protected:
  void onBlock(std::string_view block, DeviceWire& wire) override;

 private:
  bool ft736_;
};

// FT-817 and FT-897.
class Ft817Sim : public YaesuBlockSim {
 public:
  explicit Ft817Sim(std::string model);

  bool powered = true;
  YaesuVfo vfo[2] = {{145900000, 0x08}, {435800000, 0x01}};  // A, B
  int selected = 0;
  bool split = false;
  bool transmitting = false;  // the PTT, pressed by a test or by a CAT command
  bool repeaterOff = false;   // 89 sent: simplex
  bool toneOff = false;       // 8A sent: CTCSS/DCS off
  int sMeter = 0;             // 0..15
  YaesuVfo& operating() { return vfo[selected]; }

 protected:
  void onBlock(std::string_view block, DeviceWire& wire) override;

 private:
  std::uint8_t eeprom(int address) const;
};

// FT-100.
class Ft100Sim : public YaesuBlockSim {
 public:
  Ft100Sim();

  YaesuVfo vfo[2] = {{145900000, 0x06}, {435800000, 0x01}};  // A, B (FT-100 mode codes)
  int selected = 0;
  bool split = false;
  bool repeaterOff = false;
  bool toneOff = false;
  YaesuVfo& operating() { return vfo[selected]; }

  // Pause between the two status records, seconds.
  static constexpr double kRecordGap = 0.02;

 protected:
  void onBlock(std::string_view block, DeviceWire& wire) override;

 private:
  std::string record(const YaesuVfo& v) const;
};

// VR-5000.
class Vr5000Sim : public YaesuBlockSim {
 public:
  Vr5000Sim();

  bool cat = false;
  YaesuVfo main{145900000, 0x48};
  YaesuVfo sub{435800000, 0x01};
  int sMeter = 0;  // 0..31

 protected:
  void onBlock(std::string_view block, DeviceWire& wire) override;
};

// FRG-9600.
class Frg9600Sim : public YaesuBlockSim {
 public:
  Frg9600Sim();

  YaesuVfo dial{145900000, 0x16};  // mode: the mode opcode last sent

 protected:
  void onBlock(std::string_view block, DeviceWire& wire) override;
};

// nullptr for a model that is not one of the above.
std::shared_ptr<YaesuBlockSim> MakeYaesuSim(std::string_view model);

void RegisterYaesuDevices();

}  // namespace vexo::sim
