// Windows tracking programs under Wine reach the station through vexodde-bridge.exe: the
// test tracker (real Windows DDE, in a Wine prefix made for this run) serves a pass in each
// tracking format; the bridge relays it to the real vexodde program over its token-guarded
// TCP listener; the program drives a simulated IC-910 and GS-232 on pseudo-terminals held
// by this test, whose received bytes are checked. Then the push endpoints the same way, the
// tracker killed and started again. The program is started afresh for each format, so the
// bridge also lives through station restarts (each with a new token). Further cases: notify
// mode with a tracker that ends (killed, closed cleanly) and one that announces changes for
// all items at once, a tracker that hangs, and a 32-bit tracker beside the 64-bit bridge.
// Latencies (a change on the tracker to its bytes on the rotor wire) are printed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/dde_socket_dir.h"
#include "platform/posix/ini_settings_backend.h"
#include "sim/device_sim.h"
#include "sim/pty_device.h"
#include "tracking/process_support.h"

namespace vexo::testing {
namespace {

namespace fs = std::filesystem;

const std::string kWinDir = VEXO_WIN_DIR;
const std::string kProgram = std::string(VEXO_BUILD_DIR) + "/vexodde";
const char kWine[] = "/usr/bin/wine";

// 145.9 MHz and 145.95 MHz as a CI-V frequency field (BCD, least significant byte first).
const std::string k1459 = std::string("\x00\x00\x90\x45\x01", 5);
const std::string k14595 = std::string("\x00\x00\x95\x45\x01", 5);

// Runs a command with the test's environment (the Wine prefix); its exit status.
int Shell(const std::string& command) {
  int rc = std::system(command.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

bool Eventually(const std::function<bool()>& pred, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return pred();
}

struct Format {
  const char* name;
  const char* service;
  const char* topic;
  const char* item;
  const char* period;
  // Script lines "ITEM<TAB>VALUE" for the first reading, and a second one or "".
  std::string script, moved;
  std::string rotor, movedRotor;  // GS-232 commands the readings give
  std::string radio;              // a CI-V frequency field, "" when the format sends none
};

std::string Tagged(const char* item, const char* az) {
  return std::string(item) + "\tSNAO-07 AZ" + az + " EL10.0 UP432100000 UMUSB DN145900000 DMUSB\n";
}

class WineBridge : public ::testing::Test {
 protected:
  // One prefix for the whole run (some 20 s to make), removed after the last test.
  static void TearDownTestSuite() {
    if (prefix_.empty()) return;
    Shell("wineserver -k >/dev/null 2>&1");
    fs::remove_all(prefix_);
    prefix_.clear();
  }

  void SetUp() override {
    if (kWinDir.empty()) GTEST_SKIP() << "MinGW-w64 not installed: vexodde-bridge.exe not built";
    if (access(kWine, X_OK) != 0) GTEST_SKIP() << "wine not installed (scripts/setup.sh)";
    if (access(kProgram.c_str(), X_OK) != 0) GTEST_SKIP() << "vexodde not built (Qt 6 missing)";
    char tmpl[] = "/tmp/vexodde-wine-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directories(dir_ / "run");
    fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);  // no Mono or Gecko prompts
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (prefix_.empty()) {
      char ptmpl[] = "/tmp/vexodde-wineprefix-XXXXXX";
      ASSERT_NE(mkdtemp(ptmpl), nullptr);
      prefix_ = ptmpl;
      setenv("WINEPREFIX", prefix_.c_str(), 1);
      // With the null graphics driver DDE needs no display.
      ASSERT_EQ(Shell("wine wineboot -i >/dev/null 2>&1"), 0);
      ASSERT_EQ(Shell("wine reg add 'HKCU\\Software\\Wine\\Drivers' /v Graphics /d null /f "
                      ">/dev/null 2>&1"),
                0);
      // The driver is chosen when a Wine session starts: let this one end, so the programs
      // below start a new session with the null driver (else DDE fails between them).
      ASSERT_EQ(Shell("wineserver -w"), 0);
    }
    setenv("WINEPREFIX", prefix_.c_str(), 1);
    int error = 0;
    radio_ = sim::PtyDevice::start(sim::MakeDevice("IC-910"), 0, error);
    rotor_ = sim::PtyDevice::start(sim::MakeDevice("GS-232"), 0, error);
    ASSERT_TRUE(radio_ && rotor_) << error;
    int probe = posix::ddesock::ListenLoopback(0, port_);
    ASSERT_GE(probe, 0);
    close(probe);
  }

  void TearDown() override {
    station_.reset();
    tracker_.reset();
    bridge_.reset();
    if (!dir_.empty()) {
      Shell("wineserver -k >/dev/null 2>&1");  // the next test starts a fresh Wine session
      fs::remove_all(dir_);
    }
  }

  std::unique_ptr<Child> wine(std::vector<std::string> args) {
    args.insert(args.begin(), kWine);
    auto child = std::make_unique<Child>(args);
    EXPECT_TRUE(child->started());
    return child;
  }

  void startTracker(const Format& f, const std::string& exe = "vexodde-test-tracker.exe",
                    std::vector<std::string> options = {}) {
    std::vector<std::string> args{kWinDir + "/" + exe, "serve", f.service, f.topic,
                                  (dir_ / "script.txt").string()};
    args.insert(args.end(), options.begin(), options.end());
    tracker_ = wine(args);
    EXPECT_EQ(tracker_->readLine(30), std::string("serving ") + f.service + "|" + f.topic);
  }
  void startBridge(const std::string& exe = "vexodde-bridge.exe") {
    bridge_ = wine({kWinDir + "/" + exe, "--port", std::to_string(port_)});
  }

  void writeScript(const std::string& text) {
    std::ofstream((dir_ / "script.tmp").string(), std::ios::binary) << text;
    fs::rename(dir_ / "script.tmp", dir_ / "script.txt");
  }

  // The program with this link, the radio on COM1 and the rotor on COM2.
  void startStation(const Format& f) {
    fs::path config = dir_ / "settings.ini";
    fs::remove(config);
    posix::IniSettingsBackend ini(config.string());
    const char* app = "Vexo_DDE_Client";
    const std::pair<std::string, std::string> keys[] = {
        {"Dde_format", f.name},     {"Dde_source", f.service},
        {"Dde_topic", f.topic},     {"Dde_item", f.item},
        {"Dde_period", f.period},   {"Dde_tcp_port", std::to_string(port_)},
        {"Decimal_Separator", "."}, {"Rotor_Auto", "1"},
        {"Rotor_mode", "GS-232"},   {"Rotor_com", "COM2"},
        {"Rotor_baud", "9600"},     {"Rotor_step", "1"},
        {"Rotor_flip", "0"},        {"Rotor_TimeOutDelay", "0.1"},
    };
    ini.beginBatch();
    for (const auto& [k, v] : keys) ini.write(app, "Config", k, v);
    ini.write(app, "Ports", "COM1", radio_->path());
    ini.write(app, "Ports", "COM2", rotor_->path());
    const std::pair<const char*, const char*> rig[] = {
        {"Radio_enable", "1"},        {"Radio_model", "IC-910"},     {"Radio_port", "COM1"},
        {"Radio_baud", "9600"},       {"Radio_address", "60"},       {"Radio_bidir", "1"},
        {"Radio_delay", "1000"},      {"Radio_Control_delay", "20"}, {"Radio_Reply_Timeout", "300"},
        {"Radio_Split", "0"},         {"Radio_AutoSelUplink", "1"},  {"Radio_AutoSelDownlink", "1"},
        {"Radio_AutoSelSats", "ALL"}, {"Radio_AutoSelModes", "ALL"}, {"Radio_AutoSelFreqs", "ALL"},
    };
    for (const auto& [k, v] : rig) ini.write(app, "Rig1", k, v);
    // Nova sends no frequencies: the satellite table has them.
    const std::pair<const char*, const char*> sat[] = {
        {"SatName", "AO-07"},     {"SatUplinkFreq", "432.1"}, {"SatDownlinkFreq", "145.9"},
        {"SatUplinkMode", "USB"}, {"SatDownlinkMOde", "USB"}, {"SatSatEnabled", "1"},
        {"SatDirTrack", "0"},     {"SatRevTrack", "1"},
    };
    for (const auto& [k, v] : sat) ini.write(app, "Sat1", k, v);
    ini.endBatch();
    clearWires();
    station_ =
        std::make_unique<Child>(std::vector<std::string>{kProgram, "--config", config.string()});
    ASSERT_TRUE(station_->started());
  }

  void clearWires() {
    radio_->withDevice([](sim::SimDevice& d) { d.clearReceived(); });
    rotor_->withDevice([](sim::SimDevice& d) { d.clearReceived(); });
  }
  bool rotorGot(const std::string& bytes, double seconds = 20) {
    return Eventually(
        [&] {
          return rotor_->withDevice(
              [&](sim::SimDevice& d) { return d.received().find(bytes) != std::string::npos; });
        },
        seconds);
  }
  bool radioGot(const std::string& bytes, double seconds = 20) {
    return Eventually(
        [&] {
          return radio_->withDevice(
              [&](sim::SimDevice& d) { return d.received().find(bytes) != std::string::npos; });
        },
        seconds);
  }
  // A field of the station's VexoDDE topic, as vexodde-dde reads it.
  static std::string field(const char* name) {
    std::string cmd =
        std::string(VEXO_BUILD_DIR) + "/vexodde-dde request vexodde VexoDDE " + name + " 2>&1";
    std::string said;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[256];
      while (std::fgets(buf, sizeof buf, p)) said += buf;
      pclose(p);
    }
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
    return said;
  }
  // Seconds until `pred` holds (checked every 10 ms), or -1 after `limit`.
  static double secondsUntil(const std::function<bool()>& pred, double limit) {
    auto start = std::chrono::steady_clock::now();
    auto end = start + std::chrono::duration<double>(limit);
    while (std::chrono::steady_clock::now() < end) {
      if (pred())
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  bool rotorHas(const std::string& bytes) {
    return rotor_->withDevice(
        [&](sim::SimDevice& d) { return d.received().find(bytes) != std::string::npos; });
  }
  // Writes `script` and measures until the rotor got `bytes`: the latency of one reading.
  double latency(const std::string& script, const std::string& bytes, const char* what) {
    clearWires();
    writeScript(script);
    double s = secondsUntil([&] { return rotorHas(bytes); }, 20);
    std::printf("latency (tracker change to rotor bytes), %s: %.2f s\n", what, s);
    RecordProperty(std::string("latency ") + what, std::to_string(s));
    return s;
  }

  // What the rotor heard and what the station shows, for failure messages.
  std::string rotorBytes() {
    std::string said = rotor_->withDevice([](sim::SimDevice& d) { return d.received(); });
    for (const char* field : {"Satellite", "Azimuth", "DDELabel"}) {
      std::string cmd =
          std::string(VEXO_BUILD_DIR) + "/vexodde-dde request vexodde VexoDDE " + field + " 2>&1";
      said += std::string("\n") + field + ": ";
      if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) said += buf;
        pclose(p);
      }
    }
    return said;
  }

  static inline fs::path prefix_;
  fs::path dir_;
  int port_ = 0;
  std::unique_ptr<sim::PtyDevice> radio_, rotor_;
  std::unique_ptr<Child> tracker_, bridge_, station_;
};

TEST_F(WineBridge, EveryFormatAndThePushEndpointsReachTheSimulatedStation) {
  const Format formats[] = {
      {"Orbitron", "Orbitron", "Tracking", "TrackingData", "1", Tagged("TrackingData", "100.0"),
       Tagged("TrackingData", "120.0"), "W100 010\r", "W120 010\r", k1459},
      {"Vexo", "GSC", "Tracking", "Tracking", "1", Tagged("Tracking", "100.0"), "", "W100 010\r",
       "", k1459},
      {"SatPC32", "SatPC32", "SatPcDdeConv", "SatPcDdeItem", "1", Tagged("SatPcDdeItem", "100.0"),
       "", "W100 010\r", "", k1459},
      {"Satscape", "Satscape", "Tracking", "Tracking", "1", Tagged("Tracking", "100.0"),
       Tagged("Tracking", "120.0"), "W100 010\r", "W120 010\r", k1459},
      {"WXtrack", "WXtrack", "Tracking", "Tracking", "1", Tagged("Tracking", "100.0"), "",
       "W100 010\r", "", k1459},
      {"Station", "Station", "Tracking", "General", "1", "General\t100.0|10.0\n", "", "W100 010\r",
       "", ""},
      {"Winorbit", "WinOrbit", "TrackingInfo", "SatelliteName", "1",
       "SatelliteName\tAO-07\nFreqMHz\t145.9\nDopplerHertz\t0\nUplinkMHz\t432.1\n"
       "DownlinkMHz\t145.9\nModeInfo\tUSB\nAzimuthDegrees\t100\nElevationDegrees\t10\n",
       "", "W100 010\r", "", k1459},
      {"Nova", "NFW32", "NFW_DATA", "NFW_SERVER", "1",
       "NFW_SERVER\tAO-07 AZ:100.0 EL: 10.0 AH:Y RR:0\n", "", "W100 010\r", "", k1459},
  };

  writeScript(formats[0].script);
  startBridge();
  for (const Format& f : formats) {
    SCOPED_TRACE(f.name);
    writeScript(f.script);
    startTracker(f);
    startStation(f);
    EXPECT_TRUE(rotorGot(f.rotor)) << "rotor heard: " << rotorBytes();
    if (!f.radio.empty()) {
      EXPECT_TRUE(radioGot(f.radio));
    }
    if (!f.moved.empty()) {  // the program's next reading moves the rotor
      EXPECT_GE(latency(f.moved, f.movedRotor, (std::string("poll 1 s, ") + f.name).c_str()), 0)
          << "rotor heard: " << rotorBytes();
    }
    if (std::string(f.name) == "Nova") {
      // Without "AH:" the program asks Nova to start sending, by poking its item.
      writeScript("NFW_SERVER\tAO-07 AZ:100.0 EL: 10.0\n");
      EXPECT_EQ(tracker_->readLine(10), "poke NFW_SERVER: TUNE ON");
    }
    if (std::string(f.name) == "Vexo") {
      // The tracking program killed: the station loses the link; started again, it comes back.
      tracker_.reset();
      writeScript(Tagged("Tracking", "130.0"));
      startTracker(f);
      EXPECT_TRUE(rotorGot("W130 010\r")) << "rotor heard: " << rotorBytes();
    }
    station_.reset();
    tracker_.reset();
  }

  // Notify mode (interval 0): the bridge can only offer the program's service once the station
  // runs, so the station finds it a few seconds later; from then on each new reading of the
  // program arrives as advise data and moves the rotor.
  {
    Format notify = formats[0];
    notify.period = "0";
    SCOPED_TRACE("Orbitron, notify mode");
    writeScript(notify.script);
    startTracker(notify);
    startStation(notify);
    EXPECT_TRUE(rotorGot(notify.rotor, 40)) << "rotor heard: " << rotorBytes();
    EXPECT_GE(latency(notify.moved, notify.movedRotor, "notify, Orbitron"), 0)
        << "rotor heard: " << rotorBytes();
    station_.reset();
    tracker_.reset();
  }

  // A program that pushes commands: SatPC32's rotor and CAT executes on vexodde|Form1, and
  // the station's fields read back on vexodde|VexoDDE, all through the bridge's DDE server.
  Format push{"SatPC32", "SatPC32", "SatPcDdeConv", "SatPcDdeItem", "0", "", "", "", "", ""};
  startStation(push);  // no SatPC32 tracker runs: its commands alone drive the station
  auto exec = [&](std::vector<std::string> commands) {
    std::vector<std::string> args{kWinDir + "/vexodde-test-tracker.exe", "execute", "vexodde",
                                  "Form1"};
    args.insert(args.end(), commands.begin(), commands.end());
    auto client = wine(args);
    return client->wait(30);
  };
  // The station may still be starting: the first execute is retried until it is taken.
  // The frequencies come first, so the radio is chosen for them.
  EXPECT_TRUE(Eventually([&] { return exec({"SF145950 432050"}) == 0; }, 30));
  EXPECT_EQ(exec({"ClientOn", "123.4 45.6"}), 0);
  EXPECT_TRUE(rotorGot("W123 046\r")) << "rotor heard: " << rotorBytes();
  EXPECT_TRUE(radioGot(k14595));
  auto request =
      wine({kWinDir + "/vexodde-test-tracker.exe", "request", "vexodde", "VexoDDE", "Azimuth"});
  EXPECT_EQ(request->readLine(30), " 123.4");
  // An advise link on a field: each change comes back as advise data.
  auto advise = wine(
      {kWinDir + "/vexodde-test-tracker.exe", "advise", "vexodde", "VexoDDE", "Azimuth", "20"});
  EXPECT_EQ(advise->readLine(30), "advising");
  EXPECT_EQ(exec({"125.5 45.6"}), 0);
  EXPECT_EQ(advise->readLine(15), "data Azimuth:  125.5");
}

// Orbitron with its readings at azimuth `az`.
Format Orbitron(const char* period) {
  return {"Orbitron",
          "Orbitron",
          "Tracking",
          "TrackingData",
          period,
          Tagged("TrackingData", "100.0"),
          Tagged("TrackingData", "120.0"),
          "W100 010\r",
          "W120 010\r",
          k1459};
}

// Notify mode has no poll to find a lost tracker: the bridge watches the tracker and ends the
// relayed conversation, the station shows "No DDE Link" (and parks) and looks for the tracker
// every 5 s. Wine tells the bridge nothing in either case.
TEST_F(WineBridge, NotifyModeNoticesATrackerThatEndsAndFindsItAgain) {
  const Format f = Orbitron("0");
  writeScript(f.script);
  startBridge();
  startTracker(f);
  startStation(f);
  ASSERT_TRUE(rotorGot(f.rotor, 40)) << "rotor heard: " << rotorBytes();
  struct Ending {
    const char* name;
    bool clean;
    const char* az;
  };
  for (const Ending& e :
       {Ending{"killed", false, "130.0"}, Ending{"closed cleanly", true, "140.0"}}) {
    SCOPED_TRACE(e.name);
    ASSERT_NE(field("Satellite"), "No DDE Link");
    if (e.clean) {
      writeScript("!exit\n");
      EXPECT_EQ(tracker_->readLine(10), "exit");
      EXPECT_EQ(tracker_->wait(10), 0);
    }
    tracker_.reset();  // a kill (SIGTERM ends a Wine program at once), or reaps the clean exit
    double lost = secondsUntil([] { return field("Satellite") == "No DDE Link"; }, 10);
    std::printf("tracker %s: \"No DDE Link\" after %.2f s\n", e.name, lost);
    EXPECT_GE(lost, 0) << "the station did not notice";
    EXPECT_LE(lost, 3.0);
    writeScript(Tagged("TrackingData", e.az));
    clearWires();
    double starting = secondsUntil([&] { return startTracker(f), true; }, 60);
    std::printf("tracker started again in %.2f s\n", starting);
    std::string rotor = std::string("W") + std::string(e.az).substr(0, 3) + " 010\r";
    double found = secondsUntil([&] { return rotorHas(rotor); }, 15);
    std::printf("tracker %s and started again: reading on the rotor after %.2f s\n", e.name, found);
    EXPECT_GE(found, 0) << "rotor heard: " << rotorBytes();
    EXPECT_LE(found, 6.0);
  }
}

// A tracker that stops answering: one that serves no message at all (busy or stuck: the
// station's INITIATE times out) and one too slow in its DDE handler, which takes each new
// conversation but answers no request within the bridge's time-out (1.8 s against 1.5 s).
// Either way the station shows "No DDE Link"; the tracker's first answer brings the reading
// back.
TEST_F(WineBridge, PollModeShowsAHangingTrackerAsLost) {
  const Format f = Orbitron("1");
  writeScript(f.script);
  startBridge();
  startTracker(f);
  startStation(f);
  ASSERT_TRUE(rotorGot(f.rotor, 40)) << "rotor heard: " << rotorBytes();
  struct Hang {
    const char* name;
    std::string start, end;
    const char* az;
  };
  const Hang hangs[] = {
      {"serving no message", "!hang\t15\n", "", "130.0"},
      {"too slow in its DDE handler", "!slow\t1.8\n", "!slow\t0\n", "140.0"},
  };
  for (const Hang& h : hangs) {
    SCOPED_TRACE(h.name);
    ASSERT_TRUE(Eventually([] { return field("Satellite") == "AO-07"; }, 10));
    writeScript(f.script + h.start);
    double lost = secondsUntil([] { return field("Satellite") == "No DDE Link"; }, 20);
    std::printf("tracker %s: \"No DDE Link\" after %.2f s\n", h.name, lost);
    EXPECT_GE(lost, 0) << "the station kept showing the satellite: " << rotorBytes();
    // Read when the tracker serves again.
    writeScript(Tagged("TrackingData", h.az) + h.end);
    std::string rotor = std::string("W") + std::string(h.az).substr(0, 3) + " 010\r";
    EXPECT_TRUE(rotorGot(rotor, 30)) << "rotor heard: " << rotorBytes();
  }
}

// A tracker that tells changes with one DdePostAdvise for all items (a NULL item), which
// Wine delivers to no advise link: the bridge's once-a-second check carries the change.
TEST_F(WineBridge, NotifyModeFollowsATrackerThatPostsForAllItems) {
  const Format f = Orbitron("0");
  writeScript(f.script);
  startBridge();
  startTracker(f, "vexodde-test-tracker.exe", {"--post-all"});
  startStation(f);
  ASSERT_TRUE(rotorGot(f.rotor, 40)) << "rotor heard: " << rotorBytes();
  EXPECT_GE(latency(f.moved, f.movedRotor, "notify, changes posted for all items"), 0)
      << "rotor heard: " << rotorBytes();
  EXPECT_GE(latency(f.script, f.rotor, "notify, changes posted for all items, again"), 0);
}

// Most Windows tracking programs are 32-bit. In one 64-bit prefix, each pairing of a 32-bit
// program with the other's build: the 32-bit tracker beside the 64-bit bridge (the usual
// set-up) and beside the 32-bit bridge, and the 32-bit bridge beside the 64-bit tracker, in
// poll and notify mode. Needs Wine's 32-bit half (wine32, i386 packages), which only
// machines that run i386 programs can have. Without the 32-bit builds it skips before making
// a prefix.
class WineBridge32 : public WineBridge {
 protected:
  void SetUp() override {
    for (const char* exe : {"vexodde-test-tracker-32.exe", "vexodde-bridge-32.exe"})
      if (access((kWinDir + "/" + exe).c_str(), R_OK) != 0)
        GTEST_SKIP() << "no 32-bit test tracker and bridge: i686-w64-mingw32-g++ "
                        "(g++-mingw-w64-i686) is not installed; scripts/setup.sh --wine32 "
                        "installs it where the machine runs i386 programs";
    WineBridge::SetUp();
  }
};

TEST_F(WineBridge32, TrackersAndBridgesOfEitherBuildTalk) {
  // Without wine32 the 64-bit loader cannot start a 32-bit program (usage: exit status 2).
  auto probe = wine({kWinDir + "/vexodde-test-tracker-32.exe"});
  int rc = probe->wait(60);
  if (rc != 2)
    GTEST_SKIP() << "this Wine runs no 32-bit programs (the 32-bit test tracker's usage gave "
                    "exit status "
                 << rc
                 << ", not 2): wine32:i386 is not installed (scripts/setup.sh --wine32 installs "
                    "it where the kernel runs i386 programs and Wine keeps working with it)";
  struct Pairing {
    const char* name;
    const char* tracker;
    const char* bridge;
  };
  const Pairing pairings[] = {
      {"32-bit tracker, 64-bit bridge", "vexodde-test-tracker-32.exe", "vexodde-bridge.exe"},
      {"32-bit tracker, 32-bit bridge", "vexodde-test-tracker-32.exe", "vexodde-bridge-32.exe"},
      {"64-bit tracker, 32-bit bridge", "vexodde-test-tracker.exe", "vexodde-bridge-32.exe"},
  };
  for (const Pairing& p : pairings) {
    for (const char* period : {"1", "0"}) {
      const Format f = Orbitron(period);
      const std::string what =
          std::string(p.name) + (std::string(period) == "0" ? ", notify" : ", poll 1 s");
      SCOPED_TRACE(what);
      writeScript(f.script);
      startBridge(p.bridge);
      startTracker(f, p.tracker);
      startStation(f);
      EXPECT_TRUE(rotorGot(f.rotor, 40)) << "rotor heard: " << rotorBytes();
      EXPECT_GE(latency(f.moved, f.movedRotor, what.c_str()), 0);
      station_.reset();
      tracker_.reset();
      bridge_.reset();
    }
  }
}

}  // namespace
}  // namespace vexo::testing
