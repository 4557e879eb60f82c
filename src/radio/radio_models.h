// Per-model radio tables: which driver operations each radio model uses, and in which order,
// to be activated, parked, retuned and read back in each direction.
//
// A model is a row of data: each of its sequences is a list of steps, each step a driver
// operation (an Op adapter over the family driver) or one of the shared named steps (Icom
// start, Start A/B/C, Offset, ...), optionally guarded by a condition on the channel's split
// setting or on the other direction sharing the radio as master. The engine (activation.cpp,
// frequency_update.cpp) walks the sequences; adding a model is adding a row, adding a family
// is adding its Op adapters and rows.
//
// Owned here: the Direction view used by every sequence, the step vocabulary, the row table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/window_model.h"
#include "radio/radio_channels.h"

namespace vexo::core {
class Station;
}

namespace vexo::radio {

// One direction of the station as the sequences see it.
struct Direction {
  core::Station& st;
  bool downlink;
  RadioChannel& ch;
  const RadioChannel& other;
  core::Control& freqBox;      // DownlinkFreq / UplinkFreq, MHz text
  core::Control& ddeBox;       // DownlinkDDEFreq / UplinkDDEFreq, MHz text
  core::Control& modeBox;      // DownlinkMode / UplinkMode
  core::Control& otherMaster;  // SliderUplink for the downlink, SliderDownlink for the uplink
  double& offset;              // DownlinkOffset / UplinkOffset, Hz

  const char* name() const { return downlink ? "downlink" : "uplink"; }
  // The other channel holds the same, non-zero handle: one radio serves both directions.
  bool sameRadio() const { return ch.Handle != 0 && other.Handle == ch.Handle; }
};
Direction DownlinkDirection(core::Station& st);
Direction UplinkDirection(core::Station& st);

// Arguments of one driver call. Adapters take what their operation's argument list has.
struct OpCall {
  OpCall(core::Station& station, const RadioChannel& channel) : st(station), ch(channel) {}
  core::Station& st;
  const RadioChannel& ch;
  double hz = 0;     // frequency to set, Hz (as a double; adapters round where the op wants)
  std::string mode;  // mode text
  double lower = 0;  // band edges read by a band-limits op, Hz
  double upper = 0;
};
// A driver operation: returns its result (1 done / 0 failed for a frequency set, Hz for a
// read, a meter value for a signal read; 0 for operations that return nothing).
using Op = double (*)(OpCall&);

enum class When : std::uint8_t {
  Always,
  Split,    // channel's Split = 1
  NoSplit,  // Split != 1
  // Same radio serves the other direction and the other direction's master box is checked.
  SameMaster,
  SameMasterSplit,
  SameMasterNoSplit,
  SameRadio,  // the other direction is on the same radio
  NotSameRadio,
  // The value of this direction's radio-frequency box (MHz) against 300 MHz, and of its
  // tracking-frequency box: band choices of the dual-band handhelds.
  BoxBelow300,
  BoxAbove300,
  BoxAtMost300,
  BoxAtLeast300,
  DdeBelow300,
  DdeAtLeast300,
};

enum class StepKind : std::uint8_t {
  Command,     // op()
  SetFreq,     // op(hz from the frequency box); a result other than 1 fails the update
  SetFreqAny,  // op(hz); the result is not checked
  Read,        // r = op(); the read-back of the sequence
  Rssi,        // DownlinkRSSI = op()
  IcomStart,   // Icom start; op = mode operation; arg: 1 band switch, 0 stop
  StartA,      // op = read operation
  StartB,
  StartC,
  Offset,
  Mode,      // op(mode text)
  SatStep,   // op (satellite mode off) when frmRadio's "Sat ON for FT-847" is checked
  VfoBRule,  // op reads VFO-B, op2 reads VFO-A, op3 moves VFO-B (see Ts2000VfoBTarget)
  PttGuard,  // op returns non-zero while the radio transmits: the sequence stops, result 0
};

struct Step {
  StepKind kind;
  Op op = nullptr;
  When when = When::Always;
  int arg = 0;
  Op op2 = nullptr;
  Op op3 = nullptr;
};
using Sequence = std::vector<Step>;

enum class Rssi : std::uint8_t { AsIs, Enable, Disable };

struct ModelRow {
  std::vector<std::string> models;
  Rssi activationRssi = Rssi::AsIs;
  Sequence activateDownlink;
  Sequence activateUplink;
  Sequence activateUplinkClosing;  // runs after the mode, and also after an Icom stop
  Sequence parkDownlink;
  Sequence parkUplink;
  Sequence updateDownlink;  // empty: nothing to do, the update counts as done
  Sequence updateUplink;
  Sequence readDownlink;  // empty: the model cannot be read back
  Sequence readUplink;
};

// The row of a model name (exact text), or nullptr for a model no table names.
const ModelRow* FindModel(std::string_view model);
// Adds a row (a radio family joining the tables); a later row wins for a model both name.
// Called once while the station is wired, never during a sequence.
void AddModelRow(ModelRow row);

// The TS-2000 keeps its two receivers on different bands: the new VFO-B frequency (Hz) when
// the new downlink frequency `newHz` falls on VFO-B's band, or nullopt when VFO-B may stay.
std::optional<double> Ts2000VfoBTarget(double vfoAHz, double vfoBHz, double newHz);

// Whether a step's condition holds for this direction now.
bool StepApplies(const Step& step, const Direction& d);

}  // namespace vexo::radio
