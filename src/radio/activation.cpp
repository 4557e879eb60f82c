#include "radio/activation.h"

#include <string>

#include "core/station.h"
#include "core/text_helpers.h"
#include "radio/model_ops.h"
#include "radio/radio_models.h"

namespace vexo::radio {

namespace {

// The fixed texts name the IC-821 whatever the model is: operators' log readers rely on them.
void eventLine(core::Station& st, const char* what, const Direction& d) {
  st.log.event(std::string(what) + " IC-821 " + d.name() + " radio on stream " +
               std::to_string(d.ch.Handle) + ", ");
}

double value(core::Station& st, const core::Control& c) {
  return st.Cdbl2(c.text());
}

void startA(core::Station& st, Direction& d, Op read) {
  if (value(st, d.ddeBox) != 0) {
    d.freqBox.setText(d.ddeBox.text());
    return;
  }
  OpCall call{st, d.ch};
  double r = read(call);
  d.freqBox.setText(core::NumberText(r / 1e6 + d.ch.LO));
}

void offset(core::Station& st, Direction& d) {
  d.offset = (value(st, d.freqBox) - value(st, d.ddeBox)) * 1e6;
}

// Icom start. Returns false when the activation stops (out of band on a model that cannot
// switch bands): nothing more is sent.
bool icomStart(core::Station& st, Direction& d, Op modeOp, bool bandSwitch) {
  const core::Control* source = &d.ddeBox;
  if (d.ch.Bidir != 0) {
    startA(st, d, ops::IC821RadioReadFreq);
    offset(st, d);
    OpCall limits{st, d.ch};
    ops::IC821RadioReadBandLimits(limits);
    double hz = value(st, d.freqBox) * 1e6;
    double lo = d.ch.LO * 1e6;
    if (hz < limits.lower + lo || hz > limits.upper + lo) {
      if (!bandSwitch) return false;
      OpCall ms{st, d.ch};
      ops::IC821RadioMS(ms);
      if (d.downlink) {
        startA(st, d, ops::IC821RadioReadFreq);
        offset(st, d);
      }
    }
    source = &d.freqBox;
  }
  OpCall set{st, d.ch};
  set.hz = (value(st, *source) - d.ch.LO) * 1e6;
  ops::IC821RadioSetFreq(set);
  OpCall mode{st, d.ch};
  mode.mode = d.modeBox.text();
  modeOp(mode);
  return true;
}

// TS-2000: the downlink's new band must not be VFO-B's; VFO-B moves away when it is.
void vfoBRule(core::Station& st, Direction& d, const Step& step) {
  OpCall readB(st, d.ch), readA(st, d.ch);
  double b = step.op(readB);
  double a = step.op2(readA);
  double n = (value(st, d.freqBox) - d.ch.LO) * 1e6;
  if (auto target = Ts2000VfoBTarget(a, b, n)) {
    OpCall move(st, d.ch);
    move.hz = *target;
    step.op3(move);
  }
}

// Walks an activation or parking sequence; false when an Icom start stopped it.
bool run(core::Station& st, Direction& d, const Sequence& steps) {
  for (const Step& step : steps) {
    if (!StepApplies(step, d)) continue;
    OpCall call{st, d.ch};
    switch (step.kind) {
      case StepKind::IcomStart:
        if (!icomStart(st, d, step.op, step.arg != 0)) return false;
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
        offset(st, d);
        break;
      case StepKind::Mode:
        call.mode = d.modeBox.text();
        step.op(call);
        break;
      case StepKind::SetFreq:
      case StepKind::SetFreqAny:
        call.hz = (value(st, d.freqBox) - d.ch.LO) * 1e6;
        step.op(call);
        break;
      case StepKind::SatStep:
        if (st.frmRadio.RadioSatON.checked()) step.op(call);
        break;
      case StepKind::VfoBRule:
        vfoBRule(st, d, step);
        break;
      case StepKind::PttGuard:
        if (step.op(call) != 0) return false;
        break;
      case StepKind::Rssi:
        st.frmMain.DownlinkRSSI.setValue(static_cast<int>(step.op(call)));
        break;
      case StepKind::Command:
      case StepKind::Read:
        step.op(call);
        break;
    }
  }
  return true;
}

}  // namespace

void ActivateDownlinkRadio(core::Station& st) {
  Direction d = DownlinkDirection(st);
  eventLine(st, "Activating", d);
  const ModelRow* row = FindModel(d.ch.Model);
  if (!row) return;
  if (row->activationRssi != Rssi::AsIs)
    st.frmMain.DownlinkRSSI.setEnabled(row->activationRssi == Rssi::Enable);
  run(st, d, row->activateDownlink);
}

void ActivateUplinkRadio(core::Station& st) {
  Direction d = UplinkDirection(st);
  eventLine(st, "Activating", d);
  const ModelRow* row = FindModel(d.ch.Model);
  if (!row) return;
  run(st, d, row->activateUplink);
  run(st, d, row->activateUplinkClosing);  // also after a stop
}

void ParkDownlinkRadio(core::Station& st) {
  Direction d = DownlinkDirection(st);
  eventLine(st, "Parking", d);
  st.frmMain.DownlinkRSSI.setEnabled(false);
  st.frmMain.DownlinkRSSI.setValue(0);
  if (const ModelRow* row = FindModel(d.ch.Model)) run(st, d, row->parkDownlink);
}

void ParkUplinkRadio(core::Station& st) {
  Direction d = UplinkDirection(st);
  eventLine(st, "Parking", d);
  if (const ModelRow* row = FindModel(d.ch.Model)) run(st, d, row->parkUplink);
}

}  // namespace vexo::radio
