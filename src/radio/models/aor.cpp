// The AOR receivers AR-8000 and AR-5000: downlink only, switched on at activation and off
// when parked. Their rows of the model tables and their rules in the radio settings window.
#include "drivers/aor_receivers.h"
#include "radio/models/family.h"
#include "radio/radio_context.h"

namespace vexo::radio {

namespace {

using namespace arg;

struct FilterKHz {  // the downlink filter of the current mode, kHz
  static double get(const OpCall& c) { return c.ch.FilterKHz; }
};

constexpr Op AR8000RadioOn = Call<drivers::AR8000RadioOn, Handle>;
constexpr Op AR8000RadioOff = Call<drivers::AR8000RadioOff, Handle>;
constexpr Op AR8000RadioSetFreq = Call<drivers::AR8000RadioSetFreq, Hz, Handle>;
constexpr Op AR8000RadioSetMode = Call<drivers::AR8000RadioSetMode, ModeText, Handle>;
constexpr Op AR5000RadioSetMode = Call<drivers::AR5000RadioSetMode, ModeText, Handle>;
constexpr Op AR5000RadioSetBW = Call<drivers::AR5000RadioSetBW, FilterKHz, Handle>;

ModelRow aorRow(const char* model, Sequence modeSteps) {
  ModelRow r;
  r.models = {model};
  r.activationRssi = Rssi::Disable;
  r.activateDownlink = {{StepKind::Command, AR8000RadioOn},
                        {StepKind::StartB},
                        {StepKind::Offset},
                        {StepKind::SetFreqAny, AR8000RadioSetFreq}};
  r.activateDownlink.insert(r.activateDownlink.end(), modeSteps.begin(), modeSteps.end());
  r.parkDownlink = {{StepKind::Command, AR8000RadioOff}};
  r.updateDownlink = {{StepKind::SetFreqAny, AR8000RadioSetFreq}};
  return r;
}

constexpr Rule E = Rule::Enable, D = Rule::Disable, C = Rule::CheckDisable,
               U = Rule::UncheckDisable;

}  // namespace

Family AorFamily() {
  Family f;
  f.name = "AOR";
  f.listed = {{18, "AR-5000", nullptr, "9600"}, {19, "AR-8000", nullptr, "9600"}};
  f.bands = {{"AR-5000", {{0.01, 2600}}}, {"AR-8000", {{0.5, 1900}}}};
  // Hamlib 4.5 (rigctl -m 5002 and 5004 -u): no pause after a command, replies within
  // 200 ms; 20 ms lets the receiver take each line, 500 ms leaves room for an adapter.
  SetModelDelays(f.listed, {}, 20, 500);
  f.windowRules = {{{"AR-8000"}, D, C, D, D, U, D}, {{"AR-5000"}, D, U, E, D, U, D}};
  f.rows = {aorRow("AR-8000", {{StepKind::Mode, AR8000RadioSetMode}}),
            aorRow("AR-5000",
                   {{StepKind::Mode, AR5000RadioSetMode}, {StepKind::Command, AR5000RadioSetBW}})};
  return f;
}

}  // namespace vexo::radio
