// The Kenwood family: TS-790, TS-2000, TS-711, TS-811 and the handhelds TM-D700 and TH-D7.
// Their rows of the model tables, the adapters to their drivers (with the TS-711's same-port
// test and mode direction), and their rules in the radio settings window.
#include "radio/models/kenwood.h"

#include "core/text_helpers.h"
#include "drivers/kenwood_tmd700.h"
#include "drivers/kenwood_ts711.h"
#include "drivers/kenwood_ts790.h"
#include "radio/models/family.h"
#include "radio/radio_context.h"

namespace vexo::radio {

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

bool Ts2000VfoBRule(RadioContext& st, Direction& d, const Step& step, Purpose) {
  OpCall readB(st, d.ch), readA(st, d.ch);
  double b = step.op(readB);
  double a = step.op2(readA);
  if (auto target = Ts2000VfoBTarget(a, b, RadioHz(d.radio(), d.ch))) {
    OpCall move(st, d.ch);
    move.hz = *target;
    step.op3(move);
  }
  return true;
}

namespace {

using namespace arg;
using namespace steps;

// ---- TS-711 / TS-811 argument selectors --------------------------------------------------

// The same-port test: both radios' "Radio_port" settings are read again, as saved, and their
// COM numbers become the channels' ComPort. The two radios share a port when the numbers are
// equal; the driver then runs the line in split, the uplink on VFO B.
struct SharedPort {
  static bool get(const OpCall& c) {
    RadioContext& st = c.st;
    auto comPort = [&](const RadioChannel& ch) {
      return ports::ComNumber(
          st, ch.Number > 0 ? st.store.read(core::SettingsStore::rig(ch.Number), "Radio_port", "")
                            : "");
    };
    st.DownlinkChannel.ComPort = comPort(st.DownlinkChannel);
    st.UplinkChannel.ComPort = comPort(st.UplinkChannel);
    return st.DownlinkChannel.ComPort == st.UplinkChannel.ComPort;
  }
};
struct Down {
  static std::string_view get(const OpCall&) { return "Down"; }
};
struct Up {
  static std::string_view get(const OpCall&) { return "Up"; }
};

// ---- table operations --------------------------------------------------------------------

constexpr Op TS790RadioSetMode = Call<drivers::TS790RadioSetMode, ModeText, Handle, Bidir>;
constexpr Op TS790RadioSetMain = Call<drivers::TS790RadioSetMain, Handle, Bidir>;
constexpr Op TS790RadioSetSub = Call<drivers::TS790RadioSetSub, Handle, Bidir>;
constexpr Op TS790RadioSetVFOA = Call<drivers::TS790RadioSetVFOA, Hz, Handle, Bidir>;
constexpr Op TS790RadioSetVFOB = Call<drivers::TS790RadioSetVFOB, Hz, Handle, Bidir>;
constexpr Op TS790RadioReadVFOA = Call<drivers::TS790RadioReadVFOA, Handle>;
constexpr Op TS790RadioReadVFOB = Call<drivers::TS790RadioReadVFOB, Handle>;
constexpr Op TS790RadioReadSubRSSI = Call<drivers::TS790RadioReadSubRSSI, Handle>;
constexpr Op TS2000RadioCancelSplit = Call<drivers::TS2000RadioCancelSplit, Handle, Bidir>;
constexpr Op TS2000RadioSetMain = Call<drivers::TS2000RadioSetMain, Handle, Bidir>;
constexpr Op TS2000RadioSetSub = Call<drivers::TS2000RadioSetSub, Handle, Bidir>;
constexpr Op TS2000RadioReadSubRSSI = Call<drivers::TS2000RadioReadSubRSSI, Handle>;

constexpr Op TS711RadioSetModeDown =
    Call<drivers::TS711RadioSetMode, ModeText, Handle, Down, Bidir, SharedPort>;
constexpr Op TS711RadioSetModeUp =
    Call<drivers::TS711RadioSetMode, ModeText, Handle, Up, Bidir, SharedPort>;
constexpr Op TS711RadioSetVFOA = Call<drivers::TS711RadioSetVFOA, Hz, Handle>;
constexpr Op TS711RadioSetVFOB = Call<drivers::TS711RadioSetVFOB, Hz, Handle>;

// The start disables the signal bar and shows 127 on it (a radio without a meter), in either
// direction, before it talks to the radio.
double TS711RadioSetStart(OpCall& c) {
  c.st.state.setSignal({false, 127});
  return Call<drivers::TS711RadioSetStart, Handle, Bidir, SharedPort>(c);
}

constexpr Op TMD700RadioSetA = Call<drivers::TMD700RadioSetA, Handle>;
constexpr Op TMD700RadioSetB = Call<drivers::TMD700RadioSetB, Handle>;
constexpr Op TMD700RadioCancelSplit = Call<drivers::TMD700RadioCancelSplit, Handle>;
constexpr Op TMD700RadioCancelTone = Call<drivers::TMD700RadioCancelTone, Handle>;
constexpr Op TMD700RadioSetATX_BRX = Call<drivers::TMD700RadioSetATX_BRX, Handle>;
constexpr Op TMD700RadioSetBTX_ARX = Call<drivers::TMD700RadioSetBTX_ARX, Handle>;
constexpr Op TMD700RadioSetFreq = Call<drivers::TMD700RadioSetFreq, Hz, Handle>;

// The TS-711 uplink is tuned at activation, on the VFO its updates use, once it has a radio
// frequency. Left to the first update, it never would be: the control loop reads a following
// radio back before updating it, takes the untuned VFO for a retune by hand and adopts it.
bool Ts711TuneUplink(RadioContext& st, Direction& d, const Step&, Purpose) {
  if (!d.radio()) return true;
  OpCall set{st, d.ch};
  set.hz = RadioHz(d.radio(), d.ch);
  (d.sameRadio() ? TS711RadioSetVFOB : TS711RadioSetVFOA)(set);
  return true;
}

// ---- steps -------------------------------------------------------------------------------

// ---- rows --------------------------------------------------------------------------------

// The downlink works on the sub band, the uplink on the main band; each command selects its
// band first. Nothing is parked.
ModelRow ts790() {
  ModelRow r;
  r.models = {"TS-790"};
  r.activationRssi = Rssi::Enable;
  r.activateDownlink = {cmd(TS790RadioSetSub), startA(TS790RadioReadVFOA), offset(),
                        setFreqAny(TS790RadioSetVFOA), mode(TS790RadioSetMode)};
  r.activateUplink = {cmd(TS790RadioSetMain), startA(TS790RadioReadVFOA), offset(),
                      setFreqAny(TS790RadioSetVFOA), mode(TS790RadioSetMode)};
  r.updateDownlink = {cmd(TS790RadioSetSub), setFreqAny(TS790RadioSetVFOA),
                      rssi(TS790RadioReadSubRSSI)};
  r.updateUplink = {cmd(TS790RadioSetMain), setFreqAny(TS790RadioSetVFOA)};
  r.readDownlink = {cmd(TS790RadioSetSub), read(TS790RadioReadVFOA)};
  r.readUplink = {cmd(TS790RadioSetMain), read(TS790RadioReadVFOA)};
  return r;
}

// Satellite mode: the downlink on VFO A, the uplink on VFO B, and the two kept on different
// bands (the VFO-B rule moves VFO B off the new downlink's band). The uplink starts from VFO B,
// the VFO it is tuned, updated and read back on.
ModelRow ts2000() {
  ModelRow r;
  r.models = {"TS-2000"};
  // The radio keeps both receivers' state: a new downlink radio parks it even when it also
  // serves the uplink.
  r.parkSharedOnDownlinkChange = true;
  r.activationRssi = Rssi::Enable;
  r.activateDownlink = {cmd(TS2000RadioCancelSplit),
                        cmd(TS2000RadioSetMain),
                        startA(TS790RadioReadVFOA),
                        {StepKind::Custom, TS790RadioReadVFOB, When::Always, 0, TS790RadioReadVFOA,
                         TS790RadioSetVFOB, Ts2000VfoBRule},
                        offset(),
                        setFreqAny(TS790RadioSetVFOA),
                        mode(TS790RadioSetMode)};
  r.activateUplink = {cmd(TS2000RadioCancelSplit),   cmd(TS2000RadioSetSub),
                      startA(TS790RadioReadVFOB),    offset(),
                      setFreqAny(TS790RadioSetVFOB), mode(TS790RadioSetMode)};
  r.updateDownlink = {setFreqAny(TS790RadioSetVFOA), rssi(TS2000RadioReadSubRSSI)};
  r.updateUplink = {setFreqAny(TS790RadioSetVFOB)};
  r.readDownlink = {read(TS790RadioReadVFOA)};
  r.readUplink = {read(TS790RadioReadVFOB)};
  return r;
}

// Single-band radios; two on one port (or one serving both directions) run in split with the
// uplink on VFO B.
ModelRow ts711(std::vector<std::string> models) {
  ModelRow r;
  r.models = std::move(models);
  r.activateDownlink = {cmd(TS711RadioSetStart), startB(), offset(), mode(TS711RadioSetModeDown),
                        setFreqAny(TS711RadioSetVFOA)};
  r.activateUplink = {
      cmd(TS711RadioSetStart),
      startB(),
      offset(),
      mode(TS711RadioSetModeUp),
      {StepKind::Custom, nullptr, When::Always, 0, nullptr, nullptr, Ts711TuneUplink}};
  r.updateDownlink = {setFreqAny(TS711RadioSetVFOA)};
  r.updateUplink = {setFreqAny(TS711RadioSetVFOB, When::SameRadio),
                    setFreqAny(TS711RadioSetVFOA, When::NotSameRadio)};
  r.readDownlink = {read(TS790RadioReadVFOA)};
  r.readUplink = {read(TS790RadioReadVFOB, When::SameRadio),
                  read(TS790RadioReadVFOA, When::NotSameRadio)};
  return r;
}

// Dual-band handhelds: band A below 300 MHz, band B above; one band transmits while the other
// receives. Activation arranges the bands and switches shift and tones off; the downlink's
// frequency waits for the first update. Nothing is read back or parked.
ModelRow tmd700(std::vector<std::string> models) {
  ModelRow r;
  r.models = std::move(models);
  r.activationRssi = Rssi::Disable;
  r.activateDownlink = {startC(),
                        offset(),
                        cmd(TMD700RadioSetA, When::BoxBelow300),
                        cmd(TMD700RadioSetBTX_ARX, When::BoxBelow300),
                        cmd(TMD700RadioSetB, When::BoxAtLeast300),
                        cmd(TMD700RadioSetATX_BRX, When::BoxAtLeast300),
                        cmd(TMD700RadioCancelTone),
                        cmd(TMD700RadioCancelSplit)};
  r.activateUplink = {startC(),
                      offset(),
                      cmd(TMD700RadioSetB, When::BoxAbove300),
                      cmd(TMD700RadioSetBTX_ARX, When::BoxAbove300),
                      cmd(TMD700RadioSetA, When::BoxAtMost300),
                      cmd(TMD700RadioSetATX_BRX, When::BoxAtMost300),
                      cmd(TMD700RadioCancelTone),
                      cmd(TMD700RadioCancelSplit),
                      cmd(TMD700RadioSetB, When::BoxAtLeast300),
                      cmd(TMD700RadioSetA, When::BoxBelow300),
                      setFreqAny(TMD700RadioSetFreq)};
  const Sequence update = {cmd(TMD700RadioSetB, When::DdeAtLeast300),
                           cmd(TMD700RadioSetA, When::DdeBelow300), setFreqAny(TMD700RadioSetFreq)};
  r.updateDownlink = update;
  r.updateUplink = update;
  return r;
}

constexpr Rule E = Rule::Enable, D = Rule::Disable, C = Rule::CheckDisable,
               U = Rule::UncheckDisable;

}  // namespace

Family KenwoodFamily() {
  Family f;
  f.name = "Kenwood";
  // The rate each radio (or its interface) talks at out of the box.
  f.listed = {{20, "TH-D7", nullptr, "9600"},  {21, "TM-D700", nullptr, "9600"},
              {22, "TS-790", nullptr, "4800"}, {23, "TS-2000", nullptr, "9600"},
              {24, "TS-711", nullptr, "4800"}, {25, "TS-811", nullptr, "4800"}};
  // VFO ranges of the wide (USA) versions, from the operating manuals.
  f.bands = {{"TS-790", {{144, 148}, {430, 450}, {1240, 1300}}},
             {"TS-2000", {{0.03, 60}, {142, 152}, {420, 450}, {1240, 1300}}},
             {"TS-711", {{144, 148}}},
             {"TS-811", {{430, 450}}},
             {"TM-D700", {{118, 174}, {410, 470}}},
             {"TH-D7", {{118, 174}, {400, 470}}}};
  // Hamlib 4.5 (rigctl -m <model> -u) gives these models no pause after a command and a reply
  // time-out of 1000 ms (TS-790 2007, TS-711 2006, TS-811 2008, TM-D700 2026), 500 ms (TH-D7A
  // 2017) and 200 ms with ten tries (TS-2000 2014, so 500 ms here for one try). Kenwood
  // commands end with ";" and the radio takes the next one as soon as it has answered: 20 ms.
  SetModelDelays(f.listed, {}, 20, 1000);
  SetModelDelays(f.listed, {"TH-D7", "TS-2000"}, 20, 500);
  f.windowRules = {{{"TM-D700", "TH-D7", "TS-2000"}, D, C, D, D, U, D},
                   {{"TS-790", "TS-711", "TS-811"}, D, E, D, D, U, D}};
  f.rows = {ts790(), ts2000(), ts711({"TS-711", "TS-811"}), tmd700({"TM-D700", "TH-D7"})};
  return f;
}

}  // namespace vexo::radio
