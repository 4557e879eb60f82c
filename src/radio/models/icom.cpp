// The Icom CI-V family: IC-821, IC-910, IC-970, IC-275, IC-475, IC-746, IC-706 and the
// receivers IC-R7000 and IC-R8500. Their rows of the model tables, the Icom start, and their
// rules in the radio settings window.
#include "drivers/icom_civ.h"
#include "radio/models/family.h"
#include "radio/radio_context.h"

namespace vexo::radio {

namespace {

using namespace arg;
using steps::cmd;
using steps::read;

// The table operations of the CI-V driver.
constexpr Op IC821RadioSetFreq = Call<drivers::IC821RadioSetFreq, Hz, Address, Bidir, Handle>;
constexpr Op IC821RadioSetMode = Call<drivers::IC821RadioSetMode, ModeText, Address, Bidir, Handle>;
constexpr Op ICR7000RadioSetMode =
    Call<drivers::ICR7000RadioSetMode, ModeText, Address, Bidir, Handle>;
constexpr Op ICR8500RadioSetMode =
    Call<drivers::ICR8500RadioSetMode, ModeText, Address, Bidir, Handle>;
constexpr Op IC821RadioMS = Call<drivers::IC821RadioMS, Address, Bidir, Handle>;
constexpr Op IC821RadioMain = Call<drivers::IC821RadioMain, Address, Bidir, Handle>;
constexpr Op IC821RadioSub = Call<drivers::IC821RadioSub, Address, Bidir, Handle>;
constexpr Op IC821RadioVFO = Call<drivers::IC821RadioVFO, Address, Bidir, Handle>;
constexpr Op IC706RadioSetVFOA = Call<drivers::IC706RadioSetVFOA, Address, Bidir, Handle>;
constexpr Op IC706RadioSetVFOB = Call<drivers::IC706RadioSetVFOB, Address, Bidir, Handle>;
constexpr Op IC821RadioMem = Call<drivers::IC821RadioMem, Address, Bidir, Handle>;
constexpr Op IC821RadioCancelSplit = Call<drivers::IC821RadioCancelSplit, Address, Bidir, Handle>;
constexpr Op IC821RadioSetSplit = Call<drivers::IC821RadioSetSplit, Address, Bidir, Handle>;
constexpr Op ICR8500RadioOn = Call<drivers::ICR8500RadioOn, Address, Bidir, Handle>;
constexpr Op IC821RadioReadFreq = Call<drivers::IC821RadioReadFreq, Address, Handle>;

// Icom start (activation): with a bidirectional interface the radio frequency comes from the
// radio when there is no tracking frequency, and a frequency outside the radio's current band
// switches bands (or, on a model that cannot switch, stops the activation: nothing more is
// sent); then the frequency and the mode (the step's op) are set. step.arg: 1 band switch.
bool IcomStart(RadioContext& st, Direction& d, const Step& step, Purpose) {
  bool fromRadio = false;  // tuned to the radio frequency, else to the tracking frequency
  if (d.ch.Bidir != 0) {
    StartFromRadio(st, d, IC821RadioReadFreq);
    SetStartOffset(st, d);
    auto limits = drivers::IC821RadioReadBandLimits(drivers::DriverContext::of(st), d.ch.Address,
                                                    d.ch.Handle);
    const core::Frequency& radio = d.radio();
    const double hz = core::HzOrZero(radio);
    const double lo = d.ch.LO * 1e6;
    if (radio &&
        (hz < static_cast<double>(limits[0]) + lo || hz > static_cast<double>(limits[1]) + lo)) {
      if (step.arg == 0) return false;
      OpCall ms{st, d.ch};
      IC821RadioMS(ms);
      if (d.downlink) {
        StartFromRadio(st, d, IC821RadioReadFreq);
        SetStartOffset(st, d);
      }
    }
    fromRadio = true;
  }
  const core::Frequency& target = fromRadio ? d.radio() : d.tracking();
  if (target) {  // no frequency yet (no tracking, radio not read): none is sent
    OpCall set{st, d.ch};
    set.hz = RadioHz(target, d.ch);
    if (!st.models.tunes(d.ch.Model, set.hz))
      NoteRefusal(st, d, set.hz, true);
    else if (IC821RadioSetFreq(set) == drivers::kFrequencyRefused)
      NoteRefusal(st, d, set.hz, false);
  }
  OpCall mode{st, d.ch};
  mode.mode = d.mode();
  step.op(mode);
  return true;
}

// Icom radios acknowledge a frequency: an update fails on a refused set.
Step setFreq(Op op) {
  return {StepKind::SetFreq, op};
}
Step icomStart(Op modeOp, bool bandSwitch) {
  return {StepKind::Custom, modeOp, When::Always, bandSwitch ? 1 : 0, nullptr, nullptr, IcomStart};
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

constexpr Rule E = Rule::Enable, D = Rule::Disable;

}  // namespace

Family IcomFamily() {
  Family f;
  f.name = "Icom CI-V";
  // Each model's factory CI-V address; the baud where the radio's default is one rate (the
  // auto-baud models follow 9600, which every one of them takes).
  f.listed = {
      {1, "IC-821", "4C", "9600"}, {2, "IC-910", "60", "9600"}, {3, "IC-970", "2E"},
      {4, "IC-275", "10"},         {5, "IC-475", "14"},         {6, "IC-746", "56", "9600"},
      {7, "IC-706", "48", "9600"}, {8, "IC-R7000", "08"},       {9, "IC-R8500", "4A", "9600"}};
  // VFO ranges of the wide versions (USA); the amateur bands elsewhere lie inside them.
  f.bands = {{"IC-821", {{144, 148}, {430, 450}}},
             {"IC-910", {{144, 148}, {430, 450}, {1240, 1300}}},
             {"IC-970", {{144, 148}, {430, 450}, {1240, 1300}}},
             {"IC-275", {{144, 148}}},
             {"IC-475", {{430, 450}}},
             {"IC-746", {{0.03, 60}, {144, 148}}},
             {"IC-706", {{0.03, 60}, {144, 148}}},
             {"IC-R7000", {{25, 1000}, {1025, 2000}}},
             {"IC-R8500", {{0.1, 2000}}}};
  // Hamlib 4.5 (rigctl -m <model> -u) gives every one of these CI-V models no pause after a
  // command and a 1000 ms reply time-out. CI-V is one shared half-duplex bus on which the
  // radio echoes each frame and then answers: 20 ms lets the echo and the reply clear the bus
  // before the next frame goes out.
  SetModelDelays(f.listed, {}, 20, 1000);
  f.windowRules = {{{"IC-746", "IC-275", "IC-475", "IC-706", "IC-821", "IC-910", "IC-970",
                     "IC-R7000", "IC-R8500"},
                    E,
                    E,
                    D,
                    D,
                    E,
                    D}};
  f.rows = {
      icomDualBand({"IC-821", "IC-970"}, IC821RadioSub, IC821RadioMain, false),
      icomDualBand({"IC-910"}, IC821RadioMain, IC821RadioSub, true),
      icomSingleBand({"IC-275", "IC-475", "IC-746", "IC-706"}),
      icomReceiver("IC-R8500", ICR8500RadioSetMode),
      icomReceiver("IC-R7000", ICR7000RadioSetMode),
  };
  return f;
}

}  // namespace vexo::radio
