#include "sim/demo_station.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "sim/icom_civ.h"
#include "sim/rotor_gs232.h"
#include "station/lifecycle.h"
#include "support/station_fixture.h"

namespace vexo::sim {
namespace {

class DemoStationTest : public vexo::testing::StationFixture {};

// The whole pipeline on virtual time: the built-in tracking program publishes a pass, the
// station follows it, tunes the simulated IC-910 and points the simulated GS-232 rotor.
TEST_F(DemoStationTest, TracksTunesAndPointsThroughAWholePass) {
  SeedDemoSettings(sim_.settings);
  auto radio = IcomCivSim::Make("IC-910", 0x60);
  auto rotor = std::make_shared<Gs232Sim>();
  sim_.serial.attach(1, radio);
  sim_.serial.attach(2, rotor);
  DemoTrackingProgram program(sim_.dde, sim_.loop, sim_.clock);
  ASSERT_EQ(program.start(), 0);

  station::Station& st = station();
  station::StartUp(st, {});
  EXPECT_EQ(st.frmDdelink.DDEFormat.text(), "Vexo");
  EXPECT_TRUE(st.frmMain.DDEPollTimer.enabled());

  DemoPassShape shape = DemoTrackingProgram::DemoShape();
  sim_.loop.runFor(shape.idleSeconds + shape.passSeconds / 2);
  EXPECT_EQ(st.frmMain.Satellite.text(), "AO-07");
  EXPECT_EQ(st.frmMain.DownlinkIndex.text(), "1");
  EXPECT_EQ(st.frmMain.UplinkIndex.text(), "1");
  EXPECT_NE(st.DownlinkChannel.Handle, 0);
  EXPECT_EQ(st.DownlinkChannel.Handle, st.UplinkChannel.Handle);  // one radio, one port

  // The radio follows the Doppler-corrected downlink within the last second's drift.
  double downMHz = st.ParseNumber(st.frmMain.DownlinkDDEFreq.text());
  ASSERT_GT(downMHz, 145.9);
  bool tuned = false;
  for (const auto& rx : radio->state.receivers)
    for (const auto& vfo : rx.vfo)
      if (std::abs(vfo.hz - downMHz * 1e6) < 50) tuned = true;
  EXPECT_TRUE(tuned) << "no VFO near " << downMHz << " MHz";

  // The rotor was sent to the tracking angles and turned towards them.
  ASSERT_FALSE(rotor->commands().empty());
  EXPECT_EQ(rotor->commands().back()[0], 'W');
  double az = st.ParseNumber(st.frmMain.Azimuth.text());
  EXPECT_NEAR(rotor->mount.targetAz(), az, 1.0);

  // The satellite sets: the radio is released and the rotor parked at 0/0.
  sim_.loop.runFor(shape.passSeconds / 2 + 3);
  EXPECT_EQ(st.frmMain.Satellite.text(), "NO SATELLITE");
  EXPECT_EQ(st.DownlinkChannel.Handle, 0);
  EXPECT_EQ(rotor->commands().back(), "W000 000");
}

}  // namespace
}  // namespace vexo::sim
