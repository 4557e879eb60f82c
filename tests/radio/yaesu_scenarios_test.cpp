// The Yaesu transceivers through the whole station, each on its own simulator and the virtual
// clock: one radio chosen for both directions of a linear transponder when the satellite
// appears, Doppler retuning every tick, the downlink dial followed by the uplink (reverse
// tracking) where the radio can be read back, and parking when the satellite sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "radio/station_pass.h"
#include "sim/yaesu.h"

namespace vexo::testing {
namespace {

using V = std::vector<std::string>;

struct Transceiver {
  const char* model;
  const char* split;  // "Radio_Split" of the profile
  V activation;       // downlink, then uplink
  V tick;             // a tick while the Doppler moves; "F xx": a frequency block, opcode xx
  V park;
  bool readBack;
  bool rssiDisabled;  // activation disables the signal bar (otherwise leaves it)
  long long& (*downDial)(sim::SimDevice&);
  long long& (*upDial)(sim::SimDevice&);
  bool (*active)(sim::SimDevice&);  // the radio's state after activation ...
  bool (*parked)(sim::SimDevice&);  // ... and after parking
};

void PrintTo(const Transceiver& c, std::ostream* os) {
  *os << c.model;
}

sim::Ft847Sim& ft847(sim::SimDevice& d) {
  return static_cast<sim::Ft847Sim&>(d);
}
sim::Ft817Sim& ft817(sim::SimDevice& d) {
  return static_cast<sim::Ft817Sim&>(d);
}
sim::Ft100Sim& ft100(sim::SimDevice& d) {
  return static_cast<sim::Ft100Sim&>(d);
}

// Satellite mode on (the "Sat ON for FT-847" default), receive VFO 145.95 MHz USB, transmit VFO
// 432.15 MHz LSB; off again, and CAT off, when parked.
const Transceiver kFt847{
    "FT-847",
    "0",
    {"00 00 00 00 00", "00 00 00 00 4E", "8A 00 00 00 1A", "14 59 50 00 11", "01 00 00 00 17",
     "00 00 00 00 00", "00 00 00 00 4E", "8A 00 00 00 2A", "43 21 50 00 21", "00 00 00 00 27"},
    {"00 00 00 00 13", "00 00 00 00 23", "F 11", "F 21"},
    {"00 00 00 00 8E", "00 00 00 00 80"},
    true,
    true,
    [](sim::SimDevice& d) -> long long& { return ft847(d).satRx.hz; },
    [](sim::SimDevice& d) -> long long& { return ft847(d).satTx.hz; },
    [](sim::SimDevice& d) { return ft847(d).cat && ft847(d).satellite; },
    [](sim::SimDevice& d) { return !ft847(d).cat && !ft847(d).satellite; }};

// Its own satellite and frequency opcodes; nothing is read back, so the loop only retunes.
const Transceiver kFt736{"FT-736",
                         "0",
                         {"00 00 00 00 00", "00 00 00 00 0E", "14 59 50 00 1E", "01 00 00 00 17",
                          "00 00 00 00 00", "00 00 00 00 0E", "43 21 50 00 2E", "00 00 00 00 27"},
                         {"F 1E", "F 2E"},
                         {"00 00 00 00 8E", "00 00 00 00 80"},
                         false,
                         true,
                         kFt847.downDial,
                         kFt847.upDial,
                         kFt847.active,
                         kFt847.parked};

// Split: VFO A receives, VFO B transmits; every command to VFO B returns to the master's VFO A.
// The frequency goes least significant pair first. Parking the uplink sends nothing.
const Transceiver kFt100{
    "FT-100",
    "1",
    {"00 00 00 01 01", "00 00 00 00 05", "00 50 59 14 0A", "00 00 00 01 0C", "00 00 00 01 01",
     "00 00 00 01 05", "00 50 21 43 0A", "00 00 00 00 0C"},
    {"00 00 00 00 05", "00 00 00 00 10", "00 00 00 01 05", "00 00 00 00 10", "00 00 00 00 05",
     "00 00 00 00 05", "F 0A", "00 00 00 01 05", "F 0A", "00 00 00 00 05"},
    {},
    true,
    true,
    [](sim::SimDevice& d) -> long long& { return ft100(d).vfo[0].hz; },
    [](sim::SimDevice& d) -> long long& { return ft100(d).vfo[1].hz; },
    [](sim::SimDevice& d) { return ft100(d).split; },
    [](sim::SimDevice& d) { return ft100(d).split; }};

// Woken up first; split, the uplink reached by toggling to VFO B and back. Every retune (and the
// uplink's read) asks for the transmit status first.
const Transceiver kFt817{
    "FT-817",
    "1",
    {"FF FF FF FF FF", "00 00 00 00 0F", "00 00 00 00 02", "14 59 50 00 01", "01 00 00 00 07",
     "FF FF FF FF FF", "00 00 00 00 0F", "00 00 00 00 02", "00 00 00 00 81", "43 21 50 00 01",
     "00 00 00 00 07", "00 00 00 00 81"},
    {"00 00 00 00 03", "00 00 00 00 F7", "00 00 00 00 81", "00 00 00 00 03", "00 00 00 00 81",
     "00 00 00 00 F7", "F 01", "00 00 00 00 F7", "00 00 00 00 81", "F 01", "00 00 00 00 81"},
    {"00 00 00 00 82"},
    true,
    false,
    [](sim::SimDevice& d) -> long long& { return ft817(d).vfo[0].hz; },
    [](sim::SimDevice& d) -> long long& { return ft817(d).vfo[1].hz; },
    [](sim::SimDevice& d) { return ft817(d).split && ft817(d).selected == 0; },
    [](sim::SimDevice& d) { return !ft817(d).split; }};

// The FT-817's operations without the wake-up, with its own mode operation.
const Transceiver kFt897{"FT-897",
                         "1",
                         {"00 00 00 00 02", "14 59 50 00 01", "01 00 00 00 07", "00 00 00 00 02",
                          "00 00 00 00 81", "43 21 50 00 01", "00 00 00 00 07", "00 00 00 00 81"},
                         kFt817.tick,
                         kFt817.park,
                         true,
                         false,
                         kFt817.downDial,
                         kFt817.upDial,
                         kFt817.active,
                         kFt817.parked};

class YaesuScenario : public StationPass, public ::testing::WithParamInterface<Transceiver> {
 protected:
  static constexpr Framing kBlocks{'\0', 5};

  // Blocks as hex; frequency blocks of a tick only as their opcode (the digits move).
  static V shown(const V& blocks, bool maskFrequencies = false) {
    static const std::set<unsigned char> freqOps = {0x11, 0x21, 0x1E, 0x2E, 0x0A, 0x01};
    V out;
    for (const std::string& b : blocks) {
      unsigned char op = static_cast<unsigned char>(b.back());
      out.push_back(maskFrequencies && freqOps.count(op) ? "F " + Hex(b.substr(4)) : Hex(b));
    }
    return out;
  }
  // One radio, auto-selected for both directions of any satellite on 2 m or 70 cm.
  void profile(const Transceiver& c) {
    radio(1, c.model, 1,
          {{"Radio_Split", c.split},
           {"Radio_AutoSelSats", "ALL"},
           {"Radio_AutoSelModes", "ALL"},
           {"Radio_AutoSelFreqs", "144-148 430-440"},
           {"Radio_AutoSelDownlink", "1"},
           {"Radio_AutoSelUplink", "1"}});
  }
};

TEST_P(YaesuScenario, ActivatesTracksFollowsTheDialAndParks) {
  const Transceiver& c = GetParam();
  profile(c);
  std::shared_ptr<sim::SimDevice> rig = attachDevice(1, c.model);
  ASSERT_TRUE(rig);
  station::Station& st = station();
  st.frmRadio.RadioSatON.setValue(1);  // "Sat ON for FT-847", as the radio window shows it
  w().DownlinkRSSI.setEnabled(true);
  startLoop(*rig, kBlocks);

  // The satellite appears: the radio is chosen for both directions and set up for each.
  pass = {"AO-07", 145950000, 432150000, -40, 120, "USB", "LSB"};
  poll();
  EXPECT_EQ(c.activation, shown(between(*rig, kBlocks)));
  EXPECT_TRUE(c.active(*rig));
  EXPECT_EQ(1, st.DownlinkChannel.Handle);
  EXPECT_EQ(1, st.UplinkChannel.Handle);
  EXPECT_EQ(" 145.95", w().DownlinkFreq.text());
  EXPECT_EQ(" 432.15", w().UplinkFreq.text());
  EXPECT_EQ(!c.rssiDisabled, w().DownlinkRSSI.enabled());
  V lines = events();
  EXPECT_TRUE(has(lines, std::string("Activating ") + c.model + " downlink radio on stream 1, "));
  EXPECT_TRUE(has(lines, std::string("Activating ") + c.model + " uplink radio on stream 1, "));

  // Doppler: every tick retunes both VFOs with the same commands (the first tick comes before
  // the first Doppler step).
  run(6);
  ASSERT_GE(ticks.size(), 4u);
  for (std::size_t i = 1; i + 1 < ticks.size(); ++i) EXPECT_EQ(c.tick, shown(ticks[i], true));
  pass.frozen = true;
  run(2);
  EXPECT_EQ(pass.downHz(), c.downDial(*rig));
  EXPECT_EQ(pass.upHz(), c.upDial(*rig));
  EXPECT_EQ(core::NumberText(pass.downHz() / 1e6), w().DownlinkFreq.text());
  EXPECT_EQ(core::NumberText(pass.upHz() / 1e6), w().UplinkFreq.text());

  // The operator turns the downlink dial 1 kHz down.
  c.downDial(*rig) -= 1000;
  events();
  run(3);
  if (c.readBack) {  // reverse tracking: the uplink moves 1 kHz up, the downlink stays
    EXPECT_EQ(-1000, st.radio.DownlinkOffset);
    EXPECT_EQ(1000, st.radio.UplinkOffset);
    EXPECT_EQ(pass.downHz() - 1000, c.downDial(*rig));
    EXPECT_EQ(pass.upHz() + 1000, c.upDial(*rig));
    EXPECT_EQ(core::NumberText((pass.upHz() + 1000) / 1e6), w().UplinkFreq.text());
  } else {  // nothing to read: the offsets stay, the next Doppler step retunes the dial
    EXPECT_EQ(0, st.radio.DownlinkOffset);
    EXPECT_EQ(0, st.radio.UplinkOffset);
    EXPECT_TRUE(has(
        events(), std::string("Not supported reading freq. of ") + c.model + " downlink radio, "));
    pass.frozen = false;
    run(2);
    EXPECT_EQ(std::llround(std::stod(w().DownlinkFreq.text()) * 1e6), c.downDial(*rig));
  }

  // The satellite sets: the radio serving both directions is parked once, by the uplink.
  between(*rig, kBlocks);
  events();
  satelliteSets();
  EXPECT_EQ(c.park, shown(between(*rig, kBlocks)));
  EXPECT_TRUE(c.parked(*rig));
  lines = events();
  EXPECT_FALSE(has(lines, std::string("Parking ") + c.model + " downlink radio on stream 1, "));
  EXPECT_TRUE(has(lines, std::string("Parking ") + c.model + " uplink radio on stream 1, "));
  EXPECT_EQ(0, st.DownlinkChannel.Handle);
  EXPECT_EQ(0, st.UplinkChannel.Handle);
}

// Tracking programs send whole hertz; the radio tunes and reads back in 10 Hz steps. As master
// it stays on the Doppler without its offset creeping, and after the operator turns its dial
// while the Doppler moves it keeps following the Doppler from the dial's new place.
TEST_P(YaesuScenario, MasterFollowsWholeHertzDopplerBeforeAndAfterADialTurn) {
  const Transceiver& c = GetParam();
  if (!c.readBack) GTEST_SKIP() << c.model << " is not read back, so it is never a master";
  profile(c);
  std::shared_ptr<sim::SimDevice> rig = attachDevice(1, c.model);
  ASSERT_TRUE(rig);
  station::Station& st = station();
  st.frmRadio.RadioSatON.setValue(1);
  startLoop(*rig, kBlocks);
  auto within = [](double expected, double actual) { return std::abs(expected - actual) < 10; };

  pass = {"AO-07", 145950003, 432150007, -43, 127, "USB", "LSB"};
  run(30);
  EXPECT_EQ(0, st.radio.DownlinkOffset);
  EXPECT_EQ(0, st.radio.UplinkOffset);
  pass.frozen = true;
  run(2);
  EXPECT_PRED2(within, pass.downHz(), c.downDial(*rig));
  EXPECT_PRED2(within, pass.upHz(), c.upDial(*rig));

  pass.frozen = false;
  c.downDial(*rig) -= 1000;
  run(20);
  EXPECT_PRED2(within, -1000, st.radio.DownlinkOffset);
  EXPECT_PRED2(within, 1000, st.radio.UplinkOffset);
  pass.frozen = true;
  run(3);
  EXPECT_PRED2(within, pass.downHz() + st.radio.DownlinkOffset, c.downDial(*rig));
  EXPECT_PRED2(within, pass.upHz() + st.radio.UplinkOffset, c.upDial(*rig));
}

INSTANTIATE_TEST_SUITE_P(Models, YaesuScenario,
                         ::testing::Values(kFt847, kFt736, kFt100, kFt817, kFt897),
                         [](const auto& info) {
                           std::string name = info.param.model;
                           name.erase(name.find('-'), 1);
                           return name;
                         });

// While the FT-817 transmits, the loop asks only for its transmit status: the retunes are held
// (and tried again every tick), then catch up with the Doppler when the PTT is released.
TEST_F(StationPass, Ft817RetunesAreHeldWhileItTransmits) {
  constexpr Framing kBlocks{'\0', 5};
  radio(1, "FT-817", 1,
        {{"Radio_AutoSelSats", "ALL"},
         {"Radio_AutoSelModes", "ALL"},
         {"Radio_AutoSelFreqs", "144-148"},
         {"Radio_AutoSelDownlink", "1"}});
  auto rig = std::static_pointer_cast<sim::Ft817Sim>(attachDevice(1, "FT-817"));
  ASSERT_TRUE(rig);
  startLoop(*rig, kBlocks);
  pass = {"SO-50", 145850000, 0, -50, 0, "FM", ""};
  run(3);
  EXPECT_EQ(pass.downHz() + 50, rig->vfo[0].hz);

  rig->transmitting = true;
  events();
  ticks.clear();
  run(4);
  ASSERT_GE(ticks.size(), 3u);
  for (const V& tick : ticks) {  // the read-back, then the transmit status; no frequency
    ASSERT_EQ(2u, tick.size());
    EXPECT_EQ("00 00 00 00 03", Hex(tick[0]));
    EXPECT_EQ("00 00 00 00 F7", Hex(tick[1]));
  }
  V lines = events();
  EXPECT_EQ(static_cast<long>(ticks.size()),
            std::count(lines.begin(), lines.end(), "Cannot update FT-817 PTT is ON, "));
  const long long held = rig->vfo[0].hz;
  EXPECT_GT(held, pass.downHz() + 150);  // the Doppler went on without the radio

  rig->transmitting = false;
  pass.frozen = true;
  run(2);
  EXPECT_EQ(pass.downHz(), rig->vfo[0].hz);
  EXPECT_EQ(0, station().radio.DownlinkOffset);  // the held retunes were not taken for a dial turn
}

}  // namespace
}  // namespace vexo::testing
