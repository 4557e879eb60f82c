// Per-model radio tables: which driver operations each radio model uses, and in which order,
// to be activated, parked, retuned and read back in each direction.
//
// A model is a row of data: each of its sequences is a list of steps, each step a driver
// operation (an Op adapter over the family driver), one of the shared named steps (Start
// A/B/C, Offset, the satellite-mode step, the VFO-B rule, the transmit guard), or a family's
// own custom step, optionally guarded by a condition on the channel's split setting, on the
// other direction sharing the radio as master, or on the 300 MHz band choice. One walker
// (WalkSequence) runs every sequence; the radio families (radio/models/) supply the rows.
//
// Owned here: the Direction view used by every sequence, the step vocabulary, the walker and
// the model table.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/station_state.h"
#include "core/window_model.h"
#include "radio/radio_channels.h"
#include "radio/radio_state.h"

namespace vexo::radio {

struct RadioContext;
struct Step;

// One direction of the station as the sequences see it.
struct Direction {
  RadioContext& st;
  bool downlink;
  RadioChannel& ch;
  const RadioChannel& other;
  double& offset;  // DownlinkOffset / UplinkOffset, Hz

  const char* name() const { return downlink ? "downlink" : "uplink"; }
  // This direction's tracking frequency, the frequency its radio is to be on, and its mode.
  const core::Frequency& tracking() const;
  const core::Frequency& radio() const;
  const std::string& mode() const;
  void setRadio(core::Frequency f) const;
  // The other channel holds the same, non-zero handle: one radio serves both directions.
  bool sameRadio() const { return ch.Handle != 0 && other.Handle == ch.Handle; }
};
Direction DownlinkDirection(RadioContext& st);
Direction UplinkDirection(RadioContext& st);

// What a sequence is run for: the walker treats a step by its kind and this purpose.
enum class Purpose : std::uint8_t {
  Activate,  // activation and parking: sets take the radio frequency, results unchecked
  Update,    // a retune: a SetFreq result other than 1 fails the update
  Read,      // the read-back: the Read step's value is the result
};

// Arguments of one driver call. Adapters take what their operation's argument list has.
struct OpCall {
  OpCall(RadioContext& station, const RadioChannel& channel) : st(station), ch(channel) {}
  RadioContext& st;
  const RadioChannel& ch;
  double hz = 0;     // frequency to set, Hz (as a double; adapters round where the op wants)
  std::string mode;  // mode text
  double lower = 0;  // band edges read by a band-limits op, Hz
  double upper = 0;
};
// A driver operation: returns its result (1 done / 0 failed for a frequency set, Hz for a
// read, a meter value for a signal read; 0 for operations that return nothing).
using Op = double (*)(OpCall&);
// A family's own step: runs with the whole direction; false stops the sequence (nothing more
// is sent, and an update or read counts as failed).
using CustomStep = bool (*)(RadioContext& st, Direction& d, const Step& step, Purpose purpose);

enum class When : std::uint8_t {
  Always,
  Split,    // channel's Split = 1
  NoSplit,  // Split != 1
  // Same radio serves the other direction and the other direction is the master.
  SameMaster,
  SameMasterSplit,
  SameMasterNoSplit,
  SameRadio,  // the other direction is on the same radio
  NotSameRadio,
  // This direction's radio frequency against 300 MHz, and its tracking frequency (none counts
  // as 0): band choices of the dual-band handhelds.
  BoxBelow300,
  BoxAbove300,
  BoxAtMost300,
  BoxAtLeast300,
  DdeBelow300,
  DdeAtLeast300,
};

enum class StepKind : std::uint8_t {
  Command,     // op()
  SetFreq,     // op(hz of the radio frequency); a result other than 1 fails the update
  SetFreqAny,  // op(hz); the result is not checked
  Read,        // r = op(); the read-back of the sequence
  Rssi,        // the signal bar's value = op()
  StartA,      // op = read operation
  StartB,
  StartC,
  Offset,
  Mode,     // op(mode text)
  SatStep,  // op (satellite mode on or off) when frmRadio's "Sat ON for FT-847" is checked
  // op returns non-zero while the radio transmits: the sequence stops, result 0. A downlink
  // update held so writes `note` when the family gives one.
  PttGuard,
  Custom,  // custom(st, direction, step, purpose); arg and the ops are the family's
};

struct Step {
  StepKind kind;
  Op op = nullptr;
  When when = When::Always;
  int arg = 0;
  Op op2 = nullptr;
  Op op3 = nullptr;
  CustomStep custom = nullptr;
  const char* note = nullptr;
};
using Sequence = std::vector<Step>;

enum class Rssi : std::uint8_t { AsIs, Enable, Disable };

// A model whose library opens the device itself gives its own port opener instead of a port
// object: it sets ch.Handle from the radio profile in settings section `section` (with `other`
// the other direction's channel, to share one radio), writes its own lines, and returns 0 or
// the failure's status. Its closer releases what the opener took.
using PortOpener = int (*)(RadioContext& st, RadioChannel& ch, const RadioChannel& other,
                           const std::string& section);
using PortCloser = void (*)(RadioContext& st, RadioChannel& ch);

struct ModelRow {
  std::vector<std::string> models;
  // A radio serving both directions is parked too when the downlink radio changes (it keeps
  // its state for the uplink otherwise).
  bool parkSharedOnDownlinkChange = false;
  Rssi activationRssi = Rssi::AsIs;
  // The radio's tuning step when coarser than a hertz (0: whole hertz). A read-back within one
  // step of the radio frequency is the radio where the station has it, not a turn of its dial.
  double tuningStepHz = 0;
  Sequence activateDownlink;
  Sequence activateUplink;
  Sequence activateUplinkClosing;  // runs after the mode, and also after an Icom stop
  Sequence parkDownlink;
  Sequence parkUplink;
  Sequence updateDownlink;  // empty: nothing to do, the update counts as done
  Sequence updateUplink;
  Sequence readDownlink;  // empty: the model cannot be read back
  Sequence readUplink;
  PortOpener openPort = nullptr;  // nullptr: a port object on the profile's COM port
  PortCloser closePort = nullptr;
};

// A range of frequencies a radio tunes, Hz at the radio (after any converter), both ends in.
struct BandHz {
  double low = 0;
  double high = 0;
};

// The rows of every model a station knows. A deque: rows keep their address while rows are
// added.
class ModelTable {
 public:
  // The row of a model name (exact text), or nullptr for a model no row names.
  const ModelRow* find(std::string_view model) const;
  // Adds a row; a later row wins for a model both name. Never called during a sequence.
  void add(ModelRow row);
  // The frequency ranges a model tunes; a model without any given is not checked.
  void setBands(const std::string& model, std::vector<BandHz> bands);
  // Whether the model may be sent `radioHz` (Hz at the radio): inside one of its bands, or
  // a model whose bands are not known.
  bool tunes(std::string_view model, double radioHz) const;

 private:
  std::deque<ModelRow> rows_;
  std::vector<std::pair<std::string, std::vector<BandHz>>> bands_;
};

// What a walk ended with.
struct WalkResult {
  bool completed = true;        // false: a step stopped the sequence
  bool failed = false;          // an update's frequency set was not acknowledged
  bool unacknowledged = false;  // a set went out and no answer took it: the radio may have it
  bool refused = false;         // a frequency was refused by the radio or is outside its bands
  double read = 0;              // the Read step's value (Purpose::Read)
};
// Runs `steps` for direction `d`: the one walker of every sequence.
WalkResult WalkSequence(RadioContext& st, Direction& d, const Sequence& steps, Purpose purpose);

// The named start steps, for families' custom steps: Start A (the radio frequency from the
// tracking frequency, or from the radio read with `read` when there is no tracking one) and
// the offset of the radio's frequency from the tracking frequency.
void StartFromRadio(RadioContext& st, Direction& d, Op read);
void SetStartOffset(RadioContext& st, Direction& d);

// Hz to send for a frequency: less the converter's LO (none counts as 0 Hz: callers have
// made sure there is one where it matters).
double RadioHz(const core::Frequency& f, const RadioChannel& ch);

// A refused frequency is tried again after this many seconds (a value outside the model's
// bands never is); the direction's refusal memory, and the one event line of a refusal.
inline constexpr double kRefusalRetry = 10.0;
Refusal& refusalOf(RadioContext& st, const Direction& d);
// Notes a refusal; true when it is new (its event line was written).
bool NoteRefusal(RadioContext& st, const Direction& d, double radioHz, bool outOfBand);

// Whether a step's condition holds for this direction now.
bool StepApplies(const Step& step, const Direction& d);

}  // namespace vexo::radio
