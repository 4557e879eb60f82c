// The Yaesu family: FT-847, FT-736, FT-100, FT-817, FT-897 and the receivers VR-5000 and
// FRG-9600. Their rows of the model tables, the adapters to their drivers, and their rules in
// the radio settings window.
#include "core/text_helpers.h"
#include "drivers/yaesu_ft817.h"
#include "drivers/yaesu_ft847.h"
#include "drivers/yaesu_receivers.h"
#include "radio/models/family.h"
#include "radio/radio_context.h"

namespace vexo::radio {

namespace {

using namespace steps;

// ---- adapters ----------------------------------------------------------------------------

drivers::DriverContext ctx(OpCall& c) {
  return DriverContextOf(c);
}

// The frequency of the call as the whole-hertz operations take it.
long long wholeHz(const OpCall& c) {
  return core::RoundHalfEven(c.hz);
}

using Command = void (*)(const drivers::DriverContext&, int);
using SetMode = void (*)(const drivers::DriverContext&, std::string_view, int);
using SetFreq = void (*)(const drivers::DriverContext&, long long, int);

template <Command op>
double command(OpCall& c) {
  op(ctx(c), c.ch.Handle);
  return 0;
}
template <SetMode op>
double modeCall(OpCall& c) {
  op(ctx(c), c.mode, c.ch.Handle);
  return 0;
}
template <SetFreq op>
double freq(OpCall& c) {
  op(ctx(c), wholeHz(c), c.ch.Handle);
  return 0;
}

double FT847RadioReadRXFreq(OpCall& c) {
  return drivers::FT847RadioReadRXFreq(ctx(c), c.ch.Handle);
}
double FT847RadioReadTXFreq(OpCall& c) {
  return drivers::FT847RadioReadTXFreq(ctx(c), c.ch.Handle);
}
double FT100RadioReadFreq(OpCall& c) {
  return drivers::FT100RadioReadFreq(ctx(c), c.ch.Handle);
}
double FT817RadioReadFreq(OpCall& c) {
  return drivers::FT817RadioReadFreq(ctx(c), c.ch.Handle);
}
// The transmit guard: non-zero while the radio transmits.
double FT817RadioReadPTT(OpCall& c) {
  return drivers::FT817RadioReadPTT(ctx(c), c.ch.Handle) == "ON" ? 1 : 0;
}
double VR5000RadioSetMainFreq(OpCall& c) {
  drivers::VR5000RadioSetMainFreq(ctx(c), c.hz, c.ch.Handle);
  return 0;
}
double VR5000RadioReadRSSI(OpCall& c) {
  return drivers::VR5000RadioReadRSSI(ctx(c), c.ch.Handle);
}
double FRG9600RadioOn(OpCall&) {
  drivers::FRG9600RadioOn();
  return 0;
}

constexpr Op FT847RadioCATOn = command<drivers::FT847RadioCATOn>;
constexpr Op FT847RadioCATOff = command<drivers::FT847RadioCATOff>;
constexpr Op FT847RadioSatOn = command<drivers::FT847RadioSatOn>;
constexpr Op FT847RadioSatOff = command<drivers::FT847RadioSatOff>;
constexpr Op FT736RadioSatOn = command<drivers::FT736RadioSatOn>;
constexpr Op FT847RadioCTCSSRXOff = command<drivers::FT847RadioCTCSSRXOff>;
constexpr Op FT847RadioCTCSSTXOff = command<drivers::FT847RadioCTCSSTXOff>;
constexpr Op FT847RadioSetRXMode = modeCall<drivers::FT847RadioSetRXMode>;
constexpr Op FT847RadioSetTXMode = modeCall<drivers::FT847RadioSetTXMode>;
constexpr Op FT847RadioSetRXFreq = freq<drivers::FT847RadioSetRXFreq>;
constexpr Op FT847RadioSetTXFreq = freq<drivers::FT847RadioSetTXFreq>;
constexpr Op FT736RadioSetRXFreq = freq<drivers::FT736RadioSetRXFreq>;
constexpr Op FT736RadioSetTXFreq = freq<drivers::FT736RadioSetTXFreq>;
constexpr Op FT100RadioSetVFOA = command<drivers::FT100RadioSetVFOA>;
constexpr Op FT100RadioSetVFOB = command<drivers::FT100RadioSetVFOB>;
constexpr Op FT100RadioSetSplitOff = command<drivers::FT100RadioSetSplitOff>;
constexpr Op FT100RadioSetSplitOn = command<drivers::FT100RadioSetSplitOn>;
constexpr Op FT100RadioSetMode = modeCall<drivers::FT100RadioSetMode>;
constexpr Op FT100RadioSetFreq = freq<drivers::FT100RadioSetFreq>;
constexpr Op FT817RadioToggleVFO = command<drivers::FT817RadioToggleVFO>;
constexpr Op FT817RadioWakeUp = command<drivers::FT817RadioWakeUp>;
constexpr Op FT817RadioSetSplitOff = command<drivers::FT817RadioSetSplitOff>;
constexpr Op FT817RadioSetSplitOn = command<drivers::FT817RadioSetSplitOn>;
constexpr Op FT817RadioSetMode = modeCall<drivers::FT817RadioSetMode>;
constexpr Op FT817RadioSetFreq = freq<drivers::FT817RadioSetFreq>;
constexpr Op FT897RadioSetMode = modeCall<drivers::FT897RadioSetMode>;
constexpr Op VR5000RadioCATOn = command<drivers::VR5000RadioCATOn>;
constexpr Op VR5000RadioSetMainMode = modeCall<drivers::VR5000RadioSetMainMode>;
constexpr Op FRG9600RadioSetFreq = freq<drivers::FRG9600RadioSetFreq>;
constexpr Op FRG9600RadioSetMode = modeCall<drivers::FRG9600RadioSetMode>;

// ---- steps -------------------------------------------------------------------------------

// Satellite mode, when "Sat ON for FT-847" asks for it: switched on with the radio's own
// command at activation (the receive and transmit VFOs are the satellite VFOs), and off again
// when the radio is parked.
Step satOn(Op on) {
  return {StepKind::SatStep, on};
}
Step satOff() {
  return {StepKind::SatStep, FT847RadioSatOff};
}
Step pttGuard() {
  Step guard{StepKind::PttGuard, FT817RadioReadPTT};
  guard.note = "Cannot update FT-817 PTT is ON, ";  // the radio's own words, whatever the model
  return guard;
}

// ---- rows --------------------------------------------------------------------------------

// The transceivers tune, and are read back, in 10 Hz steps.
constexpr double kTuningStepHz = 10;

ModelRow ft847() {
  ModelRow r;
  r.models = {"FT-847"};
  r.activationRssi = Rssi::Disable;
  r.tuningStepHz = kTuningStepHz;
  r.activateDownlink = {cmd(FT847RadioCATOn),
                        satOn(FT847RadioSatOn),
                        cmd(FT847RadioCTCSSRXOff),
                        startA(FT847RadioReadRXFreq),
                        offset(),
                        setFreqAny(FT847RadioSetRXFreq),
                        mode(FT847RadioSetRXMode)};
  r.activateUplink = {cmd(FT847RadioCATOn),
                      satOn(FT847RadioSatOn),
                      cmd(FT847RadioCTCSSTXOff),
                      startA(FT847RadioReadTXFreq),
                      offset(),
                      setFreqAny(FT847RadioSetTXFreq),
                      mode(FT847RadioSetTXMode)};
  r.parkDownlink = {satOff(), cmd(FT847RadioCATOff)};
  r.parkUplink = r.parkDownlink;
  r.updateDownlink = {setFreqAny(FT847RadioSetRXFreq)};
  r.updateUplink = {setFreqAny(FT847RadioSetTXFreq)};
  r.readDownlink = {read(FT847RadioReadRXFreq)};
  r.readUplink = {read(FT847RadioReadTXFreq)};
  return r;
}

// Read back nothing; the downlink starts from the tracking frequency when there is one, the
// uplink always. Parking the downlink leaves satellite mode as it is.
ModelRow ft736() {
  ModelRow r;
  r.models = {"FT-736"};
  r.activationRssi = Rssi::Disable;
  r.activateDownlink = {cmd(FT847RadioCATOn),
                        satOn(FT736RadioSatOn),
                        startB(),
                        offset(),
                        setFreqAny(FT736RadioSetRXFreq),
                        mode(FT847RadioSetRXMode)};
  r.activateUplink = {cmd(FT847RadioCATOn),
                      satOn(FT736RadioSatOn),
                      startC(),
                      offset(),
                      setFreqAny(FT736RadioSetTXFreq),
                      mode(FT847RadioSetTXMode)};
  r.parkDownlink = {cmd(FT847RadioCATOff)};
  r.parkUplink = {satOff(), cmd(FT847RadioCATOff)};
  r.updateDownlink = {setFreqAny(FT736RadioSetRXFreq)};
  r.updateUplink = {setFreqAny(FT736RadioSetTXFreq)};
  return r;
}

// With split the downlink works on VFO A and the uplink on VFO B; a command to one VFO of a
// radio serving both directions is followed by a switch back to the master's VFO.
ModelRow ft100() {
  auto bracket = [](Op vfo, Step central, Op back) {
    return Sequence{cmd(vfo, When::Split), central, cmd(back, When::SameMasterSplit)};
  };
  ModelRow r;
  r.models = {"FT-100"};
  r.activationRssi = Rssi::Disable;
  r.tuningStepHz = kTuningStepHz;
  auto activate = [](Op vfo) {
    return Sequence{cmd(FT100RadioSetSplitOn, When::Split),
                    cmd(vfo, When::Split),
                    cmd(FT100RadioSetSplitOff, When::NoSplit),
                    startA(FT100RadioReadFreq),
                    offset(),
                    setFreqAny(FT100RadioSetFreq),
                    mode(FT100RadioSetMode)};
  };
  r.activateDownlink = activate(FT100RadioSetVFOA);
  r.activateUplink = activate(FT100RadioSetVFOB);
  r.updateDownlink = bracket(FT100RadioSetVFOA, setFreqAny(FT100RadioSetFreq), FT100RadioSetVFOB);
  r.updateUplink = bracket(FT100RadioSetVFOB, setFreqAny(FT100RadioSetFreq), FT100RadioSetVFOA);
  r.readDownlink = bracket(FT100RadioSetVFOA, read(FT100RadioReadFreq), FT100RadioSetVFOB);
  r.readUplink = bracket(FT100RadioSetVFOB, read(FT100RadioReadFreq), FT100RadioSetVFOA);
  return r;
}

// FT-817 and FT-897: with split the uplink is the other VFO, reached by toggling there and
// back. Nothing is retuned, and the uplink not read, while the radio transmits.
ModelRow ft817Family(const std::string& model, bool wakeUp, Op modeOp) {
  ModelRow r;
  r.models = {model};
  r.tuningStepHz = kTuningStepHz;
  Sequence start;
  if (wakeUp) start.push_back(cmd(FT817RadioWakeUp));
  start.push_back(cmd(FT817RadioSetSplitOn, When::Split));
  start.push_back(cmd(FT817RadioSetSplitOff, When::NoSplit));
  const Sequence tune = {startA(FT817RadioReadFreq), offset(), setFreqAny(FT817RadioSetFreq),
                         mode(modeOp)};
  r.activateDownlink = start;
  r.activateDownlink.insert(r.activateDownlink.end(), tune.begin(), tune.end());
  r.activateUplink = start;
  r.activateUplink.push_back(cmd(FT817RadioToggleVFO, When::Split));
  r.activateUplink.insert(r.activateUplink.end(), tune.begin(), tune.end());
  r.activateUplink.push_back(cmd(FT817RadioToggleVFO, When::Split));
  r.parkDownlink = {cmd(FT817RadioSetSplitOff)};
  r.parkUplink = r.parkDownlink;
  r.updateDownlink = {pttGuard(), setFreqAny(FT817RadioSetFreq)};
  r.updateUplink = {pttGuard(), cmd(FT817RadioToggleVFO, When::Split),
                    setFreqAny(FT817RadioSetFreq), cmd(FT817RadioToggleVFO, When::Split)};
  r.readDownlink = {read(FT817RadioReadFreq)};
  r.readUplink = {pttGuard(), cmd(FT817RadioToggleVFO, When::Split), read(FT817RadioReadFreq),
                  cmd(FT817RadioToggleVFO, When::Split)};
  return r;
}

// Receivers: downlink only; the VR-5000 reports its signal meter after every retune.
ModelRow vr5000() {
  ModelRow r;
  r.models = {"VR-5000"};
  r.activationRssi = Rssi::Enable;
  r.activateDownlink = {cmd(VR5000RadioCATOn), startB(), offset(),
                        setFreqAny(VR5000RadioSetMainFreq), mode(VR5000RadioSetMainMode)};
  r.updateDownlink = {setFreqAny(VR5000RadioSetMainFreq), {StepKind::Rssi, VR5000RadioReadRSSI}};
  return r;
}

ModelRow frg9600() {
  ModelRow r;
  r.models = {"FRG-9600"};
  r.activateDownlink = {cmd(FRG9600RadioOn), startB(), offset(), mode(FRG9600RadioSetMode)};
  r.updateDownlink = {setFreqAny(FRG9600RadioSetFreq)};
  return r;
}

}  // namespace

std::vector<ModelRow> yaesuRows() {
  return {ft847(),
          ft736(),
          ft100(),
          ft817Family("FT-817", true, FT817RadioSetMode),
          ft817Family("FT-897", false, FT897RadioSetMode),
          vr5000(),
          frg9600()};
}

namespace {
constexpr Rule E = Rule::Enable, D = Rule::Disable, C = Rule::CheckDisable,
               U = Rule::UncheckDisable;
}  // namespace

Family YaesuFamily() {
  Family f;
  f.name = "Yaesu";
  // The CAT rate each radio leaves the factory with.
  f.listed = {{11, "FT-847", nullptr, "57600"},
              {12, "FT-736", nullptr, "4800"},
              {13, "FT-100", nullptr, "4800"},
              {14, "FT-817", nullptr, "4800"},
              {15, "FT-897", nullptr, "4800"},
              {16, "FRG-9600", nullptr, "4800"},
              {17, "VR-5000"}};
  // Receive coverage from the operating manuals (the VFO tunes it all; transmitting outside
  // the amateur bands is the radio's own business).
  f.bands = {{"FT-847", {{0.1, 30}, {36, 76}, {108, 174}, {420, 512}}},
             {"FT-736", {{50, 54}, {144, 148}, {430, 450}, {1240, 1300}}},
             {"FT-100", {{0.1, 970}}},
             {"FT-817", {{0.1, 56}, {76, 154}, {420, 470}}},
             {"FT-897", {{0.1, 56}, {76, 108}, {118, 164}, {420, 470}}},
             {"VR-5000", {{0.1, 2600}}},
             {"FRG-9600", {{60, 905}}}};
  // From Hamlib 4.5's capabilities of each model (rigctl -m <model> -u: write delay per byte,
  // post-write delay, reply time-out). The CAT commands are five-byte blocks, so the pause
  // after a command covers the post-write delay plus five inter-byte delays.
  //   FT-847 (1001): 50 ms per byte, 50 ms after, 1000 ms: the radio needs the slow pace.
  //   FT-736R (1010): 30 ms per byte, 2000 ms.
  //   FT-100 (1021): 25 ms after, 100 ms; its 32-byte status block takes 67 ms at 4800 baud,
  //   so 300 ms leaves room for a USB adapter's latency.
  //   FT-817 (1020): 1 ms per byte, 3000 ms (the retry window of five tries); one try
  //   answers within a few tens of ms, so 1000 ms.
  //   FT-897 (1023): 5 ms per byte, 200 ms; 500 ms leaves room for an adapter.
  //   FRG-9600 (1018): 300 ms after each command; it answers nothing.
  //   VR-5000 (1026): 70 ms per byte, 210 ms after, 1000 ms.
  SetModelDelays(f.listed, {"FT-847"}, 300, 1000);
  SetModelDelays(f.listed, {"FT-736"}, 150, 2000);
  SetModelDelays(f.listed, {"FT-100"}, 25, 300);
  SetModelDelays(f.listed, {"FT-817"}, 10, 1000);
  SetModelDelays(f.listed, {"FT-897"}, 25, 500);
  SetModelDelays(f.listed, {"FRG-9600"}, 300, 1000);
  SetModelDelays(f.listed, {"VR-5000"}, 560, 1000);
  f.windowRules = {{{"FT-100", "FT-817", "FT-897"}, D, C, D, D, E, E},
                   {{"FT-847", "FT-736"}, D, C, D, D, U, D},
                   {{"VR-5000"}, D, U, E, D, U, D},
                   {{"FRG-9600"}, D, U, D, D, U, D, "4800"}};
  f.rows = yaesuRows();
  return f;
}

}  // namespace vexo::radio
