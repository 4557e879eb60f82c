// The tracking link and the endpoints across processes: vexodde-dde plays the tracking
// program (or the commanding client) over the real socket transport; the station runs on
// the real clock with its loop driven by the test thread.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <filesystem>
#include <memory>

#include "platform/posix/dde_socket.h"
#include "platform/posix/system_clock.h"
#include "process_support.h"
#include "server/dde_servers.h"
#include "sim/memory_settings.h"
#include "sim/null_devices.h"
#include "sim/recording_desktop.h"
#include "station/station.h"
#include "tracking/tracking_formats.h"
#include "tracking/tracking_link.h"

namespace vexo::testing {
namespace {

const std::string kTool = std::string(VEXO_BUILD_DIR) + "/vexodde-dde";

class LinkProcessTest : public ::testing::Test {
 protected:
  LinkProcessTest() {
    char tmpl[] = "/tmp/vexodde-link-XXXXXX";
    dir_ = mkdtemp(tmpl);
    const char* old = getenv("XDG_RUNTIME_DIR");
    if (old) oldRuntime_ = old;
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);  // private link directory, children inherit it
    dde_ = std::make_unique<posix::SocketDdeTransport>(loop_);
    services_ = std::make_unique<platform::Services>(
        platform::Services{clock_, loop_, settings_, serial_, parallel_, *dde_, desktop_});
  }
  ~LinkProcessTest() override {
    station_.reset();
    dde_.reset();
    if (oldRuntime_.empty())
      unsetenv("XDG_RUNTIME_DIR");
    else
      setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }

  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kTool)) << kTool << " is built with the tests";
  }

  station::Station& start(const std::string& format, const std::string& period) {
    settings_.write(core::kAppName, "Config", "Dde_format", format);
    settings_.write(core::kAppName, "Config", "Dde_period", period);
    if (const auto* f = tracking::FindTrackingFormat(format)) {
      settings_.write(core::kAppName, "Config", "Dde_source", std::string(f->service));
      settings_.write(core::kAppName, "Config", "Dde_topic", std::string(f->topic));
      settings_.write(core::kAppName, "Config", "Dde_item", std::string(f->item));
    }
    station_ = std::make_unique<station::Station>(*services_, dir_);
    station_->state.satelliteChanged = nullptr;  // the radio engine is not under test
    station_->frmMain.RotorAuto.setValue(1);
    tracking::FrmDdelink_Load(*station_);
    tracking::StartUpLink(*station_);
    return *station_;
  }

  std::unique_ptr<Child> serve(const std::string& service, const std::string& topic,
                               const std::string& item) {
    auto child =
        std::make_unique<Child>(std::vector<std::string>{kTool, "serve", service, topic, item});
    EXPECT_TRUE(child->started());
    EXPECT_EQ(child->readLine(5.0), "serving " + service + "|" + topic);
    return child;
  }

  bool until(const std::function<bool()>& pred, double seconds = 5.0) {
    return loop_.runUntil(pred, seconds);
  }
  std::function<bool()> satelliteIs(const std::string& text) {
    return [this, text] { return station_->frmMain.Satellite.text() == text; };
  }

  std::string dir_, oldRuntime_;
  posix::SystemClock clock_;
  SteppedLoop loop_{clock_};
  sim::MemorySettings settings_;
  sim::NoSerialPorts serial_;
  sim::NoParallelPort parallel_;
  sim::RecordingDesktop desktop_;
  std::unique_ptr<posix::SocketDdeTransport> dde_;
  std::unique_ptr<platform::Services> services_;
  std::unique_ptr<station::Station> station_;
};

TEST_F(LinkProcessTest, ManualLinkSurvivesTheProgramRestarting) {
  auto program = serve("GSC", "Tracking", "Tracking");
  station::Station& st = start("Vexo", "0.2");
  program->writeLine("SNAO-10 AZ10 EL20 UP435795000");
  ASSERT_TRUE(until(satelliteIs("AO-10")));
  EXPECT_EQ(st.frmMain.UplinkDDEFreq.text(), " 435.795");

  program->stop();
  ASSERT_TRUE(until(satelliteIs("No DDE Link")));

  program = serve("GSC", "Tracking", "Tracking");
  program->writeLine("SNFO-29 AZ200");
  ASSERT_TRUE(until(satelliteIs("FO-29")));
  EXPECT_EQ(st.frmMain.Azimuth.text(), "200");
}

TEST_F(LinkProcessTest, NotifyLinkFollowsEachChange) {
  auto program = serve("NFW32", "NFW_DATA", "NFW_SERVER");
  station::Station& st = start("Nova", "0");
  EXPECT_EQ(st.link.mode, tracking::LinkMode::Notify);
  // Start-up asks the program to start sending.
  EXPECT_EQ(program->readLine(5.0), "poke NFW_SERVER: TUNE ON");
  program->writeLine("AO-10 AZ:10 EL: 20 AH:YES RR:0");
  ASSERT_TRUE(until(satelliteIs("AO-10")));
  EXPECT_EQ(st.frmMain.Azimuth.text(), "10");
  program->writeLine("AO-10 AZ:11 EL: 21 AH:YES RR:0");
  EXPECT_TRUE(until([&] { return st.frmMain.Azimuth.text() == "11"; }));
  program->writeLine("AO-10 AZ:12 EL: -1 AH:NO");
  EXPECT_TRUE(until(satelliteIs("NO SATELLITE")));
}

TEST_F(LinkProcessTest, EndpointsServeOtherProgramsAndShrugOffGarbage) {
  station::Station& st = start("SatPC32", "3");
  st.frmMain.RotorAuto.setValue(0);
  server::StartServers(st);
  ASSERT_NE(st.servers.service, nullptr);

  Child clientOn({kTool, "execute", "vexodde", "Form1", "ClientOn"});
  EXPECT_EQ(clientOn.wait(5.0), 0);
  ASSERT_TRUE(until(satelliteIs("Tracked by SatPC32")));

  // A peer that sends a nonsense frame and leaves: only its own conversation ends.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = dde_->directory() + "/vexodde";
  path.copy(addr.sun_path, sizeof addr.sun_path - 1);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const char raw[] = "\xff\xff\xff\xff garbage \x00\x01\x02";
  std::string garbage(raw, sizeof raw - 1);
  ASSERT_GT(write(fd, garbage.data(), garbage.size()), 0);
  close(fd);

  Child angles({kTool, "execute", "vexodde", "Form1", "123.4 45.6"});
  EXPECT_EQ(angles.wait(5.0), 0);
  ASSERT_TRUE(until([&] { return st.frmMain.Elevation.text() == " 45.6"; }));

  Child request({kTool, "request", "vexodde", "VexoDDE", "Azimuth"});
  EXPECT_EQ(request.readLine(5.0), " 123.4");
  EXPECT_EQ(request.wait(5.0), 0);

  server::StopOffering(st);
  Child refused({kTool, "execute", "vexodde", "Form1", "Close"});
  EXPECT_NE(refused.wait(5.0), 0);
}

}  // namespace
}  // namespace vexo::testing
