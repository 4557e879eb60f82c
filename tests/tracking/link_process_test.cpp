// The tracking link and the endpoints across processes: vexodde-dde plays the tracking
// program (or the commanding client) over the real socket transport; the station runs on
// the real clock with its loop driven by the test thread.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <filesystem>
#include <memory>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/posix/dde_socket.h"
#include "platform/posix/dde_socket_dir.h"
#include "platform/posix/dde_wire.h"
#include "platform/posix/fibers.h"
#include "platform/posix/posix_event_loop.h"
#include "platform/posix/system_clock.h"
#include "process_support.h"
#include "server/dde_servers.h"
#include "sim/memory_settings.h"
#include "sim/null_devices.h"
#include "sim/recording_desktop.h"
#include "station/lifecycle.h"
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

// The tracking link as the program runs it: its own loop watching descriptors, and polls on
// the link's timeline.
class LinkOnTheProgramsLoop : public ::testing::Test {
 protected:
  LinkOnTheProgramsLoop() {
    char tmpl[] = "/tmp/vexodde-link-XXXXXX";
    dir_ = mkdtemp(tmpl);
    if (const char* old = getenv("XDG_RUNTIME_DIR")) oldRuntime_ = old;
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    posix::SocketDdeTransport::Options o;
    o.requestTimeout = 1.0;
    dde_ = std::make_unique<posix::SocketDdeTransport>(
        loop, [this](const std::string& l) { linkLog.push_back(l); }, o);
  }
  ~LinkOnTheProgramsLoop() override {
    station_.reset();
    dde_.reset();
    if (oldRuntime_.empty())
      unsetenv("XDG_RUNTIME_DIR");
    else
      setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }
  station::Station& start(const std::string& format, const std::string& period) {
    const auto* f = tracking::FindTrackingFormat(format);
    EXPECT_TRUE(f);
    for (auto [key, value] : {std::pair<std::string, std::string>{"Dde_format", format},
                              {"Dde_source", std::string(f->service)},
                              {"Dde_topic", std::string(f->topic)},
                              {"Dde_item", std::string(f->item)},
                              {"Dde_period", period}})
      settings_.write(core::kAppName, "Config", key, value);
    platform::Services services{clock, loop, settings_, serial_, parallel_, *dde_, desktop_};
    services.fibers = &fibers_;
    station_ = std::make_unique<station::Station>(services, dir_);
    station_->state.satelliteChanged = nullptr;  // the radio engine is not under test
    tracking::FrmDdelink_Load(*station_);
    tracking::StartUpLink(*station_);
    return *station_;
  }
  // Runs the loop until `done` holds (looked at every 10 ms) or `seconds` have passed. Once:
  // the loop does not run again after it quits.
  void runUntil(const std::function<bool()>& done, double seconds) {
    std::function<void()> watch = [&] {
      if (done()) return loop.quit();
      loop.callAt(clock.now() + 0.01, watch);
    };
    loop.callAt(clock.now(), watch);
    loop.callAt(clock.now() + seconds, [&] { loop.quit(); });
    loop.run();
  }

  posix::SystemClock clock;
  posix::PosixEventLoop loop{clock};
  std::vector<std::string> linkLog;

 private:
  std::string dir_, oldRuntime_;
  posix::UcontextFibers fibers_;
  sim::MemorySettings settings_;
  sim::NoSerialPorts serial_;
  sim::NoParallelPort parallel_;
  sim::RecordingDesktop desktop_;
  std::unique_ptr<posix::SocketDdeTransport> dde_;
  std::unique_ptr<station::Station> station_;
};

// A tracking program that takes the conversation and then never answers: each poll waits out
// the request time-out. The poll waits on the link's timeline: the engine serves its other
// events meanwhile, and shut-down ends the poll at once.
TEST_F(LinkOnTheProgramsLoop, ASilentTrackingProgramHoldsNeitherTheEngineNorTheExit) {
  // The silent program: acknowledges each conversation, then reads and answers nothing.
  const std::string linkDir = posix::ddesock::DefaultDirectory();
  ASSERT_EQ(posix::ddesock::CheckDirectory(linkDir, true), "");
  const int listener = posix::ddesock::ListenUnix(posix::ddesock::SocketPath(linkDir, "Orbitron"));
  ASSERT_GE(listener, 0);
  std::atomic<bool> stop = false;
  std::thread silent([&] {
    std::vector<int> fds;
    while (!stop) {
      pollfd p{listener, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        const int fd = accept(listener, nullptr, nullptr);
        char buf[512];
        pollfd q{fd, POLLIN, 0};
        poll(&q, 1, 2000);
        (void)!read(fd, buf, sizeof buf);  // the initiate
        const std::string ack = posix::wire::Encode(posix::wire::Verb::Ack);
        (void)!write(fd, ack.data(), ack.size());
        fds.push_back(fd);
      }
      for (int fd : fds) {
        char buf[512];
        while (recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
      }
    }
    for (int fd : fds) close(fd);
  });

  station::Station& st = start("Orbitron", "0.5");
  // The first poll starts at 0.5 s and waits for its answer until 1.5 s.
  const double t0 = clock.now();
  bool servedDuringAPoll = false;
  loop.callAt(t0 + 0.8, [&] { servedDuringAPoll = st.link.polling; });
  loop.callAt(t0 + 1.0, [&] { station::ShutDown(st); });
  runUntil([&] { return st.ended(); }, 5);
  EXPECT_TRUE(servedDuringAPoll);
  EXPECT_TRUE(st.ended());
  // The poll was ended by shut-down, not by the time-out.
  for (const std::string& l : linkLog) EXPECT_EQ(l.find("no answer"), std::string::npos) << l;
  stop = true;
  silent.join();
  close(listener);
}

// In notify mode start-up takes a first reading and then asks Nova to start sending: the
// request must not be cut short by the poke, nor the poke lost.
TEST_F(LinkOnTheProgramsLoop, NovaIsAskedToStartSendingAfterTheFirstReading) {
  Child program({kTool, "serve", "NFW32", "NFW_DATA", "NFW_SERVER"});
  ASSERT_TRUE(program.started());
  ASSERT_EQ(program.readLine(5.0), "serving NFW32|NFW_DATA");
  station::Station& st = start("Nova", "0");
  EXPECT_EQ(st.link.mode, tracking::LinkMode::Notify);
  // Then the conversation lives on: Nova's next change comes through it.
  loop.callAt(clock.now() + 0.3, [&] { program.writeLine("AO-10 AZ:10 EL: 20 AH:YES RR:0"); });
  runUntil([&] { return st.frmMain.Satellite.text() == "AO-10"; }, 5);
  EXPECT_EQ(program.readLine(5.0), "poke NFW_SERVER: TUNE ON");
  EXPECT_EQ(st.frmMain.Satellite.text(), "AO-10");
  for (const std::string& l : linkLog) EXPECT_EQ(l.find("no answer"), std::string::npos) << l;
}

}  // namespace
}  // namespace vexo::testing
