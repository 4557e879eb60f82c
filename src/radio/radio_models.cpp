/*
 * Runs the per-model step lists that drive a radio. A Direction bundles references to one channel,
 * its counterpart and its offset, so one walker serves downlink and uplink and changes land in
 * shared station state. For each step the walker tests the condition, builds fresh call arguments
 * and acts by step kind and purpose, gathering the outcome in a WalkResult. Set steps check the
 * model table's bands before sending, and refusals are remembered per direction so that repeats
 * are not logged again. Start steps must precede the offset step, which compares the radio
 * frequency they set with the tracking one.
 */
#include "radio/radio_models.h"

#include <deque>

#include "core/text_helpers.h"
#include "drivers/driver_conventions.h"
#include "radio/radio_context.h"

namespace vexo::radio {

Direction DownlinkDirection(RadioContext& st) {
  return {st, true, st.DownlinkChannel, st.UplinkChannel, st.radio.DownlinkOffset};
}

Direction UplinkDirection(RadioContext& st) {
  return {st, false, st.UplinkChannel, st.DownlinkChannel, st.radio.UplinkOffset};
}

const core::Frequency& Direction::tracking() const {
  return st.state.direction(downlink).tracking;
}
const core::Frequency& Direction::radio() const {
  return st.state.direction(downlink).radio;
}
const std::string& Direction::mode() const {
  return st.state.direction(downlink).mode;
}
// Const only for the view itself: the new frequency is written to the station state, where later
// steps read it back.
void Direction::setRadio(core::Frequency f) const {
  st.state.setRadio(downlink, f);
}

namespace {
double box(const Direction& d) {
  return core::HzOrZero(d.radio()) / 1e6;
}
double dde(const Direction& d) {
  return core::HzOrZero(d.tracking()) / 1e6;
}
}  // namespace

bool StepApplies(const Step& step, const Direction& d) {
  bool split = d.ch.Split == 1;
  // True only when the other direction is on this radio and is also the master, hence the negated
  // flag.
  bool sameMaster = d.sameRadio() && d.st.state.isMaster(!d.downlink);
  switch (step.when) {
    case When::Always:
      return true;
    case When::Split:
      return split;
    case When::NoSplit:
      return !split;
    case When::SameMaster:
      return sameMaster;
    case When::SameMasterSplit:
      return sameMaster && split;
    case When::SameMasterNoSplit:
      return sameMaster && !split;
    case When::SameRadio:
      return d.sameRadio();
    case When::NotSameRadio:
      return !d.sameRadio();
    // Mind the edge: at exactly 300 MHz neither BoxBelow300 nor BoxAbove300 holds, while
    // BoxAtMost300 and BoxAtLeast300 both do. A pair of steps meant to cover every frequency once
    // needs one strict and one inclusive condition.
    case When::BoxBelow300:
      return box(d) < 300;
    case When::BoxAbove300:
      return box(d) > 300;
    case When::BoxAtMost300:
      return box(d) <= 300;
    case When::BoxAtLeast300:
      return box(d) >= 300;
    case When::DdeBelow300:
      return dde(d) < 300;
    case When::DdeAtLeast300:
      return dde(d) >= 300;
  }
  return false;
}

const ModelRow* ModelTable::find(std::string_view model) const {
  // Searched from the newest row back, which is what lets a later row override an earlier one for
  // the same model name.
  for (auto row = rows_.rbegin(); row != rows_.rend(); ++row)
    for (const std::string& m : row->models)
      if (m == model) return &*row;
  return nullptr;
}

void ModelTable::add(ModelRow row) {
  rows_.push_back(std::move(row));
}

void ModelTable::setBands(const std::string& model, std::vector<BandHz> bands) {
  for (auto& [name, ranges] : bands_)
    if (name == model) {
      // The old list is replaced, not extended; passing an empty list switches the band check off
      // for this model.
      ranges = std::move(bands);
      return;
    }
  bands_.emplace_back(model, std::move(bands));
}

// With a single band of 144000000 to 146000000, 146000000 passes and 146000001 does not. A model
// that is not listed, or is listed with no ranges, passes with any frequency.
bool ModelTable::tunes(std::string_view model, double radioHz) const {
  for (const auto& [name, ranges] : bands_) {
    if (name != model) continue;
    for (const BandHz& b : ranges)
      if (radioHz >= b.low && radioHz <= b.high) return true;
    return ranges.empty();
  }
  return true;
}

double RadioHz(const core::Frequency& f, const RadioChannel& ch) {
  // With an LO of 10057 MHz, 10489.5 MHz is sent to the radio as 432.5 MHz.
  return core::HzOrZero(f) - ch.LO * 1e6;
}

namespace {

std::string onStream(const Direction& d) {
  return " " + std::string(d.name()) + " radio on stream " + std::to_string(d.ch.Handle) + ", ";
}

void startA(RadioContext& st, Direction& d, Op read) {
  // A tracking frequency wins and the radio is then not read at all.
  if (d.tracking()) {
    d.setRadio(d.tracking());
    return;
  }
  OpCall call{st, d.ch};
  double r = read(call);
  // The reverse of RadioHz: the radio reports its own frequency, so the LO is added back. A
  // reading of 432.5 MHz with an LO of 10057 MHz is stored as 10489.5 MHz.
  d.setRadio(core::FrequencyFromHz(r + d.ch.LO * 1e6));
}

// The event line of a transmit guard that held the sequence.
void logGuard(RadioContext& st, const Direction& d, const Step& step, Purpose purpose) {
  // Activation and parking write no line when the guard holds them.
  if (purpose == Purpose::Read) {
    st.log.event("Couldn't read freq. of " + d.ch.Model + " PTT is ON, ");
  } else if (purpose == Purpose::Update) {
    st.log.event(d.downlink && step.note ? std::string(step.note)
                                         : "Couldn't update " + d.ch.Model + " PTT is ON , ");
  }
}

}  // namespace

Refusal& refusalOf(RadioContext& st, const Direction& d) {
  return d.downlink ? st.radio.DownlinkRefusal : st.radio.UplinkRefusal;
}

bool NoteRefusal(RadioContext& st, const Direction& d, double radioHz, bool outOfBand) {
  Refusal& r = refusalOf(st, d);
  // News is a first refusal or a changed reason; another frequency refused for the same reason is
  // not.
  const bool news = !r.active || r.outOfBand != outOfBand;
  r.active = true;
  r.outOfBand = outOfBand;
  r.hz = radioHz;
  // Renewed on repeats too, so each refusal pushes the next try back by the full wait.
  r.retryAt = st.os.clock.now() + kRefusalRetry;
  if (!news) return false;
  const std::string value = core::NumberText(radioHz / 1e6) + " MHz";
  st.log.event(outOfBand ? d.ch.Model + " " + d.name() + value +
                               " is outside the radio's bands, not sent, "
                         : d.ch.Model + " refused " + d.name() + value + ", ");
  return true;
}

void SetStartOffset(RadioContext& st, Direction& d) {
  // Without a tracking frequency there is nothing to be off from: the radio's frequency is
  // where it happens to be, and the first tracking frequency tunes it there exactly.
  (void)st;
  const core::Frequency& radio = d.radio();
  const core::Frequency& tracking = d.tracking();
  // Positive when the radio is above the tracking frequency: 145900500 against 145900000 gives
  // 500.
  d.offset = radio && tracking ? static_cast<double>(radio->value - tracking->value) : 0;
}

void StartFromRadio(RadioContext& st, Direction& d, Op read) {
  startA(st, d, read);
}

WalkResult WalkSequence(RadioContext& st, Direction& d, const Sequence& steps, Purpose purpose) {
  WalkResult result;
  for (const Step& step : steps) {
    if (!StepApplies(step, d)) continue;
    // Built anew for each step, so mode, frequency or band edges from one operation never leak
    // into the next.
    OpCall call{st, d.ch};
    if (purpose == Purpose::Update) {  // an update's operations all see the new frequency
      call.hz = RadioHz(d.radio(), d.ch);
      call.mode = d.mode();
    }
    switch (step.kind) {
      case StepKind::Command:
        step.op(call);
        break;
      case StepKind::Read: {
        double v = step.op(call);
        // The operation runs for any purpose, but its value is kept only for a read-back; with
        // several Read steps the last one counts.
        if (purpose == Purpose::Read) result.read = v;
        break;
      }
      // Both kinds get the band check and clear the refusal memory on a result of 1; only SetFreq
      // treats other results as a refusal or failure. The breaks leave the switch, not the loop,
      // so later steps still run after a failed set.
      case StepKind::SetFreq:
      case StepKind::SetFreqAny: {
        if (!d.radio()) {  // nothing to tune to yet: nothing is sent
          if (purpose == Purpose::Update) result.failed = true;
          break;
        }
        call.hz = RadioHz(d.radio(), d.ch);
        if (!st.models.tunes(d.ch.Model, call.hz)) {  // the radio could only refuse it
          NoteRefusal(st, d, call.hz, true);
          result.refused = true;
          if (purpose == Purpose::Update) result.failed = true;
          break;
        }
        const double done = step.op(call);
        if (done == drivers::kFrequencyRefused && step.kind == StepKind::SetFreq) {
          // NoteRefusal stands first in the condition so that it runs for every purpose; the extra
          // line follows only a new refusal during an update.
          if (NoteRefusal(st, d, call.hz, false) && purpose == Purpose::Update)
            st.log.event((d.downlink ? "Error updating freq. of " : "Error updating ") +
                         d.ch.Model + onStream(d));
          result.refused = true;
          if (purpose == Purpose::Update) result.failed = true;
          break;
        }
        if (done == 1) refusalOf(st, d) = Refusal{};
        if (done != 1 && step.kind == StepKind::SetFreq && purpose == Purpose::Update) {
          st.log.event((d.downlink ? "Error updating freq. of " : "Error updating ") + d.ch.Model +
                       onStream(d));
          result.failed = true;
          result.unacknowledged = true;
        }
        break;
      }
      case StepKind::Rssi:
        // Only the value is replaced; the enabled flag is carried over.
        st.state.setSignal({st.state.signal().enabled, static_cast<int>(step.op(call))});
        break;
      case StepKind::Mode:
        // Needed for activation and parking, where the mode was not filled in above.
        call.mode = d.mode();
        step.op(call);
        break;
      case StepKind::StartA:
        startA(st, d, step.op);
        break;
      case StepKind::StartB:
        // Without a tracking frequency the radio frequency stays as it is, whereas StartC copies
        // the missing value too and so clears it.
        if (d.tracking()) d.setRadio(d.tracking());
        break;
      case StepKind::StartC:
        d.setRadio(d.tracking());
        break;
      case StepKind::Offset:
        SetStartOffset(st, d);
        break;
      case StepKind::SatStep:
        if (st.frmRadio.RadioSatON.checked()) step.op(call);
        break;
      case StepKind::PttGuard: {
        bool& transmitting =
            d.downlink ? st.radio.DownlinkTransmitting : st.radio.UplinkTransmitting;
        // Stored in the radio state, so it outlasts the walk and changes again only when a guard
        // next runs for this direction.
        transmitting = step.op(call) != 0;
        if (transmitting) {  // nothing more is sent now
          logGuard(st, d, step, purpose);
          // Only completed is cleared here, not failed, so a caller has to look at both to know
          // whether an update went through.
          result.completed = false;
          return result;
        }
        break;
      }
      case StepKind::Custom:
        if (!step.custom(st, d, step, purpose)) {
          result.completed = false;
          return result;
        }
        break;
    }
  }
  return result;
}

}  // namespace vexo::radio
