// The rotor and CAT endpoints and the published main-window fields, driven through the
// in-process transport as a tracking program would.
#include <gtest/gtest.h>

#include "server/dde_servers.h"
#include "support/station_fixture.h"

namespace vexo::testing {
namespace {

class ServerTest : public StationFixture {
 protected:
  // withSatelliteChange: keep the radio engine's satellite change handler.
  station::Station& serving(const std::string& format, bool withSatelliteChange = false) {
    station::Station& st = station();
    if (!withSatelliteChange) st.state.satelliteChanged = nullptr;
    st.frmDdelink.DDEFormat.onChange = nullptr;
    st.frmDdelink.DDEFormat.setText(format);
    server::StartServers(st);
    int error = 0;
    client_ = sim_.dde.connect("VEXODDE", "form1", error);  // names match without case
    EXPECT_NE(client_, nullptr) << error;
    return st;
  }
  void execute(const std::string& command) {
    ASSERT_EQ(client_->execute(command), platform::kDdeOk);
    sim_.loop.drainPosted();
  }
  core::FrmMain& main() { return station().frmMain; }
  std::string rotorLabel() { return station().servers.frmRotddesvr.Label1.text(); }
  std::string catLabel() { return station().servers.frmCatddesvr.Label1.text(); }

  std::unique_ptr<platform::DdeConversation> client_;
};

TEST_F(ServerTest, RotorCommands) {
  serving("SatPC32");
  main().RotorAuto.setValue(0);
  execute("ClientOn");
  EXPECT_EQ(main().Satellite.text(), "Tracked by SatPC32");
  execute("90 0");
  EXPECT_EQ(main().Azimuth.text(), " 90");
  EXPECT_EQ(main().Elevation.text(), " 0");
  EXPECT_EQ(rotorLabel(), "90 0");
  execute("123.4 45.6");
  EXPECT_EQ(main().Azimuth.text(), " 123.4");
  EXPECT_EQ(main().Elevation.text(), " 45.6");
  execute("200");  // no second value: the elevation stays
  EXPECT_EQ(main().Azimuth.text(), " 200");
  EXPECT_EQ(main().Elevation.text(), " 45.6");
  execute("7abc x");  // garbage numbers read as 0
  EXPECT_EQ(main().Azimuth.text(), " 7");
  EXPECT_EQ(main().Elevation.text(), " 0");
  execute("Close");
  EXPECT_EQ(main().Satellite.text(), "No DDE Link");
  EXPECT_EQ(rotorLabel(), "Close");
  EXPECT_EQ(catLabel(), "Close");
}

TEST_F(ServerTest, CatCommands) {
  serving("SatPC32");
  main().Satellite.setText("No DDE Link");
  execute("SMUSB LSB");
  EXPECT_EQ(main().DownlinkMode.text(), "USB");
  EXPECT_EQ(main().UplinkMode.text(), "LSB");
  EXPECT_EQ(catLabel(), "SMUSB LSB");
  EXPECT_EQ(rotorLabel(), "");  // not a rotor command
  EXPECT_EQ(main().Satellite.text(), "No DDE Link");

  execute("SF145900 435800");
  EXPECT_EQ(main().DownlinkDDEFreq.text(), " 145.9");
  EXPECT_EQ(main().UplinkDDEFreq.text(), " 435.8");
  EXPECT_EQ(main().Satellite.text(), "Tracked by SatPC32");

  main().Satellite.setText("NO SATELLITE");
  execute("SF145910.5 435790");
  EXPECT_EQ(main().DownlinkDDEFreq.text(), " 145.9105");
  EXPECT_EQ(main().Satellite.text(), "NO SATELLITE");

  // Both in one command: each takes its second value after the first blank.
  execute("SMFM SF145800 FM");
  EXPECT_EQ(main().DownlinkMode.text(), "FM");
  EXPECT_EQ(main().UplinkMode.text(), "SF145800");
  EXPECT_EQ(main().DownlinkDDEFreq.text(), " 145.8");
  EXPECT_EQ(main().UplinkDDEFreq.text(), "");  // 0 is no frequency, shown as none

  execute("SF146000");  // no second value: the uplink stays
  EXPECT_EQ(main().DownlinkDDEFreq.text(), " 146");
  EXPECT_EQ(main().UplinkDDEFreq.text(), "");
}

// Frequencies from outside are checked where they enter: a negative, or one above 100 GHz,
// never reaches the fields or the radios (a TrakBox radio would otherwise be sent the
// negation of the smallest 64-bit integer).
TEST_F(ServerTest, CatFrequenciesOutOfRangeAreRefusedWithAnEventLine) {
  serving("SatPC32");
  station().frmRadio.CheckLog.setValue(1);
  execute("SF145900 435800");
  for (const char* command :
       {"SF-99999999999999999 435100", "SF145900 -1", "SF145900 100000001", "SF1e300 435100"}) {
    execute(command);
    EXPECT_EQ(main().DownlinkDDEFreq.text(), " 145.9") << command;
    EXPECT_EQ(main().UplinkDDEFreq.text(), " 435.8") << command;
    EXPECT_EQ(catLabel(), command);
  }
  int refused = 0;
  for (const std::string& line : logLines())
    if (line.find("Frequency out of range from the CAT link, ignored") != std::string::npos)
      ++refused;
  EXPECT_EQ(refused, 4);
  execute("SF100000000 0");  // 100 GHz and 0 (no frequency) are still taken
  EXPECT_EQ(main().DownlinkDDEFreq.text(), " 100000");
  EXPECT_EQ(main().UplinkDDEFreq.text(), "");
}

TEST_F(ServerTest, OtherFormatsIgnoreEveryCommand) {
  serving("Nova");
  main().Satellite.setText("AO-10");
  main().RotorAuto.setValue(0);
  for (const char* command : {"Close", "ClientOn", "90 10", "SMUSB LSB", "SF145900 435800"}) {
    execute(command);
    EXPECT_EQ(main().Satellite.text(), "AO-10") << command;
  }
  EXPECT_EQ(main().Azimuth.text(), "");
  EXPECT_EQ(main().DownlinkMode.text(), "");
  EXPECT_EQ(main().DownlinkDDEFreq.text(), "");
  EXPECT_EQ(rotorLabel(), "");
  EXPECT_EQ(catLabel(), "");
}

TEST_F(ServerTest, MainWindowFieldsArePublished) {
  station::Station& st = serving("Vexo");
  main().Azimuth.setText(" 12");
  int error = 0;
  auto fields = sim_.dde.connect("vexodde", "VexoDDE", error);
  ASSERT_NE(fields, nullptr);
  std::string text;
  ASSERT_EQ(fields->request("Azimuth", text), platform::kDdeOk);
  EXPECT_EQ(text, " 12");
  std::vector<std::string> seen;
  ASSERT_EQ(fields->advise("Satellite", [&](const std::string& t) { seen.push_back(t); }),
            platform::kDdeOk);
  main().Satellite.setText("AO-7");
  sim_.loop.drainPosted();
  EXPECT_EQ(seen, (std::vector<std::string>{"AO-7"}));
  EXPECT_NE(fields->execute("Close"), platform::kDdeOk);  // no commands on this topic

  server::StopOffering(st);
  EXPECT_FALSE(fields->alive());
  EXPECT_EQ(sim_.dde.connect("vexodde", "Form1", error), nullptr);
  main().Satellite.setText("AO-8");  // nothing published any more, nothing breaks
}

TEST_F(ServerTest, CloseEndsASinglePassFromInsideTheEndpoint) {
  station::Station& st = serving("SatPC32", true);
  st.SinglePassState = 2;
  execute("ClientOn");  // a satellite is being tracked
  ASSERT_EQ(st.SinglePassState, 1);
  execute("Close");
  EXPECT_TRUE(st.ended());
  EXPECT_EQ(st.servers.service, nullptr);  // shut-down withdrew the endpoints
  int error = 0;
  EXPECT_EQ(sim_.dde.connect("vexodde", "Form1", error), nullptr);
}

TEST_F(ServerTest, SecondStationCannotTakeTheName) {
  serving("SatPC32");
  sim::SimServices other;
  // The same transport, as a second running copy would see it.
  platform::Services services{other.clock,    other.loop, other.settings, other.serial,
                              other.parallel, sim_.dde,   other.desktop};
  station::Station second(services, dir_);
  server::StartServers(second);
  EXPECT_EQ(second.servers.service, nullptr);
  execute("ClientOn");  // the first station still serves
  EXPECT_EQ(main().Satellite.text(), "Tracked by SatPC32");
}

}  // namespace
}  // namespace vexo::testing
