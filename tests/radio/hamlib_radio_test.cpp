// The Hamlib family through the real library: Hamlib's IC-910 model driving our IC-910
// simulator on a pseudo-terminal, and Hamlib's network model reaching a rigctld started here
// in front of vexodde-sim. A whole station on the real platform, in real time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/text_helpers.h"
#include "drivers/hamlib_rig.h"
#include "platform/posix/fibers.h"
#include "platform/posix/lane_threads.h"
#include "platform/posix/port_map.h"
#include "platform/posix/posix_event_loop.h"
#include "platform/posix/system_clock.h"
#include "radio/control_loop.h"
#include "radio/frequency_update.h"
#include "radio/frm_radio.h"
#include "sim/icom_civ.h"
#include "sim/memory_settings.h"
#include "sim/null_devices.h"
#include "sim/parallel_recorder.h"
#include "sim/pty_device.h"
#include "sim/recording_desktop.h"
#include "station/lifecycle.h"
#include "station/station.h"
#include "support/band_guard.h"
#include "support/hamlib_daemon.h"
#include "support/sim_process.h"

namespace vexo::testing {
namespace {

constexpr int kIc910 = 3044;  // Hamlib's IC-910
constexpr int kIc746 = 3023;  // Hamlib's IC-746

class HamlibRadioTest : public ::testing::Test {
 protected:
  HamlibRadioTest() {
    char tmpl[] = "/tmp/vexodde-hamlib-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  ~HamlibRadioTest() override {
    station_.reset();
    std::filesystem::remove_all(dir_);
  }
  // The band guard: the library sent the simulated radio nothing outside its bands.
  void TearDown() override {
    if (!pty_) return;
    auto outOfBand = pty_->withDevice([](sim::SimDevice& d) { return d.outOfBand(); });
    ExpectInBand(rig_->model() + " on " + pty_->path(), outOfBand);
  }

  // Our simulator of an Icom model on a pseudo-terminal in this process, mapped to COM1.
  void startRadio(const std::string& model) {
    rig_ = sim::IcomCivSim::Make(model);
    int error = 0;
    pty_ = sim::PtyDevice::start(rig_, 9600, error);
    ASSERT_NE(nullptr, pty_) << error;
    port("COM1", pty_->path());
  }
  template <typename Fn>
  auto onRadio(Fn&& fn) {
    return pty_->withDevice([&](sim::SimDevice&) { return fn(rig_->state); });
  }

  void port(const std::string& com, const std::string& target) {
    settings_.write("Vexo_DDE_Client", "Ports", com, target);
  }
  // Radio 1: "Hamlib", model number `model` on `where`.
  void profile(const std::string& model, const std::string& where,
               std::map<std::string, std::string> extra = {}) {
    std::map<std::string, std::string> keys = {
        {"Radio_enable", "1"},          {"Radio_model", "Hamlib"}, {"Radio_hamlib_model", model},
        {"Radio_port", where},          {"Radio_baud", "9600"},    {"Radio_bidir", "1"},
        {"Radio_Reply_Timeout", "300"}, {"Radio_delay", "1000"}};
    for (auto& [k, v] : extra) keys[k] = v;
    for (auto& [k, v] : keys) settings_.write("Vexo_DDE_Client", "Rig1", k, v);
  }

  station::Station& station() {
    if (!station_) {
      platform::Services services{clock_, loop_, settings_, serial_, parallel_, dde_, desktop_};
      if (programsWay_) {  // device work on timelines, the library's calls beside the engine
        services.fibers = &fibers_;
        services.blocking = &blocking_;
      }
      station_ = std::make_unique<station::Station>(services, dir_);
      station_->frmRadio.CheckLog.setValue(1);
    }
    return *station_;
  }
  core::FrmMain& w() { return station().frmMain; }

  // Tracking values as the poll cycle writes them (MHz texts).
  void track(double downHz, double upHz, const std::string& downMode = "USB",
             const std::string& upMode = "LSB") {
    w().DownlinkDDEFreq.setText(core::NumberText(downHz / 1e6));
    w().UplinkDDEFreq.setText(core::NumberText(upHz / 1e6));
    w().DownlinkMode.setText(downMode);
    w().UplinkMode.setText(upMode);
  }

  // The downlink's radio frequency box, as the control loop sets it before an update.
  void retune(double hz) { w().DownlinkFreq.setText(core::NumberText(hz / 1e6)); }

  // Event lines since the last call, without the time of day.
  std::vector<std::string> events() {
    std::ifstream in(dir_ + "/Radio_Log.txt", std::ios::binary);
    std::vector<std::string> all;
    for (std::string l; std::getline(in, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      if (l.size() >= 8 && l[l.size() - 3] == ':' && l[l.size() - 6] == ':') l.resize(l.size() - 8);
      all.push_back(l);
    }
    std::vector<std::string> out(all.begin() + static_cast<long>(std::min(seen_, all.size())),
                                 all.end());
    seen_ = all.size();
    return out;
  }
  static bool has(const std::vector<std::string>& v, const std::string& prefix) {
    for (const auto& l : v)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
  // Dismisses the operator message so the next tick runs.
  void dismissMessage() {
    station().frmMessage.MessageTimer.setEnabled(false);
    station().frmMessage.hide();
  }

  posix::SystemClock clock_;
  posix::PosixEventLoop loop_{clock_};
  bool programsWay_ = false;
  posix::UcontextFibers fibers_;
  posix::LaneThreads blocking_;
  sim::MemorySettings settings_;
  posix::PortMapSerialProvider serial_{settings_, clock_};
  sim::ParallelRecorder parallel_;
  sim::NoDde dde_;
  sim::RecordingDesktop desktop_;
  std::shared_ptr<sim::IcomCivSim> rig_;
  std::unique_ptr<sim::PtyDevice> pty_;
  std::string dir_;
  std::unique_ptr<station::Station> station_;
  std::size_t seen_ = 0;
};

TEST_F(HamlibRadioTest, Ic910DownlinkThroughAPass) {
  startRadio("IC-910");
  profile(std::to_string(kIc910), "COM1");
  station::Station& st = station();
  track(145950000, 435100000);

  // Activation: the rig opens, the tracking frequency and the mode are set.
  w().DownlinkIndex.setText("1");
  EXPECT_EQ(drivers::kHamlibFirstHandle, st.DownlinkChannel.Handle);
  EXPECT_TRUE(drivers::HamlibRigIsOpen(st.DownlinkChannel.Handle));
  EXPECT_FALSE(st.frmMessage.visible()) << st.frmMessage.Label1.text();
  EXPECT_TRUE(has(events(), "Hamlib model 3044 at " + pty_->path() + " on stream 4, "));
  auto mainVfo = [this] {
    return onRadio([](sim::CivState& s) { return s.receivers[0].active(); });
  };
  EXPECT_EQ(145950000, mainVfo().hz);
  EXPECT_EQ(0x01, mainVfo().mode);  // USB

  // Doppler updates through the control loop.
  w().SliderDownlink.setValue(1);
  for (int i = 1; i <= 3; ++i) {
    track(145950000 - 40 * i, 435100000);
    radio::RunControlLoopTick(st);
  }
  EXPECT_EQ(145950000 - 120, mainVfo().hz);

  // Read-back: the operator turns the dial 1 kHz down; the loop keeps that offset.
  onRadio([](sim::CivState& s) { return s.receivers[0].active().hz -= 1000; });
  EXPECT_EQ(145950000 - 120 - 1000, radio::ReadDownlinkFreq(st));
  radio::RunControlLoopTick(st);
  EXPECT_EQ(-1000, st.radio.DownlinkOffset);
  track(145950000 - 160, 435100000);
  radio::RunControlLoopTick(st);
  EXPECT_EQ(145950000 - 160 - 1000, mainVfo().hz);
  EXPECT_FALSE(st.frmMessage.visible()) << st.frmMessage.Label1.text();

  // Park: the line is released.
  w().DownlinkIndex.setText("None");
  EXPECT_EQ(0, st.DownlinkChannel.Handle);
  EXPECT_FALSE(drivers::HamlibRigIsOpen(drivers::kHamlibFirstHandle));
  EXPECT_TRUE(has(events(), "Parking Hamlib downlink radio on stream 4, "));
}

TEST_F(HamlibRadioTest, OneSplitRadioServesBothDirections) {
  startRadio("IC-746");
  profile(std::to_string(kIc746), "COM1", {{"Radio_Split", "1"}});
  station::Station& st = station();
  track(145950000, 145850000, "USB", "LSB");
  w().DownlinkIndex.setText("1");
  w().UplinkIndex.setText("1");
  EXPECT_EQ(st.DownlinkChannel.Handle, st.UplinkChannel.Handle);
  EXPECT_TRUE(has(events(), "Uplink port is same as downlink port, "));
  EXPECT_FALSE(st.frmMessage.visible()) << st.frmMessage.Label1.text();
  auto vfo = [this](int n) {
    return onRadio([n](sim::CivState& s) { return s.receivers[0].vfo[n]; });
  };
  EXPECT_TRUE(onRadio([](sim::CivState& s) { return s.split; }));
  EXPECT_EQ(145950000, vfo(0).hz);  // receive on VFO A
  EXPECT_EQ(0x01, vfo(0).mode);
  EXPECT_EQ(145850000, vfo(1).hz);  // transmit on VFO B
  EXPECT_EQ(0x00, vfo(1).mode);

  w().SliderDownlink.setValue(1);
  track(145949960, 145850120, "USB", "LSB");
  radio::RunControlLoopTick(st);
  EXPECT_EQ(145949960, vfo(0).hz);
  EXPECT_EQ(145850120, vfo(1).hz);
  EXPECT_EQ(145850120, radio::ReadUplinkFreq(st));
}

// A Hamlib radio serving one direction is tuned on the band the operator left selected: the
// station selects no band or VFO of its own (no 07 Dx on the CI-V wire), whichever it is.
TEST_F(HamlibRadioTest, OneDirectionRadioIsTunedOnTheSelectedBand) {
  startRadio("IC-910");
  onRadio([](sim::CivState& s) {  // 70 cm on the main band, 2 m on the sub band
    std::swap(s.receivers[0], s.receivers[1]);
    return 0;
  });
  for (int selected : {0, 1}) {
    SCOPED_TRACE(selected == 0 ? "main selected" : "sub selected");
    onRadio([selected](sim::CivState& s) { return s.selected = selected; });
    profile(std::to_string(kIc910), "COM1", {{"Radio_bidir", "0"}});
    station::Station& st = station();
    const double up = 435100000 + 1000 * selected;
    track(145950000, up);
    w().UplinkIndex.setText("1");
    ASSERT_NE(0, st.UplinkChannel.Handle);
    EXPECT_FALSE(st.frmMessage.visible()) << st.frmMessage.Label1.text();
    EXPECT_EQ(up, onRadio([](sim::CivState& s) { return s.receivers[s.selected].active().hz; }));
    EXPECT_EQ(selected, onRadio([](sim::CivState& s) { return s.selected; }));
    const auto frames = pty_->withDevice([this](sim::SimDevice&) { return rig_->frames(); });
    for (const std::string& f : frames)
      EXPECT_FALSE(f.size() > 5 && f[4] == '\x07' && (f[5] == '\xD0' || f[5] == '\xD1'))
          << "band select " << std::hex << static_cast<int>(static_cast<unsigned char>(f[5]));
    w().UplinkIndex.setText("None");
    station_.reset();
    pty_->withDevice([this](sim::SimDevice&) {
      rig_->clearFrames();
      return 0;
    });
  }
}

// Failures of the set-up: each leaves the direction without a radio, says why, and the
// station goes on.
struct SetupFailure {
  std::string name;
  std::string model;
  std::string port;
  std::string line;
};

class HamlibSetupFailure : public HamlibRadioTest,
                           public ::testing::WithParamInterface<SetupFailure> {};

TEST_P(HamlibSetupFailure, LeavesTheDirectionWithoutARadio) {
  const SetupFailure& f = GetParam();
  port("COM7", "");  // names no device
  profile(f.model, f.port);
  station::Station& st = station();
  track(145950000, 435100000);
  w().DownlinkIndex.setText("1");
  EXPECT_EQ(0, st.DownlinkChannel.Handle);
  std::vector<std::string> lines = events();
  EXPECT_TRUE(has(lines, f.line)) << ::testing::PrintToString(lines);
  EXPECT_TRUE(has(lines, "Error opening downlink port, "));
  EXPECT_EQ(std::string("Error opening\rDownlink Radio's Port ") + f.port,
            st.frmMessage.Label1.text());
  EXPECT_FALSE(st.ended());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HamlibSetupFailure,
    ::testing::Values(
        SetupFailure{"UnknownModel", "99999", "COM1", "Hamlib has no radio model 99999, "},
        SetupFailure{"NoModel", "", "COM1", "Hamlib has no radio model , "},
        SetupFailure{"UnmappedPort", "3044", "COM7", "Hamlib radio port COM7 names no device, "},
        SetupFailure{"NoPort", "3044", "None", "Hamlib radio port None names no device, "}),
    [](const auto& info) { return info.param.name; });

TEST_F(HamlibRadioTest, MissingDeviceIsReportedAtEveryAttemptAndTheStationGoesOn) {
  profile(std::to_string(kIc910), "/dev/vexodde-no-such-tty");
  station::Station& st = station();
  track(145950000, 435100000);
  w().DownlinkIndex.setText("1");
  EXPECT_EQ(drivers::kHamlibFirstHandle, st.DownlinkChannel.Handle);
  EXPECT_TRUE(has(events(), "Hamlib Open failed on stream 4: "));
  EXPECT_EQ("Comms. Error during\rHamlib Open", st.frmMessage.Label1.text());
  dismissMessage();
  w().DownlinkFreq.setText(
      " 145.95");  // as the loop's Doppler step fills it (an empty box sends nothing)
  EXPECT_LT(radio::UpdateDownlink(st), 1);  // not done
  EXPECT_TRUE(has(events(), "Hamlib Set Freq failed on stream 4: "));
  EXPECT_FALSE(st.ended());
}

TEST_F(HamlibRadioTest, NetworkModelThroughRigctldSurvivesItsDeath) {
  SimProcess sim({"IC-910"});
  ASSERT_EQ(0u, sim.path().rfind("/dev/", 0)) << sim.path();
  HamlibDaemon rigctld("rigctld", kIc910, sim.path());
  ASSERT_TRUE(rigctld.start());
  profile(std::to_string(drivers::kHamlibNetModel), rigctld.address());
  station::Station& st = station();
  track(145950000, 435100000);

  w().DownlinkIndex.setText("1");
  ASSERT_EQ(drivers::kHamlibFirstHandle, st.DownlinkChannel.Handle);
  EXPECT_FALSE(st.frmMessage.visible()) << st.frmMessage.Label1.text();
  EXPECT_EQ(145950000, radio::ReadDownlinkFreq(st));
  retune(145949000);
  EXPECT_EQ(1, radio::UpdateDownlink(st));
  EXPECT_EQ(145949000, radio::ReadDownlinkFreq(st));

  // rigctld dies mid-pass: the update fails, says so, and the station keeps running.
  rigctld.kill(SIGKILL);
  events();
  retune(145948000);
  EXPECT_LT(radio::UpdateDownlink(st), 1);  // not done
  EXPECT_TRUE(has(events(), "Hamlib Set Freq failed on stream 4: "));
  EXPECT_EQ("Comms. Error during\rHamlib Set Freq", st.frmMessage.Label1.text());
  dismissMessage();
  EXPECT_LT(radio::UpdateDownlink(st), 1);  // still down: the next tick fails too

  // It comes back: the next tick reconnects and the radio follows again.
  ASSERT_TRUE(rigctld.start());
  dismissMessage();
  retune(145947000);
  EXPECT_EQ(1, radio::UpdateDownlink(st));
  EXPECT_EQ(145947000, radio::ReadDownlinkFreq(st));
  ExpectInBand("IC-910 behind rigctld", sim.outOfBand());
}

// A rigctld that takes the connection and never answers: the library waits out its time-out
// on the call. It waits beside the engine, which serves its other events meanwhile.
TEST_F(HamlibRadioTest, ASilentRigctldHoldsTheLibraryNotTheEngine) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = LoopbackAddress(0);
  socklen_t len = sizeof a;
  ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a));
  ASSERT_EQ(0, listen(listener, 4));  // connections wait in the backlog, unanswered
  ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len));
  const std::string address = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));

  programsWay_ = true;
  station::Station& st = station();
  const drivers::DriverContext ctx = drivers::DriverContext::of(st);
  const int handle = drivers::kHamlibFirstHandle;
  drivers::HamlibRigAttach(handle, {drivers::kHamlibNetModel, address, 0, 0.5});
  std::vector<std::string> trace;
  int status = 0;
  st.timelines.run(core::Line::Radios, [&] {
    status = drivers::HamlibRigOpen(ctx, handle);
    trace.push_back("open returned");
  });
  loop_.post([&] { trace.push_back("engine served"); });
  loop_.callAt(clock_.now() + 0.1, [&] { trace.push_back("engine served at 0.1 s"); });
  loop_.post([&] { st.timelines.whenIdle([&] { loop_.quit(); }); });
  loop_.callAt(clock_.now() + 5, [&] { loop_.quit(); });
  loop_.run();

  EXPECT_NE(0, status);
  EXPECT_FALSE(drivers::HamlibRigIsOpen(handle));
  EXPECT_EQ(trace,
            (std::vector<std::string>{"engine served", "engine served at 0.1 s", "open returned"}));
  drivers::HamlibRigRelease(ctx, handle);
  close(listener);
}

TEST_F(HamlibRadioTest, SettingsWindowOffersTheLibraryModelsAndSavesTheNumber) {
  station::Station& st = station();
  radio::FrmRadio_Load(st);
  radio::FrmRadio& r = st.frmRadio;
  const auto& items = r.RadioHamlibModel.items();
  EXPECT_NE(items.end(), std::find(items.begin(), items.end(), "3044 Icom IC-910"));
  EXPECT_NE(items.end(), std::find(items.begin(), items.end(), "2 Hamlib NET rigctl"));

  settings_.write("Vexo_DDE_Client", "Rig1", "Radio_model", "Hamlib");
  settings_.write("Vexo_DDE_Client", "Rig1", "Radio_enable", "1");
  settings_.write("Vexo_DDE_Client", "Rig1", "Radio_hamlib_model", "3044");
  r.RadioIndex.setText("1");
  EXPECT_EQ("3044 Icom IC-910", r.RadioHamlibModel.text());
  EXPECT_TRUE(r.RadioHamlibModel.enabled());
  EXPECT_FALSE(r.RadioAddress.enabled());

  r.RadioHamlibModel.setText("2 Hamlib NET rigctl");
  r.RadioPort.setText("shack.local:4532");
  r.RadioSave.click();
  EXPECT_EQ("2", settings_.read("Vexo_DDE_Client", "Rig1", "Radio_hamlib_model").value_or(""));
  EXPECT_EQ("shack.local:4532",
            settings_.read("Vexo_DDE_Client", "Rig1", "Radio_port").value_or(""));

  // Another model has no library number: the field is off and nothing is written for it.
  r.RadioModel.setText("IC-910");
  EXPECT_FALSE(r.RadioHamlibModel.enabled());
}

}  // namespace
}  // namespace vexo::testing
