// Simulated Icom CI-V radios (and the CI-V rotor interface at address DD).
//
// One simulator serves the nine radio models the station drives: main/sub-band transceivers
// (IC-821, IC-910, IC-970), single-receiver transceivers with VFO A/B and split (IC-275,
// IC-475, IC-746, IC-706) and the receivers IC-R7000 and IC-R8500 (power on/off). The model
// table gives each its default address, its layout and its band edges. The simulator sits on
// a CI-V bus: every byte the controller sends is heard back at once (the echo), and frames
// addressed to the radio are answered FE FE <from> <addr> FB FD (accepted), ... FA FD
// (refused) or with data (frequency 03, band edges 02, mode 04, S-meter 15 02), frequencies as
// five BCD bytes, least significant pair first. The IC-910 also keeps its satellite mode
// (1A 07) and transmit state (1C 00), read and set as a Hamlib client of it does. A frequency
// outside the model's bands, or on the band the other receiver already holds, is refused.
//
// Tests read and change the state directly (the operator turning the dial, the S-meter) and
// use the fault knobs of SimDevice. Registered as "IC-821" ... "IC-R8500" and "CI-V" (rotor).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/device_sim.h"

namespace vexo::sim {

enum class CivLayout {
  MainSub,   // two receivers on different bands, main (0) and sub (1), each with VFO A/B
  VfoAB,     // one receiver, VFO A/B and split
  Receiver,  // one receiver, power on/off
  Rotor,     // CI-V rotor interface: a frequency set carries elevation x 1000 + azimuth
};

struct CivBand {
  long long lowHz;
  long long highHz;
};

struct CivModel {
  std::string name;
  std::uint8_t address;  // default CI-V address
  CivLayout layout;
  std::vector<CivBand> bands;
  long long mainHz;  // power-on frequency of the main (or only) receiver
  long long subHz;   // power-on frequency of the sub receiver (MainSub only)
  // Commands only some models take: satellite mode (1A 07) and transmit state (1C 00).
  bool satelliteMode = false;
  bool transmitState = false;
};

// The model row for a name (exact, as the radio list writes it), or nullptr.
const CivModel* FindCivModel(std::string_view name);
const std::vector<CivModel>& CivModels();

struct CivVfo {
  long long hz = 0;
  std::uint8_t mode = 0x01;  // CI-V mode byte: 00 LSB, 01 USB, 02 AM, 03 CW, 05 FM, 06 WFM
  int filter = -1;           // filter byte of the last mode command, -1 = none given
};

struct CivReceiver {
  CivVfo vfo[2];  // A, B
  int selectedVfo = 0;
  CivVfo& active() { return vfo[selectedVfo]; }
  const CivVfo& active() const { return vfo[selectedVfo]; }
};

struct CivState {
  std::vector<CivReceiver> receivers;  // [0] main (or the only one), [1] sub
  int selected = 0;                    // receiver the commands act on
  bool split = false;
  bool duplex = false;
  bool memoryMode = false;
  bool powered = true;
  bool satelliteMode = false;  // 1A 07, where the model has it
  bool transmitting = false;   // 1C 00, where the model has it
  int sMeter = 0;              // 0..255
};

class IcomCivSim : public SimDevice {
 public:
  // nullptr for a name that is not in the model table; address -1 = the model's default.
  static std::shared_ptr<IcomCivSim> Make(std::string_view model, int address = -1);
  IcomCivSim(const CivModel& model, int address);

  const CivModel& modelRow() const { return row_; }
  std::uint8_t address() const { return address_; }

  CivState state;
  // The frequency the radio works on now (selected receiver, selected VFO), Hz.
  long long& dialHz() { return state.receivers[state.selected].active().hz; }
  // Rotor interface: the last position received, degrees.
  int azimuth() const { return azimuth_; }
  int elevation() const { return elevation_; }
  // Complete frames addressed to this radio, in order (without the bus echo).
  const std::vector<std::string>& frames() const { return frames_; }
  // Forgets the frames received so far and their memory, so a long run stays small.
  void clearFrames() { decltype(frames_)().swap(frames_); }

  // Delay between a command's end byte and the first byte of the answer, seconds.
  double turnaroundSeconds = 0;

 protected:
  void onByte(std::uint8_t byte, DeviceWire& wire) override;

 private:
  void handleFrame(DeviceWire& wire);
  // The answer's command and data bytes, "\xFB" or "\xFA".
  std::string execute(std::uint8_t cmd, std::string_view data);
  std::string setFrequency(std::string_view data);
  std::string setMode(std::string_view data);
  std::string selectVfo(std::string_view data);
  std::string setSplit(std::string_view data);
  std::string power(std::string_view data);
  // A two-byte sub-command with a 00/01 value: no value reads it, 00 or 01 sets it.
  std::string onOff(std::uint8_t cmd, std::string_view data, bool& value);
  std::string bandEdges() const;
  bool frequencyAllowed(long long hz) const;
  const CivBand* bandOf(long long hz) const;

  const CivModel& row_;
  std::uint8_t address_;
  std::string frame_;  // bytes of the frame being received
  std::vector<std::string> frames_;
  int azimuth_ = 0;
  int elevation_ = 0;
};

// BCD helpers of the CI-V wire format (also used by tests).
std::string CivEncodeHz(long long hz, int bytes = 5);  // least significant pair first
// -1 when a nibble is not a decimal digit.
long long CivDecodeBcd(std::string_view bytes);

void RegisterIcomCivDevices();

}  // namespace vexo::sim
