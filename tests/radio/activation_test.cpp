// Activation and parking sequences per model, the Icom start and its band rules, offsets.
#include "radio/activation.h"

#include <gtest/gtest.h>

#include "radio/radio_fixture.h"

namespace vexo::testing {
namespace {

using V = std::vector<std::string>;

class Activation : public RadioFixture {
 protected:
  // Selects radio 1 (already configured) for one direction with the given tracking values.
  void select(bool downlink, const std::string& ddeFreq, const std::string& mode) {
    station::Station& st = station();
    core::FrmMain& w = st.frmMain;
    (downlink ? w.DownlinkDDEFreq : w.UplinkDDEFreq).setText(ddeFreq);
    (downlink ? w.DownlinkMode : w.UplinkMode).setText(mode);
    (downlink ? w.DownlinkIndex : w.UplinkIndex).setText("1");
  }
};

TEST_F(Activation, RadioFrequencyIsReadWhenTrackingHasNone) {
  radio(1, "IC-821", 1, {{"Radio_DownlinkLO", "100"}});
  auto r = attach(1, "IC-821");
  r->state.receivers[1].vfo[0].hz = 435812345;  // the sub band the downlink uses
  select(true, "", "USB");
  station::Station& st = station();
  EXPECT_EQ(" 535.812345", st.frmMain.DownlinkFreq.text());
  // Nothing to be off from: the first tracking frequency will tune the radio exactly.
  EXPECT_DOUBLE_EQ(0.0, st.radio.DownlinkOffset);
  EXPECT_EQ((V{"Sub", "Read freq", "Read edges", "Freq 435812345", "Mode 01"}), heard(*r));
  EXPECT_TRUE(has(events(), "Activating IC-821 downlink radio on stream 1, "));
}

TEST_F(Activation, AnyRegisteredSimulatorServesTheStation) {
  radio(1, "IC-910", 1);
  auto d = attachDevice(1, "IC-910");
  ASSERT_TRUE(d);
  select(true, " 145.9", "USB");
  V got = commands(*d, {'\xFD'});
  ASSERT_FALSE(got.empty());
  for (const std::string& c : got) EXPECT_EQ(c.substr(0, 2), "\xFE\xFE");
  EXPECT_EQ(CivName(got.back()), "Mode 01");
  EXPECT_TRUE(commands(*d, {'\xFD'}).empty());  // each command is handed out once
}

TEST_F(Activation, OutOfBandSwitchesBandsOrStops) {
  struct Case {
    const char* model;
    bool downlink;
    const char* split;
    const char* dde;
    V expected;
  } cases[] = {
      // The sub receiver is on 70 cm: the bands are exchanged and the frequency is sent.
      {"IC-821", true, "0", " 145.95", {"Sub", "Read edges", "M<>S", "Freq 145950000", "Mode 01"}},
      // A single-band radio cannot switch: only the split set-up goes out.
      {"IC-706", true, "0", " 435.0", {"Split off", "Read edges"}},
      // The uplink's closing step runs after a stop too.
      {"IC-706", false, "1", " 435.0", {"VFO", "VFOA", "Split on", "VFOB", "Read edges", "VFOA"}},
      // In band: frequency and mode.
      {"IC-706", false, "0", " 145.8", {"Split off", "Read edges", "Freq 145800000", "Mode 01"}},
  };
  int com = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.dde);
    RadioFixture::station_.reset();
    radio(1, c.model, com, {{"Radio_Split", c.split}});
    auto r = attach(com++, c.model);
    select(c.downlink, c.dde, "USB");
    EXPECT_EQ(c.expected, heard(*r));
  }
}

TEST_F(Activation, WithoutReadBackTheTrackingFrequencyIsSentAndTheOffsetKept) {
  radio(1, "IC-821", 1, {{"Radio_bidir", "0"}, {"Radio_DownlinkLO", "-290"}});
  auto r = attach(1, "IC-821");
  station::Station& st = station();
  st.frmMain.DownlinkFreq.setText(" 1");
  st.radio.DownlinkOffset = 1234;
  select(true, " 145.9", "FM");
  EXPECT_EQ(" 1", st.frmMain.DownlinkFreq.text());
  EXPECT_EQ(1234, st.radio.DownlinkOffset);
  EXPECT_EQ((V{"Sub", "Freq 435900000", "Mode 05"}), heard(*r));
}

TEST_F(Activation, TrackingFrequencyStartsTheRadioAndZeroesTheOffset) {
  radio(1, "IC-910", 1);
  auto r = attach(1, "IC-910");
  select(false, " 435.85", "LSB");
  station::Station& st = station();
  EXPECT_EQ(" 435.85", st.frmMain.UplinkFreq.text());
  EXPECT_EQ(0, st.radio.UplinkOffset);
  // Uplink of an IC-910 works on the sub band and leaves the radio on main.
  EXPECT_EQ((V{"Split off", "Sub", "Read edges", "Freq 435850000", "Mode 00", "Main"}), heard(*r));
  EXPECT_EQ(435850000, r->state.receivers[1].vfo[0].hz);
}

TEST_F(Activation, ParkingSequences) {
  struct Case {
    const char* model;
    bool downlink;
    V expected;
  } cases[] = {
      {"IC-821", true, {"Sub", "Mem", "Main"}},
      {"IC-910", false, {"Main", "Mem", "Sub"}},
      {"IC-706", true, {"VFO", "Mem"}},
      {"IC-R8500", true, {}},
  };
  int com = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    RadioFixture::station_.reset();
    radio(1, c.model, com);
    auto r = attach(com++, c.model);
    select(c.downlink, " 145.9", "FM");
    station::Station& st = station();
    st.frmMain.DownlinkRSSI.setEnabled(true);
    st.frmMain.DownlinkRSSI.setValue(77);
    heard(*r);
    events();
    (c.downlink ? st.frmMain.DownlinkIndex : st.frmMain.UplinkIndex).setText("");
    EXPECT_EQ(c.expected, heard(*r));
    EXPECT_TRUE(has(events(), std::string("Parking ") + c.model + " " +
                                  (c.downlink ? "downlink" : "uplink") + " radio on stream 1, "));
    EXPECT_EQ(c.downlink ? 0 : 77, st.frmMain.DownlinkRSSI.value());
    EXPECT_EQ(!c.downlink, st.frmMain.DownlinkRSSI.enabled());
  }
}

TEST_F(Activation, ReceiverIsSwitchedOnWithItsOwnModeTable) {
  radio(1, "IC-R7000", 1);
  auto r = attach(1, "IC-R7000");
  select(true, " 137.62", "FM-W");
  EXPECT_EQ((V{"On", "Read edges", "Freq 137620000", "Mode 05"}), heard(*r));
  EXPECT_EQ(0x01, static_cast<int>(r->state.receivers[0].vfo[0].filter));
}

}  // namespace
}  // namespace vexo::testing
