// The Icom PCR-1000 receiver (its own protocol, not CI-V): downlink only, switched on at
// activation, with volume and a signal bar. Its rows of the model tables and its rules in the
// radio settings window: filters and volume apply, and the receiver always runs at 9600 baud.
#include "drivers/icom_pcr.h"
#include "radio/models/family.h"
#include "radio/radio_context.h"

namespace vexo::radio {

namespace {

using namespace arg;

struct FilterKHz {  // the downlink filter of the current mode, kHz
  static double get(const OpCall& c) { return c.ch.FilterKHz; }
};
struct Volume {
  static int get(const OpCall& c) { return c.ch.Volume; }
};
// The receiver tunes with the downlink's mode in activation and update alike; an
// activation's frequency step carries no mode of its own.
struct DownlinkMode {
  static const std::string& get(const OpCall& c) { return c.st.state.downlink().mode; }
};

constexpr Op ICPCRRadioOn = Call<drivers::ICPCRRadioOn, Handle>;
constexpr Op ICPCRRadioOff = Call<drivers::ICPCRRadioOff, Handle>;
constexpr Op ICPCRRadioSet = Call<drivers::ICPCRRadioSet, Hz, DownlinkMode, FilterKHz, Handle>;
constexpr Op ICPCRRadioSetVol = Call<drivers::ICPCRRadioSetVol, Volume, Handle>;
constexpr Op ICPCRRadioReadRSSI = Call<drivers::ICPCRRadioReadRSSI, Handle>;

constexpr Rule E = Rule::Enable, D = Rule::Disable, C = Rule::CheckDisable,
               U = Rule::UncheckDisable;

}  // namespace

Family PcrFamily() {
  Family f;
  f.name = "PCR";
  f.listed = {{10, "PCR-1000", nullptr, "9600"}};
  f.bands = {{"PCR-1000", {{0.01, 1300}}}};
  // Hamlib 4.5 (rigctl -m 4001 -u): 12 ms between bytes and 2 ms after a command, replies
  // within 400 ms. Its commands are short ASCII lines, so 20 ms after each covers the pacing.
  SetModelDelays(f.listed, {}, 20, 400);
  f.windowRules = {{{"PCR-1000"}, D, C, E, E, U, D, "9600"}};
  ModelRow r;
  r.models = {"PCR-1000"};
  r.activationRssi = Rssi::Enable;
  r.activateDownlink = {{StepKind::Command, ICPCRRadioOn},
                        {StepKind::StartB},
                        {StepKind::Offset},
                        {StepKind::SetFreqAny, ICPCRRadioSet},
                        {StepKind::Command, ICPCRRadioSetVol}};
  r.parkDownlink = {{StepKind::Command, ICPCRRadioOff}};
  r.updateDownlink = {{StepKind::SetFreqAny, ICPCRRadioSet}, {StepKind::Rssi, ICPCRRadioReadRSSI}};
  f.rows = {r};
  return f;
}

}  // namespace vexo::radio
