// Windows tracking programs under Wine reach the station through vexodde-bridge.exe: the
// test tracker (real Windows DDE, in a Wine prefix made for this run) serves a pass in each
// tracking format; the bridge relays it to the real vexodde program over its token-guarded
// TCP listener; the program drives a simulated IC-910 and GS-232 on pseudo-terminals held
// by this test, whose received bytes are checked. Then the push endpoints the same way, the
// tracker killed and started again. The program is started afresh for each format, so the
// bridge also lives through station restarts (each with a new token).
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
    setenv("WINEPREFIX", (dir_ / "prefix").c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);  // no Mono or Gecko prompts
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // One prefix for the whole run; with the null graphics driver DDE needs no display.
    ASSERT_EQ(Shell("wine wineboot -i >/dev/null 2>&1"), 0);
    ASSERT_EQ(Shell("wine reg add 'HKCU\\Software\\Wine\\Drivers' /v Graphics /d null /f "
                    ">/dev/null 2>&1"),
              0);
    // The driver is chosen when a Wine session starts: let this one end, so the programs
    // below start a new session with the null driver (else DDE fails between them).
    ASSERT_EQ(Shell("wineserver -w"), 0);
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
      Shell("wineserver -k >/dev/null 2>&1");
      fs::remove_all(dir_);
    }
  }

  std::unique_ptr<Child> wine(std::vector<std::string> args) {
    args.insert(args.begin(), kWine);
    auto child = std::make_unique<Child>(args);
    EXPECT_TRUE(child->started());
    return child;
  }

  void startTracker(const Format& f) {
    tracker_ = wine({kWinDir + "/vexodde-test-tracker.exe", "serve", f.service, f.topic,
                     (dir_ / "script.txt").string()});
    EXPECT_EQ(tracker_->readLine(30), std::string("serving ") + f.service + "|" + f.topic);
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
  bridge_ = wine({kWinDir + "/vexodde-bridge.exe", "--port", std::to_string(port_)});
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
      writeScript(f.moved);
      EXPECT_TRUE(rotorGot(f.movedRotor)) << "rotor heard: " << rotorBytes();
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
    writeScript(notify.moved);
    EXPECT_TRUE(rotorGot(notify.movedRotor)) << "rotor heard: " << rotorBytes();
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

}  // namespace
}  // namespace vexo::testing
