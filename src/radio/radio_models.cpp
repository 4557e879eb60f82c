#include "radio/radio_models.h"

#include <deque>

#include "core/text_helpers.h"
#include "radio/radio_context.h"

namespace vexo::radio {

Direction DownlinkDirection(RadioContext& st) {
  core::FrmMain& w = st.frmMain;
  return {st,
          true,
          st.DownlinkChannel,
          st.UplinkChannel,
          w.DownlinkFreq,
          w.DownlinkDDEFreq,
          w.DownlinkMode,
          w.SliderUplink,
          st.radio.DownlinkOffset};
}

Direction UplinkDirection(RadioContext& st) {
  core::FrmMain& w = st.frmMain;
  return {st,
          false,
          st.UplinkChannel,
          st.DownlinkChannel,
          w.UplinkFreq,
          w.UplinkDDEFreq,
          w.UplinkMode,
          w.SliderDownlink,
          st.radio.UplinkOffset};
}

namespace {
double box(const Direction& d) {
  return d.st.Cdbl2(d.freqBox.text());
}
double dde(const Direction& d) {
  return d.st.Cdbl2(d.ddeBox.text());
}
}  // namespace

bool StepApplies(const Step& step, const Direction& d) {
  bool split = d.ch.Split == 1;
  bool sameMaster = d.sameRadio() && d.otherMaster.checked();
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
  for (auto row = rows_.rbegin(); row != rows_.rend(); ++row)
    for (const std::string& m : row->models)
      if (m == model) return &*row;
  return nullptr;
}

void ModelTable::add(ModelRow row) {
  rows_.push_back(std::move(row));
}

double RadioHz(const RadioContext& st, const core::Control& box, const RadioChannel& ch) {
  return (st.Cdbl2(box.text()) - ch.LO) * 1e6;
}

namespace {

std::string onStream(const Direction& d) {
  return " " + std::string(d.name()) + " radio on stream " + std::to_string(d.ch.Handle) + ", ";
}

void startA(RadioContext& st, Direction& d, Op read) {
  if (st.Cdbl2(d.ddeBox.text()) != 0) {
    d.freqBox.setText(d.ddeBox.text());
    return;
  }
  OpCall call{st, d.ch};
  double r = read(call);
  d.freqBox.setText(core::NumberText(r / 1e6 + d.ch.LO));
}

// The event line of a transmit guard that held the sequence.
void logGuard(RadioContext& st, const Direction& d, const Step& step, Purpose purpose) {
  if (purpose == Purpose::Read) {
    st.log.event("Couldn't read freq. of " + d.ch.Model + " PTT is ON, ");
  } else if (purpose == Purpose::Update) {
    st.log.event(d.downlink && step.note ? std::string(step.note)
                                         : "Couldn't update " + d.ch.Model + " PTT is ON , ");
  }
}

}  // namespace

void SetStartOffset(RadioContext& st, Direction& d) {
  d.offset = (st.Cdbl2(d.freqBox.text()) - st.Cdbl2(d.ddeBox.text())) * 1e6;
}

void StartFromRadio(RadioContext& st, Direction& d, Op read) {
  startA(st, d, read);
}

WalkResult WalkSequence(RadioContext& st, Direction& d, const Sequence& steps, Purpose purpose) {
  WalkResult result;
  for (const Step& step : steps) {
    if (!StepApplies(step, d)) continue;
    OpCall call{st, d.ch};
    if (purpose == Purpose::Update) {  // an update's operations all see the new frequency
      call.hz = RadioHz(st, d.freqBox, d.ch);
      call.mode = d.modeBox.text();
    }
    switch (step.kind) {
      case StepKind::Command:
        step.op(call);
        break;
      case StepKind::Read: {
        double v = step.op(call);
        if (purpose == Purpose::Read) result.read = v;
        break;
      }
      case StepKind::SetFreq:
      case StepKind::SetFreqAny:
        call.hz = RadioHz(st, d.freqBox, d.ch);
        if (step.op(call) != 1 && step.kind == StepKind::SetFreq && purpose == Purpose::Update) {
          st.log.event((d.downlink ? "Error updating freq. of " : "Error updating ") + d.ch.Model +
                       onStream(d));
          result.failed = true;
        }
        break;
      case StepKind::Rssi:
        st.frmMain.DownlinkRSSI.setValue(static_cast<int>(step.op(call)));
        break;
      case StepKind::Mode:
        call.mode = d.modeBox.text();
        step.op(call);
        break;
      case StepKind::StartA:
        startA(st, d, step.op);
        break;
      case StepKind::StartB:
        if (!d.ddeBox.text().empty()) d.freqBox.setText(d.ddeBox.text());
        break;
      case StepKind::StartC:
        d.freqBox.setText(d.ddeBox.text());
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
        transmitting = step.op(call) != 0;
        if (transmitting) {  // nothing more is sent now
          logGuard(st, d, step, purpose);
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
