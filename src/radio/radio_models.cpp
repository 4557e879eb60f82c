#include "radio/radio_models.h"

#include <deque>

#include "core/station.h"
#include "core/text_helpers.h"
#include "radio/model_ops.h"

namespace vexo::radio {

Direction DownlinkDirection(core::Station& st) {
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

Direction UplinkDirection(core::Station& st) {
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

namespace {

using namespace ops;

Step cmd(Op op, When when = When::Always) {
  return {StepKind::Command, op, when};
}
Step setFreq(Op op) {
  return {StepKind::SetFreq, op};
}
Step setFreqAny(Op op) {
  return {StepKind::SetFreqAny, op};
}
Step read(Op op) {
  return {StepKind::Read, op};
}
Step mode(Op op) {
  return {StepKind::Mode, op};
}
Step icomStart(Op modeOp, bool bandSwitch) {
  return {StepKind::IcomStart, modeOp, When::Always, bandSwitch ? 1 : 0};
}
Step startB() {
  return {StepKind::StartB};
}
Step offset() {
  return {StepKind::Offset};
}

// The split set-up shared by the Icom activations: VFO mode, VFO A, split on.
Sequence icomSplitOn() {
  return {cmd(IC821RadioVFO, When::Split), cmd(IC706RadioSetVFOA, When::Split),
          cmd(IC821RadioSetSplit, When::Split)};
}

Sequence join(Sequence a, const Sequence& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Icom radios with main and sub bands: `toDown` selects the downlink's band, `toUp` the
// uplink's (IC-821/IC-970 receive on sub, IC-910 on main). Split uses VFO A down, B up.
// A command to one side is bracketed back to the master side on a radio serving both.
ModelRow icomDualBand(std::vector<std::string> models, Op toDown, Op toUp, bool cancelSplit) {
  auto bracket = [](Op vfo, Op band, Step central, Op backVfo, Op backBand) {
    return Sequence{cmd(vfo, When::Split), cmd(band, When::NoSplit), central,
                    cmd(backVfo, When::SameMasterSplit), cmd(backBand, When::SameMasterNoSplit)};
  };
  ModelRow r;
  r.models = std::move(models);
  r.activationRssi = Rssi::Disable;
  r.activateDownlink = icomSplitOn();
  r.activateUplink = join(icomSplitOn(), {cmd(IC706RadioSetVFOB, When::Split)});
  if (cancelSplit) {  // IC-910: split explicitly off before choosing a band
    r.activateDownlink.push_back(cmd(IC821RadioCancelSplit, When::NoSplit));
    r.activateUplink.push_back(cmd(IC821RadioCancelSplit, When::NoSplit));
  }
  r.activateDownlink.push_back(cmd(toDown, When::NoSplit));
  r.activateDownlink.push_back(icomStart(IC821RadioSetMode, true));
  r.activateUplink.push_back(cmd(toUp, When::NoSplit));
  r.activateUplink.push_back(icomStart(IC821RadioSetMode, true));
  r.activateUplinkClosing = {cmd(IC706RadioSetVFOA, When::Split), cmd(toDown, When::NoSplit)};
  r.parkDownlink = {cmd(toDown), cmd(IC821RadioMem), cmd(toUp)};
  r.parkUplink = r.parkDownlink;
  r.updateDownlink =
      bracket(IC706RadioSetVFOA, toDown, setFreq(IC821RadioSetFreq), IC706RadioSetVFOB, toUp);
  r.updateUplink =
      bracket(IC706RadioSetVFOB, toUp, setFreq(IC821RadioSetFreq), IC706RadioSetVFOA, toDown);
  r.readDownlink =
      bracket(IC706RadioSetVFOA, toDown, read(IC821RadioReadFreq), IC706RadioSetVFOB, toUp);
  r.readUplink =
      bracket(IC706RadioSetVFOB, toUp, read(IC821RadioReadFreq), IC706RadioSetVFOA, toDown);
  return r;
}

// Icom radios with VFO A and B only: split selects the VFO, nothing else switches.
ModelRow icomSingleBand(std::vector<std::string> models) {
  auto bracket = [](Op vfo, Step central, Op backVfo) {
    return Sequence{cmd(vfo, When::Split), central, cmd(backVfo, When::SameMasterSplit)};
  };
  ModelRow r;
  r.models = std::move(models);
  r.activationRssi = Rssi::Disable;
  r.activateDownlink = join(icomSplitOn(), {cmd(IC821RadioCancelSplit, When::NoSplit),
                                            icomStart(IC821RadioSetMode, false)});
  r.activateUplink = join(icomSplitOn(), {cmd(IC706RadioSetVFOB, When::Split),
                                          cmd(IC821RadioCancelSplit, When::NoSplit),
                                          icomStart(IC821RadioSetMode, false)});
  r.activateUplinkClosing = {cmd(IC706RadioSetVFOA, When::Split)};
  r.parkDownlink = {cmd(IC821RadioVFO), cmd(IC821RadioMem)};
  r.parkUplink = r.parkDownlink;
  r.updateDownlink = bracket(IC706RadioSetVFOA, setFreq(IC821RadioSetFreq), IC706RadioSetVFOB);
  r.updateUplink = bracket(IC706RadioSetVFOB, setFreq(IC821RadioSetFreq), IC706RadioSetVFOA);
  r.readDownlink = bracket(IC706RadioSetVFOA, read(IC821RadioReadFreq), IC706RadioSetVFOB);
  r.readUplink = bracket(IC706RadioSetVFOB, read(IC821RadioReadFreq), IC706RadioSetVFOA);
  return r;
}

// Icom receivers: downlink only, switched on at activation.
ModelRow icomReceiver(std::string model, Op modeOp) {
  ModelRow r;
  r.models = {model};
  r.activationRssi = Rssi::Disable;
  r.activateDownlink = {cmd(ICR8500RadioOn), icomStart(modeOp, false)};
  r.updateDownlink = {setFreq(IC821RadioSetFreq)};
  r.readDownlink = {read(IC821RadioReadFreq)};
  return r;
}

ModelRow trakBox() {
  ModelRow r;
  r.models = {"TrakBox"};
  r.activateDownlink = {startB(), offset(), setFreqAny(TBRadioSetRXFreq), mode(TBRadioSetRXMode)};
  r.activateUplink = {startB(), offset(), setFreqAny(TBRadioSetTXFreq), mode(TBRadioSetTXMode)};
  r.updateDownlink = {setFreqAny(TBRadioSetRXFreq)};
  r.updateUplink = {setFreqAny(TBRadioSetTXFreq)};
  return r;
}

std::deque<ModelRow> buildTable() {
  return {
      icomDualBand({"IC-821", "IC-970"}, IC821RadioSub, IC821RadioMain, false),
      icomDualBand({"IC-910"}, IC821RadioMain, IC821RadioSub, true),
      icomSingleBand({"IC-275", "IC-475", "IC-746", "IC-706"}),
      icomReceiver("IC-R8500", ICR8500RadioSetMode),
      icomReceiver("IC-R7000", ICR7000RadioSetMode),
      trakBox(),
  };
}

// A deque: rows keep their address while families add theirs.
std::deque<ModelRow>& table() {
  static std::deque<ModelRow> rows = buildTable();
  return rows;
}

}  // namespace

const ModelRow* FindModel(std::string_view model) {
  const std::deque<ModelRow>& rows = table();
  for (auto row = rows.rbegin(); row != rows.rend(); ++row)
    for (const std::string& m : row->models)
      if (m == model) return &*row;
  return nullptr;
}

void AddModelRow(ModelRow row) {
  table().push_back(std::move(row));
}

std::optional<double> Ts2000VfoBTarget(double vfoAHz, double vfoBHz, double newHz) {
  std::string a = core::BandDesignator(vfoAHz), b = core::BandDesignator(vfoBHz);
  if (core::BandDesignator(newHz) != b) return std::nullopt;
  auto pair = [&](const char* x, const char* y) {
    return (a == x && b == y) || (a == y && b == x);
  };
  if (pair("H", "V")) return 436000000.0;
  if (pair("H", "L") || pair("H", "U")) return 145900000.0;
  return 29500000.0;
}

}  // namespace vexo::radio
