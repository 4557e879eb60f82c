// The Hamlib NET endpoints through the whole station on virtual time: the test plays the
// clients on the in-process TCP server, with a simulated IC-910 serving both directions and a
// GS-232 rotor, and checks replies byte for byte and the bytes on the simulated wire.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "core/text_helpers.h"
#include "radio/radio_fixture.h"
#include "server/hamlib_listener.h"
#include "sim/rotor_gs232.h"
#include "station/lifecycle.h"

namespace vexo::testing {
namespace {

using V = std::vector<std::string>;
using platform::TcpClientId;

class HamlibEndpoints : public RadioFixture {
 protected:
  // An IC-910 for both directions on COM1, a GS-232 on COM2, the format "Hamlib NET". The
  // radio is chosen for the frequencies `freqs` ("ALL": any, as for a new radio).
  station::Station& start(bool withRadio = true, const std::string& freqs = "144-148 430-440") {
    if (withRadio) {
      radio(1, "IC-910", 1);
      put("Rig1", "Radio_AutoSelSats", "ALL");
      put("Rig1", "Radio_AutoSelModes", "ALL");
      put("Rig1", "Radio_AutoSelFreqs", freqs);
      put("Rig1", "Radio_AutoSelDownlink", "1");
      put("Rig1", "Radio_AutoSelUplink", "1");
      rig = attach(1, "IC-910");
    }
    rotor = hamlibNetWithGs232(2);
    station::Station& st = station();
    station::StartUp(st, station::CommandLine{});
    return st;
  }

  // One command line from `client`; its reply, which must have come in one write.
  std::string ask(TcpClientId client, const std::string& line) {
    sim_.tcp.send(client, line + "\n");
    V writes = sim_.tcp.takeWrites(client);
    EXPECT_LE(writes.size(), 1u) << line;
    return writes.empty() ? std::string() : writes[0];
  }

  core::FrmMain& w() { return station().frmMain; }
  long long mainHz() { return rig->state.receivers[0].vfo[0].hz; }
  long long subHz() { return rig->state.receivers[1].vfo[0].hz; }

  std::shared_ptr<sim::IcomCivSim> rig;
  std::shared_ptr<sim::Gs232Sim> rotor;
};

TEST_F(HamlibEndpoints, RigRepliesToEachCommand) {
  start(false);
  TcpClientId c = sim_.tcp.connect(4532);
  ASSERT_NE(c, 0u);
  struct Case {
    const char* line;
    const char* reply;
  } cases[] = {
      {"\\chk_vfo", "0\n"},
      {"v", "VFOA\n"},
      {"V VFOB", "RPRT 0\n"},
      {"s", "0\nVFOB\n"},
      {"S 1 Sub", "RPRT 0\n"},
      {"s", "1\nVFOB\n"},
      {"S 0 -1077952576", "RPRT 0\n"},  // Gpredict's uninitialised number
      {"\\get_powerstat", "1\n"},
      {"t", "0\n"},
      {"\x8b", "0\n"},
      {"\\get_lock_mode", "0\n"},
      {"AOS", "RPRT 0\n"},
      {"LOS", "RPRT 0\n"},
      {"M USB 2400", "RPRT 0\n"},
      {"m", "USB\n2400\n"},
      {"X FM 15000", "RPRT 0\n"},
      {"x", "FM\n15000\n"},
      {"\\set_mode LSB 0", "RPRT 0\n"},  // width 0: the one set before stays
      {"\\get_mode", "LSB\n2400\n"},
      {"F 145900000.000000", "RPRT 0\n"},
      {"f", "145900000\n"},
      {"F  145888254", "RPRT 0\n"},  // Gpredict's %10.0f
      {"\\get_freq", "145888254\n"},
      {"\\set_split_freq 435795000", "RPRT 0\n"},
      {"i", "435795000\n"},
      {"", ""},
      // Errors: the connection stays up.
      {"F", "RPRT -1\n"},
      {"F abc", "RPRT -1\n"},
      {"F -5", "RPRT -1\n"},
      {"F nan", "RPRT -1\n"},
      {"F 1e300", "RPRT -1\n"},
      {"F 100000000001", "RPRT -1\n"},  // above 100 GHz: no radio takes it
      {"I 145999999999", "RPRT -1\n"},
      {"M U$B 2400", "RPRT -1\n"},
      {"S", "RPRT -1\n"},
      {"P 10 10", "RPRT -11\n"},  // a rotator command on the rig port
      {"\\set_level AF 0.5", "RPRT -11\n"},
      {"\xff\xfe\x01", "RPRT -11\n"},
      {"f", "145888254\n"},
  };
  for (const Case& k : cases) EXPECT_EQ(ask(c, k.line), k.reply) << "line: " << k.line;
  EXPECT_TRUE(sim_.tcp.open(c));
  EXPECT_EQ(w().DownlinkMode.text(), "LSB");
  EXPECT_EQ(w().UplinkMode.text(), "FM");

  std::string dump = ask(c, "\\dump_state");
  EXPECT_EQ(dump.rfind("1\n2\n", 0), 0u);
  EXPECT_EQ(dump.substr(dump.size() - 5), "done\n");
  EXPECT_LE(dump.size(), 127u);  // what Gpredict reads with one recv

  EXPECT_EQ(ask(c, "q"), "");
  EXPECT_FALSE(sim_.tcp.open(c));
}

TEST_F(HamlibEndpoints, RotatorRepliesAndDrivesTheRotor) {
  station::Station& st = start(false);
  TcpClientId c = sim_.tcp.connect(4533);
  EXPECT_EQ(ask(c, "\\dump_state"),
            "1\n2\nmin_az=-180.000000\nmax_az=360.000000\nmin_el=0.000000\nmax_el=90.000000\n"
            "south_zero=0\nrot_type=AzEl\ndone\n");
  st.frmRotor.Rotor450Deg.setValue(1);
  EXPECT_NE(ask(c, "\\dump_state").find("max_az=450.000000\n"), std::string::npos);
  st.frmRotor.Rotor450Deg.setValue(0);

  EXPECT_EQ(ask(c, "P 123.4 45.6"), "RPRT 0\n");
  EXPECT_EQ(w().Azimuth.text(), " 123.4");
  EXPECT_EQ(w().Elevation.text(), " 45.6");
  EXPECT_EQ(ask(c, "p"), "123.400000\n45.600000\n");
  EXPECT_EQ(w().Satellite.text(), "Tracked by Hamlib NET");  // the rotor port is open
  ASSERT_FALSE(rotor->commands().empty());
  EXPECT_EQ(rotor->commands().back(), "W123 046");

  struct Case {
    const char* line;
    const char* reply;
  } refused[] = {
      {"P 500 10", "RPRT -1\n"}, {"P 10 -5", "RPRT -1\n"}, {"P 10 95", "RPRT -1\n"},
      {"P 10", "RPRT -1\n"},     {"P x 10", "RPRT -1\n"},  {"F 145000000", "RPRT -11\n"},
      {"S", "RPRT 0\n"},
  };
  std::size_t sent = rotor->commands().size();
  for (const Case& k : refused) EXPECT_EQ(ask(c, k.line), k.reply) << k.line;
  EXPECT_EQ(rotor->commands().size(), sent);  // nothing refused reached the rotor
  EXPECT_EQ(w().Azimuth.text(), " 123.4");

  // "Auto update" clear: the fields take the angles, the rotor gets nothing.
  w().RotorAuto.setValue(0);
  EXPECT_EQ(ask(c, "P 90 10"), "RPRT 0\n");
  EXPECT_EQ(rotor->commands().size(), sent);
  EXPECT_EQ(ask(c, "p"), "90.000000\n10.000000\n");

  // Park: the park position, as the satellite change parks (which needs "Auto update").
  w().RotorAuto.setValue(1);
  EXPECT_EQ(ask(c, "K"), "RPRT 0\n");
  EXPECT_EQ(rotor->commands().back(), "W180 000");
  EXPECT_EQ(ask(c, "p"), "180.000000\n0.000000\n");
}

TEST_F(HamlibEndpoints, AbsurdFrequenciesAreRefusedWithAnEventLine) {
  station::Station& st = start(false);
  st.frmRadio.CheckLog.setValue(1);
  TcpClientId c = sim_.tcp.connect(4532);
  EXPECT_EQ(ask(c, "F 145900000"), "RPRT 0\n");
  EXPECT_EQ(ask(c, "F 145999999999"), "RPRT -1\n");
  EXPECT_EQ(ask(c, "I 200e9"), "RPRT -1\n");
  EXPECT_EQ(ask(c, "f"), "145900000\n");
  int refused = 0;
  for (const std::string& line : logLines())
    if (line.find("Frequency out of range from the Hamlib NET client, ignored: ") !=
        std::string::npos)
      ++refused;
  EXPECT_EQ(refused, 2);
}

TEST_F(HamlibEndpoints, PositionReplyHoldsAnyAngleTheFieldsHold) {
  start(false);
  TcpClientId c = sim_.tcp.connect(4533);
  // A tracking program can write any number into the angle fields; "p" answers whole lines.
  w().Azimuth.setText("1E300");
  w().Elevation.setText("-1E300");
  const std::string reply = ask(c, "p");
  ASSERT_EQ(std::count(reply.begin(), reply.end(), '\n'), 2) << reply;
  EXPECT_TRUE(reply.starts_with("1000000000000000052504760255204420248704468581108159154915854"))
      << reply;
  EXPECT_TRUE(reply.ends_with(".000000\n")) << reply;
  EXPECT_NE(reply.find("\n-1000000000000000052504760255204420248704468581108159154915854"),
            std::string::npos);
}

// Gpredict's own session, in its order, with replies checked byte for byte and the radio and
// rotor commands on the simulated wire.
TEST_F(HamlibEndpoints, GpredictSessionReplay) {
  station::Station& st = start();
  TcpClientId rot = sim_.tcp.connect(4533);
  TcpClientId rig = sim_.tcp.connect(4532);
  EXPECT_EQ(st.frmDdelink.HamlibRigState.text(), "1 client");

  EXPECT_EQ(ask(rot, "p"), "0.000000\n0.000000\n");
  EXPECT_EQ(ask(rot, "P 180.00 45.00"), "RPRT 0\n");
  EXPECT_EQ(rotor->commands().back(), "W180 045");
  EXPECT_EQ(ask(rig, "S 1 Sub"), "RPRT 0\n");
  heard(*this->rig);

  const double cycles[][2] = {{145888254, 435795000}, {145888150, 435795110}};
  for (auto [down, up] : cycles) {
    char f[32], i[32];
    std::snprintf(f, sizeof f, "F %10.0f", down);
    std::snprintf(i, sizeof i, "I %10.0f", up);
    EXPECT_EQ(ask(rig, f), "RPRT 0\n");
    EXPECT_EQ(ask(rig, "f"), std::to_string(static_cast<long long>(down)) + "\n");
    EXPECT_EQ(ask(rig, i), "RPRT 0\n");
    EXPECT_EQ(ask(rig, "i"), std::to_string(static_cast<long long>(up)) + "\n");
    sim_.loop.runFor(0);        // the tick that follows the answers, right after them
    EXPECT_EQ(mainHz(), down);  // each pushed value reached its radio at once
    EXPECT_EQ(subHz(), up);
    EXPECT_EQ(ask(rot, "p"), "180.000000\n45.000000\n");
  }
  V wire = heard(*this->rig);
  EXPECT_TRUE(has(wire, "Freq 145888150"));
  EXPECT_TRUE(has(wire, "Freq 435795110"));

  EXPECT_EQ(ask(rig, "S 0 Sub"), "RPRT 0\n");
  EXPECT_EQ(ask(rot, "S"), "RPRT 0\n");
  EXPECT_EQ(ask(rig, "q"), "");
  EXPECT_EQ(ask(rot, "q"), "");
  EXPECT_FALSE(sim_.tcp.open(rig));
  EXPECT_EQ(st.frmDdelink.HamlibRigState.text(), "listening");
  EXPECT_EQ(st.frmDdelink.HamlibRotState.text(), "listening");
}

// A turn of the master's dial while Gpredict's cycle runs moves the follower by the turn, once:
// the station follows the dial, and f / i keep answering what Gpredict pushed.
TEST_F(HamlibEndpoints, DialTurnMovesTheFollowerOnce) {
  station::Station& st = start();
  w().SliderDownlink.setValue(1);
  w().TrackRev.setValue(1);
  TcpClientId rig = sim_.tcp.connect(4532);
  // Gpredict's cycle on an inverting transponder: it pushes its frequencies and, when `f`
  // differs from what it set, moves its transponder lock by the difference (the uplink the
  // other way) for the next cycle.
  const long long down0 = 145900000, up0 = 435800000;
  long long lock = 0;
  auto cycle = [&] {
    const long long down = down0 + lock, up = up0 - lock;
    ask(rig, "F  " + std::to_string(down));
    long long f = std::stoll(ask(rig, "f"));
    ask(rig, "I  " + std::to_string(up));
    ask(rig, "i");
    lock += f - down;
    sim_.loop.runFor(1.0);  // the loop's own tick as well
  };
  for (int n = 0; n < 3; ++n) cycle();
  ASSERT_EQ(mainHz(), down0);
  ASSERT_EQ(subHz(), up0);

  this->rig->state.receivers[0].vfo[0].hz -= 1000;  // the operator turns the main dial
  for (int n = 0; n < 5; ++n) cycle();
  EXPECT_EQ(lock, 0);  // Gpredict saw no difference
  EXPECT_EQ(mainHz(), down0 - 1000);
  EXPECT_EQ(subHz(), up0 + 1000);  // reverse tracking, once
  EXPECT_EQ(st.radio.DownlinkOffset, -1000);
  EXPECT_EQ(st.radio.UplinkOffset, 1000);
}

// A fresh station whose radio sits elsewhere than the first values a client pushes: each
// direction must be tuned to the pushed value itself, whether the rotator was engaged first
// (`P` before any `F`) or not. The band guard names any frequency the radio is sent outside
// its bands: a box compared while still empty once sent the uplink as the pushed value plus
// the sub receiver's frequency (432141571 + 435299011 = 867440582 Hz), and with the rotator
// first the downlink as the pushed value plus the main receiver's (145900000 + 145799000 =
// 291699000 Hz).
class FreshStationPush : public HamlibEndpoints, public ::testing::WithParamInterface<bool> {};

TEST_P(FreshStationPush, FirstPushedValuesReachARadioThatSatElsewhere) {
  start(true, "ALL");  // a new radio: both directions are chosen at the first value
  w().SliderDownlink.setValue(1);
  rig->state.receivers[0].vfo[0].hz = rig->state.receivers[0].vfo[1].hz = 145799000;
  rig->state.receivers[1].vfo[0].hz = rig->state.receivers[1].vfo[1].hz = 435299011;
  TcpClientId rot = sim_.tcp.connect(4533), c = sim_.tcp.connect(4532);
  if (GetParam()) {
    EXPECT_EQ(ask(rot, "P 180.00 10.00"), "RPRT 0\n");
    sim_.loop.runFor(1.5);  // control-loop ticks before any frequency
  }
  EXPECT_EQ(ask(c, "F 145900000"), "RPRT 0\n");
  sim_.loop.runFor(1.5);  // ticks while the uplink has no frequency yet
  EXPECT_EQ(ask(c, "I 432141571"), "RPRT 0\n");
  sim_.loop.runFor(3.0);
  EXPECT_EQ(mainHz(), 145900000);
  EXPECT_EQ(subHz(), 432141571);
}

INSTANTIATE_TEST_SUITE_P(RotatorFirst, FreshStationPush, ::testing::Bool());

TEST_F(HamlibEndpoints, BadClientsEndOnlyThemselves) {
  station::Station& st = start();
  TcpClientId good = sim_.tcp.connect(4532);
  EXPECT_EQ(ask(good, "F 145900000"), "RPRT 0\n");

  TcpClientId longLine = sim_.tcp.connect(4532);
  sim_.tcp.send(longLine, std::string(600, 'F') + "\n");
  EXPECT_FALSE(sim_.tcp.open(longLine));

  TcpClientId noNewline = sim_.tcp.connect(4532);
  for (int n = 0; n < 5; ++n) sim_.tcp.send(noNewline, std::string(100, 'x'));
  EXPECT_TRUE(sim_.tcp.open(noNewline));  // up to the cap it is only waiting
  sim_.tcp.send(noNewline, std::string(100, 'x'));
  EXPECT_FALSE(sim_.tcp.open(noNewline));

  TcpClientId garbage = sim_.tcp.connect(4532);
  std::string binary;
  for (int b = 0; b < 256; ++b)
    if (b != '\n') binary.push_back(static_cast<char>(b));
  EXPECT_EQ(ask(garbage, binary), "RPRT -11\n");
  EXPECT_TRUE(sim_.tcp.open(garbage));

  std::vector<TcpClientId> many;
  for (int n = 0; n < 100; ++n) many.push_back(sim_.tcp.connect(4533));
  EXPECT_EQ(st.frmDdelink.HamlibRotState.text(), "100 clients");
  for (TcpClientId c : many) EXPECT_EQ(ask(c, "P 10 20"), "RPRT 0\n");
  for (TcpClientId c : many) sim_.tcp.hangUp(c);
  EXPECT_EQ(st.frmDdelink.HamlibRotState.text(), "listening");

  // Several lines in one packet, and a line split over two: each answered in turn.
  sim_.tcp.send(good, "f\ni\nF 1459");
  EXPECT_EQ(sim_.tcp.takeWrites(good), (V{"145900000\n", "0\n"}));
  sim_.tcp.send(good, "10000\r\nf\n");
  EXPECT_EQ(sim_.tcp.take(good), "RPRT 0\n145910000\n");
  sim_.loop.runFor(0);
  EXPECT_EQ(mainHz(), 145910000);  // the station kept tracking
  EXPECT_EQ(st.frmDdelink.HamlibRigState.text(), "2 clients");
}

TEST_F(HamlibEndpoints, ListenersFollowTheFormatAndCloseAtShutDown) {
  sim_.tcp.occupy(4533);
  put("Config", "Hamlib_rig_port", "4600");
  station::Station& st = start(false);
  tracking::FrmDdelink& d = st.frmDdelink;
  EXPECT_TRUE(sim_.tcp.listening(4600));
  EXPECT_EQ(sim_.tcp.address(4600), "127.0.0.1");
  EXPECT_EQ(d.HamlibRigPort.text(), "4600");
  EXPECT_EQ(d.HamlibRigState.text(), "listening");
  EXPECT_EQ(d.HamlibRotState.text(), "port taken");
  EXPECT_EQ(w().Satellite.text(), "No DDE Link");
  EXPECT_FALSE(w().DDEPollTimer.enabled());  // nothing to poll

  TcpClientId c = sim_.tcp.connect(4600);
  d.DDEFormat.setText("Orbitron");
  EXPECT_FALSE(sim_.tcp.listening(4600));
  EXPECT_FALSE(sim_.tcp.open(c));
  EXPECT_EQ(d.HamlibRigState.text(), "off");

  // Back, with other fields, and saved.
  d.DDEFormat.setText("Hamlib NET");
  d.HamlibRotPort.setText("4601");
  d.HamlibAddress.setText("0.0.0.0");
  d.HamlibRigPort.setText("70000");
  d.Command1.click();
  EXPECT_EQ(get("Config", "Hamlib_rot_port"), "4601");
  EXPECT_EQ(get("Config", "Hamlib_address"), "0.0.0.0");
  EXPECT_EQ(get("Config", "Dde_format"), "Hamlib NET");
  EXPECT_EQ(sim_.tcp.address(4601), "0.0.0.0");
  EXPECT_EQ(d.HamlibRigState.text(), "not a port number");
  EXPECT_EQ(d.HamlibRotState.text(), "listening");

  c = sim_.tcp.connect(4601);
  station::ShutDown(st);
  EXPECT_FALSE(sim_.tcp.open(c));
  EXPECT_FALSE(sim_.tcp.listening(4601));
}

}  // namespace
}  // namespace vexo::testing
