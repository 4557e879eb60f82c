// Devices that vanish or fall silent, through the whole station on virtual time: the demo
// station (an IC-910 for both directions on COM1, a GS-232 rotor on COM2, the built-in
// tracking program polled once a second).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "radio/frequency_update.h"
#include "sim/demo_station.h"
#include "sim/icom_civ.h"
#include "sim/rotor_gs232.h"
#include "station/device_status.h"
#include "station/lifecycle.h"
#include "station/satellite_change.h"
#include "support/demo_station_fixture.h"

namespace vexo::testing {
namespace {

class DeviceFaultsTest : public DemoStationFixture {
 protected:
  DeviceFaultsTest() : DemoStationFixture(longPass()) {}
  static sim::DemoPassShape longPass() {
    sim::DemoPassShape s = sim::DemoTrackingProgram::DemoShape();
    s.passSeconds = 900;
    return s;
  }

  // Starts the station with `replyTimeoutMs` for the radio and runs into the pass.
  station::Station& start(const std::string& replyTimeoutMs = "300") {
    station::Station& st = startDemo([&] { put("Rig1", "Radio_Reply_Timeout", replyTimeoutMs); });
    st.frmRadio.CheckLog.setValue(1);  // the event lines are part of what is checked
    sim_.loop.runFor(30);              // 8 s without a satellite, then 22 s of the pass
    EXPECT_EQ(st.frmMain.Satellite.text(), "AO-07");
    return st;
  }

  // Whether an event line since the last call contains `part`.
  bool logged(const std::string& part) {
    std::vector<std::string> lines = logLines();
    bool found = false;
    for (std::size_t i = linesSeen_; i < lines.size(); ++i)
      found = found || lines[i].find(part) != std::string::npos;
    linesSeen_ = lines.size();
    return found;
  }

  // Some VFO of the radio is within 50 Hz of the downlink the station shows.
  bool radioOnDownlink() {
    double hz = station().ParseNumber(station().frmMain.DownlinkDDEFreq.text()) * 1e6;
    for (const auto& rx : radio->state.receivers)
      for (const auto& vfo : rx.vfo)
        if (std::abs(vfo.hz - hz) < 50) return true;
    return false;
  }

  station::DeviceStatuses statuses() { return station::ReadDeviceStatuses(station()); }

  std::size_t linesSeen_ = 0;
};

struct UnplugCase {
  const char* name;
  bool radio;  // the radio's adapter is pulled out, else the rotor's
  const char* device;
};

class UnplugTest : public DeviceFaultsTest, public ::testing::WithParamInterface<UnplugCase> {};

// A USB adapter pulled out and plugged in again: its port is closed, then opened again when
// the device is back, each with an event line naming the device; the device works again with
// no satellite change, and the other device never stops meanwhile.
TEST_P(UnplugTest, VanishedDeviceIsReopenedWhenItReturns) {
  const UnplugCase& c = GetParam();
  station::Station& st = start();
  sim::SimDevice& device = c.radio ? static_cast<sim::SimDevice&>(*radio) : *rotor;
  auto state = [&] { return c.radio ? statuses().downlink.state : statuses().rotor.state; };
  EXPECT_EQ(state(), station::DeviceState::Answering);
  EXPECT_EQ(c.radio ? statuses().downlink.device : statuses().rotor.device,
            std::string("sim:") + device.model());
  logged("");

  device.setPlugged(false);
  const std::size_t rotorBefore = rotor->commands().size();
  sim_.loop.runFor(20);
  EXPECT_TRUE(logged(std::string("Serial device sim:") + c.device + " is gone, stream"));
  EXPECT_EQ(state(), station::DeviceState::Gone);
  if (c.radio) {  // a gone radio holds nothing up: the rotor gets every poll's position
    EXPECT_GE(rotor->commands().size() - rotorBefore, 19u);
  }

  device.setPlugged(true);
  sim_.loop.runFor(3);
  EXPECT_TRUE(logged(std::string("Serial device sim:") + c.device + " is back, stream"));
  EXPECT_EQ(state(), station::DeviceState::Answering);
  EXPECT_EQ(st.frmMain.Satellite.text(), "AO-07");  // back without a satellite change

  const std::size_t rotorBack = rotor->commands().size();
  sim_.loop.runFor(5);
  EXPECT_GE(rotor->commands().size() - rotorBack, 4u);
  EXPECT_NEAR(rotor->mount.targetAz(), st.ParseNumber(st.frmMain.Azimuth.text()), 1.0);
  EXPECT_TRUE(radioOnDownlink());
}

INSTANTIATE_TEST_SUITE_P(Devices, UnplugTest,
                         ::testing::Values(UnplugCase{"Radio", true, "IC-910 (COM1)"},
                                           UnplugCase{"Rotor", false, "GS-232 (COM2)"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A radio that falls silent (reply time-out 1 s, as an operator would set it): the station
// marks it "not answering" and stops waiting for it; the rotor gets every poll's position, a
// settings window opens at once, the comms. error is not shown again and again, the radio is
// probed now and then, and once it answers it is retuned to the pass.
TEST_F(DeviceFaultsTest, SilentRadioIsProbedWhileTheStationRunsOn) {
  station::Station& st = start("1000");
  logged("");
  radio->faults.set(sim::DeviceFaults::Mode::Silent);
  // Found out within three reply time-outs of the next read-back; from then on nothing waits.
  sim_.loop.runFor(5);
  EXPECT_TRUE(logged("Serial device sim:IC-910 (COM1) is not answering on stream"));

  // A settings window asked for every 7.3 s, and the message window watched every second.
  std::vector<double> openDelays;
  for (int k = 1; k <= 8; ++k) {
    const double asked = sim_.clock.now() + 7.3 * k;
    sim_.loop.callAt(asked, [&, asked] {
      st.frmMain.MenuSettingsRadio.onClick();
      openDelays.push_back(sim_.clock.now() - asked);
    });
  }
  int messagesShown = 0;
  bool showing = st.frmMessage.MessageTimer.enabled();
  const std::size_t rotorBefore = rotor->commands().size();
  for (int s = 0; s < 60; ++s) {
    sim_.loop.runFor(1);
    const bool now = st.frmMessage.MessageTimer.enabled();
    if (now && !showing) ++messagesShown;
    showing = now;
  }
  EXPECT_GE(rotor->commands().size() - rotorBefore, 58u);
  ASSERT_EQ(openDelays.size(), 8u);
  for (double d : openDelays) EXPECT_LT(d, 0.5);
  EXPECT_LE(messagesShown, 1);
  EXPECT_EQ(statuses().downlink.state, station::DeviceState::NotAnswering);
  EXPECT_EQ(statuses().uplink.state, station::DeviceState::NotAnswering);

  // Probed at a slow rate: a few bursts of commands a minute, not a read every tick.
  radio->clearReceived();
  sim_.loop.runFor(30);
  const std::size_t frames =
      std::count(radio->received().begin(), radio->received().end(), static_cast<char>(0xFD));
  EXPECT_GT(frames, 0u);
  EXPECT_LE(frames, 3u * 2 * 8);  // three probes of at most two operations of 8 frames

  radio->faults.set(sim::DeviceFaults::Mode::None);
  sim_.loop.runFor(radio::kProbeInterval + 2);
  EXPECT_TRUE(logged("Serial device sim:IC-910 (COM1) is answering again on stream"));
  EXPECT_EQ(statuses().downlink.state, station::DeviceState::Answering);
  sim_.loop.runFor(3);
  EXPECT_TRUE(radioOnDownlink());
}

// A satellite change while a radio is known to be silent: parking and activating it again must
// not wait out every reply it will never send (before, its reopened port was taken as a new,
// healthy device and the change held the engine for over a minute at a 1 s reply time-out).
TEST_F(DeviceFaultsTest, SatelliteChangeDoesNotWaitOnAKnownSilentRadio) {
  station::Station& st = start("1000");
  radio->faults.set(sim::DeviceFaults::Mode::Silent);
  sim_.loop.runFor(5);
  ASSERT_EQ(statuses().downlink.state, station::DeviceState::NotAnswering);

  const double before = sim_.clock.now();
  logged("");
  station::ArrangeForSatellite(st);
  EXPECT_LT(sim_.clock.now() - before, 5.0);
  EXPECT_TRUE(logged("Opening stream"));  // the radio was parked and activated again
  EXPECT_EQ(statuses().downlink.state, station::DeviceState::NotAnswering);

  // Once the radio answers again it is taken back and retuned as usual.
  radio->faults.set(sim::DeviceFaults::Mode::None);
  sim_.loop.runFor(radio::kProbeInterval + 5);
  EXPECT_EQ(statuses().downlink.state, station::DeviceState::Answering);
  EXPECT_TRUE(radioOnDownlink());
}

}  // namespace
}  // namespace vexo::testing
