// Frequency update and read-back: per-model VFO/band bracketing, converters, the TNC gate,
// the message-window hold and the event lines.
#include "radio/frequency_update.h"

#include <gtest/gtest.h>

#include "radio/radio_fixture.h"

namespace vexo::testing {
namespace {

using V = std::vector<std::string>;

// Cases call the update and read functions directly, without the control loop, then compare two
// records exactly: the frames the simulated radio heard and the station's event lines. Both
// heard() and events() hand over what came since their last call, so a case empties them after
// set-up.
class FrequencyUpdate : public RadioFixture {
 protected:
  // One IC-910 serving both directions on COM1, split off.
  void sharedIc910() {
    radio(1, "IC-910", 1);
    rig = attach(1, "IC-910");
    station::Station& st = station();
    // The tracking frequencies go in before the indexes, because choosing an index activates the
    // radio with them.
    st.frmMain.DownlinkDDEFreq.setText(" 145.95");
    st.frmMain.UplinkDDEFreq.setText(" 435.85");
    st.frmMain.DownlinkIndex.setText("1");
    st.frmMain.UplinkIndex.setText("1");
    ASSERT_NE(0, st.DownlinkChannel.Handle);
    // Equal handles mean that one open port serves both directions, the condition the band
    // bracketing depends on.
    ASSERT_EQ(st.DownlinkChannel.Handle, st.UplinkChannel.Handle);
    heard(*rig);
    events();
  }
  std::shared_ptr<sim::IcomCivSim> rig;
};

TEST_F(FrequencyUpdate, SharedRadioBracketsTheNonMasterSide) {
  sharedIc910();
  station::Station& st = station();
  // The first two frame lists are expected from the updates, the last two from the read-backs. A
  // read-back must leave the radio on the same band as an update does.
  struct Case {
    bool downMaster, upMaster;
    V down, up, readDown, readUp;
  } cases[] = {
      // Downlink master: an uplink command goes to sub and switches back to main.
      {true,
       false,
       {"Main", "Freq 145950000"},
       {"Sub", "Freq 435850000", "Main"},
       {"Main", "Read freq"},
       {"Sub", "Read freq", "Main"}},
      // Uplink master: the downlink side is bracketed instead.
      {false,
       true,
       {"Main", "Freq 145950000", "Sub"},
       {"Sub", "Freq 435850000"},
       {"Main", "Read freq", "Sub"},
       {"Sub", "Read freq"}},
      // No master: no switch back on either side.
      {false,
       false,
       {"Main", "Freq 145950000"},
       {"Sub", "Freq 435850000"},
       {"Main", "Read freq"},
       {"Sub", "Read freq"}},
  };
  for (const Case& c : cases) {
    // The masters are switched on the live station, so the bracketing has to follow the sliders at
    // each call, not their state at activation.
    st.frmMain.SliderDownlink.setValue(c.downMaster);
    st.frmMain.SliderUplink.setValue(c.upMaster);
    st.frmMain.DownlinkFreq.setText(" 145.95");
    st.frmMain.UplinkFreq.setText(" 435.85");
    EXPECT_EQ(1, radio::UpdateDownlink(st));
    EXPECT_EQ(c.down, heard(*rig));
    EXPECT_EQ(1, radio::UpdateUplink(st));
    EXPECT_EQ(c.up, heard(*rig));
    EXPECT_EQ(145950000, radio::ReadDownlinkFreq(st));
    EXPECT_EQ(c.readDown, heard(*rig));
    EXPECT_EQ(435850000, radio::ReadUplinkFreq(st));
    EXPECT_EQ(c.readUp, heard(*rig));
  }
}

TEST_F(FrequencyUpdate, SplitUsesVfoAForDownlinkAndVfoBForUplink) {
  radio(1, "IC-706", 1, {{"Radio_Split", "1"}});
  auto r = attach(1, "IC-706");
  station::Station& st = station();
  st.frmMain.SliderDownlink.setValue(1);
  st.frmMain.DownlinkDDEFreq.setText(" 145.9");
  st.frmMain.UplinkDDEFreq.setText(" 145.99");
  st.frmMain.DownlinkIndex.setText("1");
  st.frmMain.UplinkIndex.setText("1");
  heard(*r);
  // These differ from the tracking fields on purpose: 145.91 against 145.9 shows that an update
  // sends the radio frequency box, in Hz.
  st.frmMain.DownlinkFreq.setText(" 145.91");
  st.frmMain.UplinkFreq.setText(" 145.98");
  EXPECT_EQ(1, radio::UpdateDownlink(st));
  EXPECT_EQ((V{"VFOA", "Freq 145910000"}), heard(*r));
  EXPECT_EQ(1, radio::UpdateUplink(st));
  // The downlink is master here, so the uplink update ends by selecting VFO A again.
  EXPECT_EQ((V{"VFOB", "Freq 145980000", "VFOA"}), heard(*r));
  EXPECT_EQ(145910000, r->state.receivers[0].vfo[0].hz);
  EXPECT_EQ(145980000, r->state.receivers[0].vfo[1].hz);
}

TEST_F(FrequencyUpdate, ConverterOffsetIsRemovedOnSendAndAddedOnRead) {
  // The converter offset is in MHz: 2401.25 - 2256 = 145.25, sent as 145250000 Hz, and the
  // read-back adds 2256 again.
  radio(1, "IC-821", 1, {{"Radio_DownlinkLO", "2256"}});
  auto r = attach(1, "IC-821");
  station::Station& st = station();
  st.frmMain.DownlinkDDEFreq.setText(" 2401.2");
  st.frmMain.DownlinkIndex.setText("1");
  heard(*r);
  st.frmMain.DownlinkFreq.setText(" 2401.25");
  EXPECT_EQ(1, radio::UpdateDownlink(st));
  // Downlink only: no closing band switch.
  EXPECT_EQ((V{"Sub", "Freq 145250000"}), heard(*r));
  // The sum in Hz is beyond a signed 32-bit integer, so the result must not be narrowed to one.
  EXPECT_EQ(2401250000.0, radio::ReadDownlinkFreq(st));
}

TEST_F(FrequencyUpdate, RejectedFrequencyFailsWithItsEventLine) {
  sharedIc910();
  station::Station& st = station();
  rig->faults.set(sim::DeviceFaults::Mode::Reject);
  st.frmMain.UplinkFreq.setText(" 435.9");
  EXPECT_EQ(0, radio::UpdateUplink(st));
  V lines = events();
  EXPECT_TRUE(has(lines, "Error updating IC-910 uplink radio on stream 1, "));
  // The failure message now holds every update back without a line.
  EXPECT_TRUE(st.frmMessage.MessageTimer.enabled());
  EXPECT_EQ(0, radio::UpdateDownlink(st));
  EXPECT_EQ(0, radio::UpdateUplink(st));
  // The radio still rejects, so a result of 0 alone could be another rejection. The absence of
  // even an "Updating" line shows that the hold comes before anything is logged.
  EXPECT_TRUE(events().empty());
}

TEST_F(FrequencyUpdate, UnknownModelAndNoPort) {
  station::Station& st = station();
  // The model is set straight on the channel, with no radio chosen, so the handle stays 0. The
  // update then logs "Not supported", while the read returns 0 after its first line alone.
  st.DownlinkChannel.Model = "IC-910";
  EXPECT_EQ(0, radio::UpdateDownlink(st));
  EXPECT_EQ(0, radio::ReadDownlinkFreq(st));
  EXPECT_EQ((V{"Updating IC-910 downlink radio on stream 0, ",
               "Not supported IC-910 downlink radio on stream 0, ",
               "Reading freq. of IC-910 downlink radio on stream 0, "}),
            events());

  // A model no table names: the update counts as done, the read is not supported.
  st.UplinkChannel.Model = "None";
  st.UplinkChannel.Handle = 2;
  // A result of 1 is therefore no proof that a frequency reached a radio.
  EXPECT_EQ(1, radio::UpdateUplink(st));
  EXPECT_EQ(0, radio::ReadUplinkFreq(st));
  EXPECT_EQ((V{"Updating None uplink radio on stream 2, ",
               "Reading freq. of None uplink radio on stream 2, ",
               "Not supported reading freq. of None uplink radio, "}),
            events());
}

TEST_F(FrequencyUpdate, TncGateHoldsSsbDownlinkAfterTenUpdatesWhileHigh) {
  radio(1, "IC-821", 1, {{"Radio_tncupdn", "1"}});
  auto r = attach(1, "IC-821");
  station::Station& st = station();
  st.frmMain.DownlinkDDEFreq.setText(" 145.9");
  st.frmMain.DownlinkMode.setText("USB");
  st.frmMain.DownlinkIndex.setText("1");
  st.frmMain.Elevation.setText("12");
  // Set after activation, so the count starts from a known value: updates 0 to 9 pass and the
  // eleventh is held.
  st.radio.TncCountdown = 10;
  st.frmMain.DownlinkFreq.setText(" 145.91");
  for (int i = 0; i < 10; ++i) EXPECT_EQ(1, radio::UpdateDownlink(st)) << i;
  events();
  heard(*r);
  EXPECT_EQ(0, radio::UpdateDownlink(st));
  // Unlike the message hold, this one writes an event line, but still sends no frame.
  EXPECT_TRUE(heard(*r).empty());
  EXPECT_TRUE(has(events(), "Not supported IC-821 downlink radio on stream 1, "));
  // Still USB with the count used up: the low elevation alone lets the update through.
  st.frmMain.Elevation.setText("2.9");
  EXPECT_EQ(1, radio::UpdateDownlink(st));

  // FM is never held and the countdown is left alone.
  st.frmMain.DownlinkMode.setText("FM");
  // With the count at 0 and the elevation high, SSB would be held, so only the mode can open the
  // gate here.
  st.radio.TncCountdown = 0;
  st.frmMain.Elevation.setText("40");
  EXPECT_TRUE(radio::RadioDownlinkEnabled(st));
  EXPECT_EQ(0, st.radio.TncCountdown);
}

}  // namespace
}  // namespace vexo::testing
