// The demo station (IC-910 for both directions on COM1, GS-232 rotor on COM2, the built-in
// tracker polled every second) with device work on timelines, as the program runs it, and a
// rotor time-out an operator types (3 s): the rotor's pause holds neither the link's polls nor
// the radio, and every rotor command still waits out the pause of the one before.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/demo_station.h"
#include "sim/icom_civ.h"
#include "sim/rotor_gs232.h"
#include "station/device_status.h"
#include "station/lifecycle.h"
#include "support/demo_station_fixture.h"

namespace vexo::testing {
namespace {

class DeviceTimelinesTest : public DemoStationFixture {
 protected:
  DeviceTimelinesTest() { sim_.timelines = true; }

  station::Station& start(const std::string& rotorTimeOutSeconds) {
    station::Station& st =
        startDemo([&] { put("Config", "Rotor_TimeOutDelay", rotorTimeOutSeconds); });
    sim_.loop.runFor(30);  // 8 s without a satellite, then into the pass
    EXPECT_EQ(st.state.satellite(), "AO-07");
    return st;
  }
};

TEST_F(DeviceTimelinesTest, ALongRotorPauseHoldsNeitherTheLinkNorTheRadio) {
  station::Station& st = start("3");
  rotor->clearCommands();
  radio->clearFrames();
  // Twenty seconds of the pass, looked at every half second.
  std::set<double> azimuths;
  const double t0 = sim_.clock.now();
  while (sim_.clock.now() < t0 + 20) {
    sim_.loop.runFor(0.5);
    if (st.state.azimuth()) azimuths.insert(st.state.azimuth()->value);
  }
  // The link is polled every second (each reading a new azimuth), not once per rotor pause.
  EXPECT_GE(azimuths.size(), 19u);
  // The rotor is commanded once per pause, with the newest angles: six or seven in 20 s.
  EXPECT_GE(rotor->commands().size(), 6u);
  EXPECT_LE(rotor->commands().size(), 7u);
  // The radio's control loop keeps its own cadence: its frames do not wait for the rotor.
  const std::size_t radioFrames = radio->frames().size();
  EXPECT_GE(radioFrames, 40u) << "radio frames in 20 s";
}

// A radio that falls silent costs its own line its reply time-outs (the operator's 1 s here),
// not the engine: the link is still polled every second and the rotor still follows.
TEST_F(DeviceTimelinesTest, ASilentRadioHoldsNeitherTheLinkNorTheRotor) {
  put("Config", "Radio_Reply_Timeout", "1000");
  station::Station& st = start("0.1");
  radio->faults.set(sim::DeviceFaults::Mode::Silent);
  rotor->clearCommands();
  std::vector<double> polls;  // when the link's azimuth moved, seen every 50 ms
  std::optional<double> last =
      st.state.azimuth() ? std::optional(st.state.azimuth()->value) : std::nullopt;
  const double t0 = sim_.clock.now();
  while (sim_.clock.now() < t0 + 20) {
    sim_.loop.runFor(0.05);
    const std::optional<double> az =
        st.state.azimuth() ? std::optional(st.state.azimuth()->value) : std::nullopt;
    if (az != last) polls.push_back(sim_.clock.now());
    last = az;
  }
  ASSERT_GE(polls.size(), 19u);
  double longest = 0;
  for (std::size_t i = 1; i < polls.size(); ++i)
    longest = std::max(longest, polls[i] - polls[i - 1]);
  EXPECT_LT(longest, 1.2) << "longest gap between link readings, s";
  EXPECT_GE(rotor->commands().size(), 19u);
  EXPECT_EQ(station::ReadDeviceStatuses(st).downlink.state, station::DeviceState::NotAnswering);
}

// A satellite change while a tick waits on a slow radio (every reply 0.3 s late): the radios
// are arranged anew once the radio's exchange under way is done, not after the rest of the
// tick (some ten exchanges on the one IC-910).
TEST_F(DeviceTimelinesTest, ASatelliteChangeWaitsOnlyForTheExchangeUnderWay) {
  station::Station& st = start("0.1");
  st.frmRadio.CheckLog.setValue(1);
  radio->faults.set(sim::DeviceFaults::Mode::Late, -1, 0.3);
  sim_.loop.runFor(3);  // ticks now take seconds
  // Just after a tick has sent its first frame.
  const std::size_t before = radio->frames().size();
  for (int i = 0; i < 500 && radio->frames().size() == before; ++i) sim_.loop.runFor(0.01);
  ASSERT_TRUE(st.timelines.busy(core::Line::Radios));
  const std::size_t lines = logLines().size();
  const double t0 = sim_.clock.now();
  st.state.setSatellite("FO-29");
  auto switched = [&] {
    const std::vector<std::string> all = logLines();
    for (std::size_t i = lines; i < all.size(); ++i)
      if (all[i].find("Downlink Radio Changed to , ") != std::string::npos) return true;
    return false;
  };
  while (!switched() && sim_.clock.now() < t0 + 10) sim_.loop.runFor(0.01);
  EXPECT_TRUE(switched());
  EXPECT_LT(sim_.clock.now() - t0, 1.0) << "seconds from the change to the radio switch";
}

TEST_F(DeviceTimelinesTest, ShutDownDoesNotWaitOutTheRotorsPause) {
  station::Station& st = start("3");
  ASSERT_TRUE(st.timelines.busy(core::Line::Rotor));  // a command's pause is running
  station::ShutDown(st);
  // The radio's park takes its exchanges (a few command delays); the rotor's pause is not
  // waited out.
  const double t0 = sim_.clock.now();
  while (!st.ended() && sim_.clock.now() < t0 + 5) sim_.loop.runFor(0.01);
  EXPECT_TRUE(st.ended());
  EXPECT_LT(sim_.clock.now() - t0, 1.0) << "seconds from shut-down to the end";
  EXPECT_EQ(st.DownlinkChannel.Handle, 0);
  EXPECT_EQ(st.ports.RotorHandle, 0);
}

}  // namespace
}  // namespace vexo::testing
