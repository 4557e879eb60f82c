// Whole Gpredict sessions against the station on virtual time: the lines Gpredict sends, in its
// order, with simulated radios whose VFOs start elsewhere than the first pushed values (as a
// real radio does), one radio for both directions or two, the rotator engaged before the radio
// or after. Every frequency frame on a simulated wire must lie inside the radio's bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "radio/radio_fixture.h"
#include "server/hamlib_listener.h"
#include "sim/rotor_gs232.h"
#include "sim/wire_trace.h"
#include "sim/yaesu.h"
#include "station/device_status.h"
#include "station/lifecycle.h"

namespace vexo::testing {
namespace {

using platform::TcpClientId;
using V = std::vector<std::string>;

// Where the radios start: nowhere near the satellites pushed below.
constexpr long long kMainStart = 144300000, kSubStart = 432500000;
constexpr int kHamlibUplink = server::kHamlibUplinkRigPort;

class GpredictSessions : public RadioFixture {
 protected:
  // `twoRadios`: an IC-910 for the downlink on COM1 and an IC-821 for the uplink on COM3;
  // otherwise the IC-910 serves both. A GS-232 on COM2, the format "Hamlib NET".
  station::Station& start(bool twoRadios = false) {
    radio(1, "IC-910", 1);
    put("Rig1", "Radio_AutoSelSats", "ALL");
    put("Rig1", "Radio_AutoSelModes", "ALL");
    put("Rig1", "Radio_AutoSelFreqs", "ALL");
    put("Rig1", "Radio_AutoSelDownlink", "1");
    put("Rig1", "Radio_AutoSelUplink", twoRadios ? "0" : "1");
    down = sim::IcomCivSim::Make("IC-910");
    sim_.serial.attach(1, busObserver ? sim::TraceDevice(down, busObserver) : down);
    up = down;
    if (twoRadios) {
      radio(2, "IC-821", 3);
      put("Rig2", "Radio_AutoSelSats", "ALL");
      put("Rig2", "Radio_AutoSelModes", "ALL");
      put("Rig2", "Radio_AutoSelFreqs", "ALL");
      put("Rig2", "Radio_AutoSelDownlink", "0");
      put("Rig2", "Radio_AutoSelUplink", "1");
      up = attach(3, "IC-821");
    }
    for (auto* r : {down.get(), up.get()}) {
      r->state.receivers[0].vfo[0].hz = kMainStart;
      r->state.receivers[1].vfo[0].hz = kSubStart;
    }
    rotor = hamlibNetWithGs232(2);
    station::Station& st = station();
    station::StartUp(st, station::CommandLine{});
    st.frmRadio.CheckLog.setValue(1);  // event lines are part of what is checked
    return st;
  }

  void TearDown() override {
    for (auto* r : {down.get(), up.get()})
      if (r)
        EXPECT_EQ(outOfBand(*r), V{}) << r->model() << " was sent frequencies outside its bands";
  }

  // An FT-817 in split for both directions on COM1 (no rotor), the format "Hamlib NET".
  std::shared_ptr<sim::Ft817Sim> startFt817() {
    radio(1, "FT-817", 1,
          {{"Radio_AutoSelSats", "ALL"},
           {"Radio_AutoSelModes", "ALL"},
           {"Radio_AutoSelFreqs", "ALL"},
           {"Radio_AutoSelDownlink", "1"},
           {"Radio_AutoSelUplink", "1"},
           {"Radio_Split", "1"}});
    auto rig = std::static_pointer_cast<sim::Ft817Sim>(attachDevice(1, "FT-817"));
    put("Config", "Dde_format", "Hamlib NET");
    station::StartUp(station(), station::CommandLine{});
    return rig;
  }

  // Frequency frames a radio received that lie outside its bands.
  static V outOfBand(sim::IcomCivSim& r) {
    V bad;
    const sim::CivModel* m = sim::FindCivModel(r.model());
    for (const std::string& f : r.frames()) {
      const std::string name = CivName(f);
      if (name.rfind("Freq ", 0) != 0) continue;
      const long long hz = std::stoll(name.substr(5));
      bool inside = false;
      for (const auto& b : m->bands) inside = inside || (hz >= b.lowHz && hz <= b.highHz);
      if (!inside) bad.push_back(name);
    }
    return bad;
  }

  std::string ask(TcpClientId client, const std::string& line) {
    sim_.tcp.send(client, line + "\n");
    V writes = sim_.tcp.takeWrites(client);
    return writes.empty() ? std::string() : writes[0];
  }

  // One cycle of Gpredict's Radio Control in duplex mode (its "%10.0f" frequencies), then the
  // rest of its second.
  void radioCycle(TcpClientId rig, long long downHz, long long upHz, double seconds = 1.0) {
    char f[32], i[32];
    std::snprintf(f, sizeof f, "F %10lld", downHz);
    std::snprintf(i, sizeof i, "I %10lld", upHz);
    EXPECT_EQ(ask(rig, f), "RPRT 0\n") << f;
    EXPECT_EQ(ask(rig, "f"), std::to_string(downHz) + "\n");
    EXPECT_EQ(ask(rig, i), "RPRT 0\n") << i;
    EXPECT_EQ(ask(rig, "i"), std::to_string(upHz) + "\n");
    sim_.loop.runFor(seconds);
  }

  long long downHz() { return down->state.receivers[0].vfo[0].hz; }  // IC-910: main receives
  long long upHz() {
    return up == down ? up->state.receivers[1].vfo[0].hz
                      : up->state.receivers[up->state.selected].active().hz;
  }

  core::FrmMain& w() { return station().frmMain; }

  std::shared_ptr<sim::IcomCivSim> down, up;
  std::shared_ptr<sim::Gs232Sim> rotor;
  sim::WireObserver busObserver;  // set before start(): sees every frame on the IC-910's bus
};

// The first engage on a freshly started station: whatever came first (a frequency of either
// direction, or the rotator's position), each radio ends on exactly what Gpredict pushed.
struct EngageCase {
  const char* name;
  bool twoRadios;
  bool rotatorFirst;
  bool uplinkFirst;
};

class FirstEngage : public GpredictSessions, public ::testing::WithParamInterface<EngageCase> {};

TEST_P(FirstEngage, TunesExactlyWhatWasPushed) {
  const EngageCase& c = GetParam();
  station::Station& st = start(c.twoRadios);
  TcpClientId rig = sim_.tcp.connect(4532);
  TcpClientId rot = sim_.tcp.connect(4533);
  if (c.rotatorFirst) {
    EXPECT_EQ(ask(rot, "P 180.00 20.00"), "RPRT 0\n");
    sim_.loop.runFor(1.0);
  }
  if (c.uplinkFirst) {
    EXPECT_EQ(ask(rig, "I  432141571"), "RPRT 0\n");
    EXPECT_EQ(ask(rig, "F  145951705"), "RPRT 0\n");
    sim_.loop.runFor(1.0);
  }
  for (int n = 0; n < 3; ++n) radioCycle(rig, 145951705 - 10 * n, 432141571 + 30 * n);
  EXPECT_EQ(downHz(), 145951705 - 20);
  EXPECT_EQ(upHz(), 432141571 + 60);
  EXPECT_EQ(st.radio.DownlinkOffset, 0);
  EXPECT_EQ(st.radio.UplinkOffset, 0);
  EXPECT_FALSE(st.radio.UplinkRefusal.active);
  EXPECT_FALSE(st.radio.DownlinkRefusal.active);
}

INSTANTIATE_TEST_SUITE_P(Orders, FirstEngage,
                         // One radio with F first, or the rotator first: FreshStationPush.
                         ::testing::Values(EngageCase{"OneRadioUpFirst", false, false, true},
                                           EngageCase{"TwoRadiosDownFirst", true, false, false},
                                           EngageCase{"TwoRadiosRotatorFirst", true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A tracking reading without a downlink frequency at first (a satellite change, then readings
// that carry no DN, then one that does): the radio goes to the new DN, not to its own
// frequency plus the DN.
TEST_F(GpredictSessions, AFirstTrackingFrequencyAfterActivationIsTakenAsItIs) {
  station::Station& st = start();
  st.frmMain.Satellite.setText("AO-07");  // tracked, no frequencies yet
  sim_.loop.runFor(3.0);
  EXPECT_EQ(downHz(), kMainStart);  // nothing to tune to: the radio is left alone
  EXPECT_EQ(upHz(), kSubStart);
  st.frmMain.DownlinkDDEFreq.setText(" 145.901");
  sim_.loop.runFor(2.0);
  EXPECT_EQ(downHz(), 145901000);
  st.frmMain.UplinkDDEFreq.setText(" 432.15");
  sim_.loop.runFor(2.0);
  EXPECT_EQ(upHz(), 432150000);
  EXPECT_EQ(st.radio.DownlinkOffset, 0);
  EXPECT_EQ(st.radio.UplinkOffset, 0);
}

// A dial turn before any tracking frequency is the operator's own tuning, not an offset to
// carry into the pass.
TEST_F(GpredictSessions, DialTurnsBeforeTrackingAreNoOffset) {
  station::Station& st = start();
  w().SliderDownlink.setValue(1);
  w().TrackRev.setValue(1);
  st.frmMain.Satellite.setText("AO-07");
  sim_.loop.runFor(2.0);
  down->state.receivers[0].vfo[0].hz += 5000;  // main dial, no tracking frequency yet
  down->state.receivers[1].vfo[0].hz -= 7000;  // and the sub's
  sim_.loop.runFor(3.0);
  TcpClientId rig = sim_.tcp.connect(4532);
  radioCycle(rig, 145950000, 432150000);
  radioCycle(rig, 145950000, 432150000);
  EXPECT_EQ(downHz(), 145950000);
  EXPECT_EQ(upHz(), 432150000);
}

// A frequency the radio cannot tune is refused to the client that pushed it and never sent;
// one event line says so, the status line shows it, and the other direction keeps working.
TEST_F(GpredictSessions, OutOfBandPushIsRefusedToTheClient) {
  station::Station& st = start();
  TcpClientId rig = sim_.tcp.connect(4532);
  radioCycle(rig, 145950000, 432150000);
  heard(*down);
  events();
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(ask(rig, "I  867440582"), "RPRT -1\n");
    EXPECT_EQ(ask(rig, "F  145950100"), "RPRT 0\n");
    sim_.loop.runFor(1.0);
  }
  EXPECT_EQ(ask(rig, "i"), "432150000\n");  // the refused value was not taken
  EXPECT_EQ(upHz(), 432150000);
  EXPECT_EQ(downHz(), 145950100);
  int lines = 0;
  for (const std::string& e : events()) lines += e.find("867.440582") != std::string::npos;
  EXPECT_EQ(lines, 3);  // one per refused line: the client is told each time
}

// A set the radio refuses (FA) is an answer: sent once, reported once, not repeated at every
// tick, and the radio is never taken for "not answering"; the other direction goes on.
TEST_F(GpredictSessions, RefusedSetIsReportedOnceAndNotRepeated) {
  station::Station& st = start(true);
  TcpClientId rig = sim_.tcp.connect(4532);
  radioCycle(rig, 145950000, 432150000);
  heard(*up);
  events();
  // The IC-821's other receiver is put on 70 cm by hand: main and sub never share a band, so
  // the radio refuses every uplink frequency (FA) while everything else works.
  auto& rx = up->state.receivers;
  const int other = rx[0].active().hz == 432150000 ? 1 : 0;
  const long long otherWas = rx[other].active().hz;
  rx[other].active().hz = 435000000;
  long long downlink = 145950000;
  for (int n = 0; n < 20; ++n) radioCycle(rig, downlink -= 5, 432150000 + 10 * n);
  // 20 s: the refused uplink is tried once, and again after 10 s (each try one frame).
  int sets = 0;
  for (const std::string& f : heard(*up)) sets += f.rfind("Freq ", 0) == 0;
  EXPECT_GE(sets, 2);
  EXPECT_LE(sets, 3);
  EXPECT_EQ(downHz(), downlink);  // the healthy radio followed every cycle
  EXPECT_FALSE(st.ports.unresponsive(st.UplinkChannel.Handle));
  EXPECT_TRUE(st.radio.UplinkRefusal.active);
  int refusals = 0, silent = 0;
  for (const std::string& e : events()) {
    refusals += e.find("IC-821 refused uplink") != std::string::npos;
    silent += e.find("not answering") != std::string::npos;
  }
  EXPECT_EQ(refusals, 1);
  EXPECT_EQ(silent, 0);
  EXPECT_EQ(station::ReadDeviceStatuses(st).uplink.problem.rfind("refused 432.15", 0), 0u)
      << station::ReadDeviceStatuses(st).uplink.problem;

  rx[other].active().hz = otherWas;
  radioCycle(rig, downlink, 432150500, 11.0);
  radioCycle(rig, downlink, 432150600);
  EXPECT_EQ(upHz(), 432150600);
  EXPECT_FALSE(st.radio.UplinkRefusal.active);
  EXPECT_EQ(station::ReadDeviceStatuses(st).uplink.problem, "");
}

// Each connection is answered its own values: a second client does not move the first
// one's transponder lock. Before it pushed anything, a client reads the tracking frequency.
TEST_F(GpredictSessions, EachConnectionReadsBackItsOwnFrequencies) {
  start();
  TcpClientId gpredict = sim_.tcp.connect(4532);
  TcpClientId logger = sim_.tcp.connect(4532);
  EXPECT_EQ(ask(gpredict, "F 145950000"), "RPRT 0\n");
  EXPECT_EQ(ask(logger, "f"), "145950000\n");  // nothing pushed yet: the tracking frequency
  EXPECT_EQ(ask(logger, "F 145960000"), "RPRT 0\n");
  EXPECT_EQ(ask(gpredict, "f"), "145950000\n");
  EXPECT_EQ(ask(logger, "f"), "145960000\n");
  EXPECT_EQ(ask(gpredict, "I 432150000"), "RPRT 0\n");
  EXPECT_EQ(ask(logger, "i"), "432150000\n");
}

// Gpredict's pass notes: LOS ends the pass as a tracking program's "no satellite" does (rotor
// to park, radios parked), and the next pass starts with its first pushed value.
TEST_F(GpredictSessions, LosEndsThePassAndTheNextPassStartsAfresh) {
  station::Station& st = start();
  TcpClientId rig = sim_.tcp.connect(4532);
  TcpClientId rot = sim_.tcp.connect(4533);
  ask(rot, "P 200.00 30.00");
  radioCycle(rig, 145950000, 432150000);
  EXPECT_EQ(ask(rig, "LOS"), "RPRT 0\n");
  EXPECT_EQ(w().Satellite.text(), "No DDE Link");
  EXPECT_EQ(st.DownlinkChannel.Handle, 0);
  EXPECT_EQ(rotor->commands().back(), "W180 000");  // parked
  EXPECT_TRUE(has(heard(*down), "Mem"));            // the radio parked on its memory

  // Disengaged until the next pass; then Gpredict quits and starts again with another satellite.
  sim_.loop.runFor(600);
  sim_.tcp.hangUp(rig);
  sim_.tcp.hangUp(rot);
  rig = sim_.tcp.connect(4532);
  rot = sim_.tcp.connect(4533);
  EXPECT_EQ(ask(rig, "AOS"), "RPRT 0\n");
  ask(rot, "P 10.00 0.00");
  for (int n = 0; n < 3; ++n) radioCycle(rig, 145966000 + 10 * n, 435140000 - 30 * n);
  EXPECT_EQ(w().Satellite.text(), "Tracked by Hamlib NET");
  EXPECT_EQ(downHz(), 145966020);
  EXPECT_EQ(upHz(), 435139940);
}

// A satellite switch in Gpredict while engaged: both frequencies jump by many MHz. The radio is
// arranged again, once, as at a satellite change: across bands (2 m down / 70 cm up to 70 cm
// down / 2 m up) that exchanges the IC-910's bands.
struct SwitchCase {
  const char* name;
  long long down, up;
};

class SatelliteSwitch : public GpredictSessions,
                        public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SatelliteSwitch, RearrangesTheRadioOnce) {
  const SwitchCase& c = GetParam();
  station::Station& st = start();
  TcpClientId rig = sim_.tcp.connect(4532);
  for (int n = 0; n < 2; ++n) radioCycle(rig, 145950000, 432150000);
  events();
  for (int n = 0; n < 3; ++n) radioCycle(rig, c.down + 10 * n, c.up - 10 * n);
  EXPECT_EQ(downHz(), c.down + 20);
  EXPECT_EQ(upHz(), c.up - 20);
  int arranged = 0;
  for (const std::string& e : events())
    arranged += e.find("radios arranged again") != std::string::npos;
  EXPECT_EQ(arranged, 1);
  EXPECT_FALSE(st.radio.DownlinkRefusal.active);
  EXPECT_FALSE(st.radio.UplinkRefusal.active);
}

INSTANTIATE_TEST_SUITE_P(Satellites, SatelliteSwitch,
                         ::testing::Values(SwitchCase{"SameBands", 145960000, 435140000},
                                           SwitchCase{"BandsExchanged", 436795000, 145850000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Gpredict's "1. Device" (receive only) and "2. Device" (transmit only): each sends its
// frequency with F, the transmit device to the uplink rig port. Each radio gets its own
// direction and each connection reads back its own value.
TEST_F(GpredictSessions, TwoDevicesOnTheRigAndUplinkRigPorts) {
  station::Station& st = start(true);
  EXPECT_EQ(st.frmDdelink.HamlibUplinkRigState.text(), "listening");
  TcpClientId rx = sim_.tcp.connect(4532);
  TcpClientId tx = sim_.tcp.connect(kHamlibUplink);
  for (int n = 0; n < 4; ++n) {
    const long long d = 145951705 - 12 * n, u = 432141571 + 36 * n;
    EXPECT_EQ(ask(rx, "F  " + std::to_string(d)), "RPRT 0\n");
    EXPECT_EQ(ask(rx, "f"), std::to_string(d) + "\n");
    EXPECT_EQ(ask(tx, "F  " + std::to_string(u)), "RPRT 0\n");
    EXPECT_EQ(ask(tx, "f"), std::to_string(u) + "\n");
    sim_.loop.runFor(1.0);
    EXPECT_EQ(downHz(), d);
    EXPECT_EQ(upHz(), u);
  }
  EXPECT_EQ(ask(tx, "M FM 0"), "RPRT 0\n");
  EXPECT_EQ(w().UplinkMode.text(), "FM");
  EXPECT_EQ(ask(tx, "t"), "0\n");
  EXPECT_EQ(st.frmDdelink.HamlibUplinkRigState.text(), "1 client");

  // The port is the operator's: saved, and off when the field is emptied.
  st.frmDdelink.HamlibUplinkRigPort.setText("");
  st.frmDdelink.Command1.click();
  EXPECT_EQ(get("Config", "Hamlib_uplink_rig_port"), "");
  EXPECT_FALSE(sim_.tcp.listening(kHamlibUplink));
  EXPECT_EQ(st.frmDdelink.HamlibUplinkRigState.text(), "off");
}

// Gpredict's simplex TRX reads `t` and sends the uplink with F while the radio transmits. The
// FT-817 reports its transmitter: `t` answers it, and an F while it transmits is the uplink.
TEST_F(GpredictSessions, HalfDuplexFollowsTheTransmitState) {
  auto rig = startFt817();
  station::Station& st = station();
  TcpClientId c = sim_.tcp.connect(4532);
  EXPECT_EQ(ask(c, "t"), "0\n");
  EXPECT_EQ(ask(c, "F  145850000"), "RPRT 0\n");
  sim_.loop.runFor(2.0);
  EXPECT_EQ(rig->vfo[0].hz, 145850000);

  // The operator keys the radio. Gpredict's next downlink step finds it transmitting: the
  // retune is held, and from then on `t` says so.
  rig->transmitting = true;
  EXPECT_EQ(ask(c, "t"), "0\n");
  EXPECT_EQ(ask(c, "F  145850010"), "RPRT 0\n");
  sim_.loop.runFor(1.0);
  EXPECT_EQ(ask(c, "t"), "1\n");
  EXPECT_EQ(ask(c, "F  435100000"), "RPRT 0\n");  // the uplink, sent while transmitting
  EXPECT_EQ(ask(c, "f"), "435100000\n");
  EXPECT_EQ(w().UplinkDDEFreq.text(), " 435.1");
  EXPECT_EQ(w().DownlinkDDEFreq.text(), " 145.85001");

  rig->transmitting = false;
  sim_.loop.runFor(3.0);
  EXPECT_EQ(ask(c, "t"), "0\n");
  EXPECT_EQ(rig->vfo[1].hz, 435100000);
  EXPECT_EQ(rig->vfo[0].hz, 145850010);
}

// Gpredict sends no satellite name and no mode. Frequencies inside the transponders of one
// satellite the station knows (its own table first, then Gpredict's transponder files) name
// it and set its modes; several satellites: none is taken, and the log says which.
TEST_F(GpredictSessions, PushedFrequenciesNameTheSatelliteAndItsModes) {
  put("Sat1", "SatName", "AO-7");
  put("Sat1", "SatDownlinkFreq", "145.95");
  put("Sat1", "SatUplinkFreq", "432.15");
  put("Sat1", "SatDownlinkMode", "USB");
  put("Sat1", "SatUplinkMode", "LSB");
  put("Sat1", "SatSatEnabled", "1");
  const std::string gp = sim_.files.configDir + "/Gpredict/";
  sim_.files.put(gp + "satdata/27607.sat",
                 "[Satellite]\nNAME=SAUDISAT 1C (SO-50)\nNICKNAME=SO-50\n");
  sim_.files.put(gp + "trsp/27607.trsp",
                 "[FM Voice]\nUP_LOW=145850000\nDOWN_LOW=436795000\nMODE=FM\n");
  sim_.files.put(gp + "satdata/99001.sat", "[Satellite]\nNAME=OTHER\n");
  sim_.files.put(gp + "trsp/99001.trsp", "[FM]\nUP_LOW=145850000\nDOWN_LOW=437800000\nMODE=FM\n");
  station::Station& st = start();
  TcpClientId rig = sim_.tcp.connect(4532);

  radioCycle(rig, 145951000, 432149000);
  EXPECT_EQ(w().Satellite.text(), "AO-7");
  EXPECT_EQ(w().DownlinkMode.text(), "USB");
  EXPECT_EQ(w().UplinkMode.text(), "LSB");
  EXPECT_EQ(downHz(), 145951000);
  EXPECT_EQ(upHz(), 432149000);

  events();
  EXPECT_EQ(ask(rig, "I  145850100"), "RPRT 0\n");  // SO-50's uplink alone: two satellites
  EXPECT_EQ(ask(rig, "F  436795900"), "RPRT 0\n");  // with the downlink: SO-50
  sim_.loop.runFor(1.0);
  EXPECT_EQ(w().Satellite.text(), "SO-50");
  EXPECT_EQ(w().DownlinkMode.text(), "FM");
  EXPECT_EQ(w().UplinkMode.text(), "FM");
  radioCycle(rig, 436795800, 145850100);
  EXPECT_EQ(downHz(), 436795800);
  EXPECT_EQ(upHz(), 145850100);
  const V lines = events();
  EXPECT_TRUE(
      has(lines, "Pushed frequencies match several satellites (SO-50, OTHER), none taken, "))
      << ::testing::PrintToString(lines);
  EXPECT_TRUE(has(lines, "Pushed frequencies are SO-50 FM Voice, "));

  // Frequencies nobody knows: tracking goes on unnamed.
  radioCycle(rig, 145900000, 435500000);
  EXPECT_EQ(w().Satellite.text(), "Tracked by Hamlib NET");
  EXPECT_EQ(st.identifiedSatellite, "");
}

// A CI-V bus carries one exchange at a time: a frame starts only after the previous one has
// its reply or its reply time-out, also while the radio is silent and probed, and also while it
// refuses what it is sent.
TEST_F(GpredictSessions, TheBusCarriesOneExchangeAtATime) {
  std::vector<sim::WireFrame> frames;
  busObserver = [&frames](const sim::WireFrame& f) {
    if (f.dir != '=') frames.push_back(f);
  };
  station::Station& st = start();
  TcpClientId rig = sim_.tcp.connect(4532);
  for (int n = 0; n < 3; ++n) radioCycle(rig, 145950000 - n, 432150000 + n);
  const double replyTimeout = st.ports.ReplyTimeout[st.DownlinkChannel.Handle];
  ASSERT_GT(replyTimeout, 0);
  down->faults.set(sim::DeviceFaults::Mode::Silent);  // switched off
  for (int n = 0; n < 30; ++n) radioCycle(rig, 145950000 - n, 432150000 + n);
  EXPECT_TRUE(st.ports.unresponsive(st.DownlinkChannel.Handle));
  down->faults.set(sim::DeviceFaults::Mode::Reject);  // on again, refusing everything
  for (int n = 0; n < 15; ++n) radioCycle(rig, 145950000 - n, 432150000 + n);

  int commands = 0;
  double freeAt = 0;  // when the previous exchange is over: its reply, or its time-out
  for (const sim::WireFrame& f : frames) {
    const double end = f.start + f.seconds;
    if (f.dir == '<') {
      freeAt = end;
      continue;
    }
    ++commands;
    EXPECT_GE(f.start, freeAt - 1e-6) << "frame " << commands << " at " << f.start << " s";
    freeAt = end + replyTimeout;
  }
  EXPECT_GT(commands, 20);
}

// The lines a real Gpredict sent for each of its radio types (tests/server/data/gpredict),
// replayed in order and at their pace: every command is answered without an error, and each
// direction's radio ends on the last value Gpredict pushed for it. A transmit-only device is
// pointed at the uplink rig port, as the README says.
struct TraceCase {
  const char* name;
  const char* file;
  bool uplinkPort;  // the trace's rig#1 goes to the uplink rig port
  bool ft817;       // an FT-817 in split for both directions; else the IC-910
};

class GpredictTrace : public GpredictSessions, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(GpredictTrace, ReplayTunesTheLastPushedValues) {
  const TraceCase& c = GetParam();
  std::shared_ptr<sim::Ft817Sim> ft817;
  if (c.ft817) {
    ft817 = startFt817();
  } else {
    start();
  }
  std::ifstream in(std::string(VEXO_SOURCE_DIR) + "/tests/server/data/gpredict/" + c.file);
  ASSERT_TRUE(in) << c.file;
  const TcpClientId client = sim_.tcp.connect(c.uplinkPort ? kHamlibUplink : 4532);
  std::optional<long long> lastF, lastI;
  double at = 0;
  int lines = 0;
  for (std::string line; std::getline(in, line);) {
    const std::size_t mark = line.find(" rig#1 > ");
    if (line.empty() || line[0] == '#' || mark == std::string::npos) continue;
    const double t = std::stod(line.substr(0, mark));
    if (t > at) sim_.loop.runFor(t - at);
    at = std::max(at, t);
    const std::string command = line.substr(mark + 9);
    const std::string reply = ask(client, command);
    EXPECT_EQ(reply.find("RPRT -"), std::string::npos) << command << " -> " << reply;
    ++lines;
    if (command[0] == 'F') lastF = std::stoll(command.substr(1));
    if (command[0] == 'I') lastI = std::stoll(command.substr(1));
  }
  sim_.loop.runFor(2.0);
  EXPECT_GT(lines, 10);
  ASSERT_TRUE(lastF || lastI);
  // F is the uplink on the uplink rig port; elsewhere the downlink (no radio here transmits).
  std::optional<long long> wantDown = c.uplinkPort ? std::nullopt : lastF;
  std::optional<long long> wantUp = c.uplinkPort ? lastF : lastI;
  if (c.ft817) {
    if (wantDown) EXPECT_LT(std::llabs(ft817->vfo[0].hz - *wantDown), 10);  // 10 Hz steps
    if (wantUp) EXPECT_LT(std::llabs(ft817->vfo[1].hz - *wantUp), 10);
  } else {
    if (wantDown) EXPECT_EQ(downHz(), *wantDown);
    if (wantUp) EXPECT_EQ(upHz(), *wantUp);
  }
}

INSTANTIATE_TEST_SUITE_P(
    RadioTypes, GpredictTrace,
    ::testing::Values(TraceCase{"DuplexTrx", "duplex-trx.txt", false, false},
                      TraceCase{"RxOnly", "rx-only.txt", false, false},
                      TraceCase{"TxOnlyOnTheUplinkPort", "tx-only.txt", true, false},
                      TraceCase{"SimplexTrx", "simplex-trx.txt", false, false},
                      TraceCase{"ToggleFt817", "toggle-ft817.txt", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexo::testing
