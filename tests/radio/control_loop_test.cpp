// The control loop: Doppler updates, the master radio's dial, slider and ±10 kHz, the other
// radio following one tick later, the message-window hold, and the manual-tuning controls.
#include "radio/control_loop.h"

#include <gtest/gtest.h>

#include "radio/radio_fixture.h"

namespace vexo::testing {
namespace {

using V = std::vector<std::string>;

V freqs(const V& frames) {
  V out;
  for (auto& f : frames)
    if (f.rfind("Freq ", 0) == 0) out.push_back(f);
  return out;
}

// One IC-910 for both directions: downlink on main (145.95), uplink on sub (435.85).
class ControlLoop : public RadioFixture {
 protected:
  void SetUp() override {
    radio(1, "IC-910", 1);
    rig = attach(1, "IC-910");
    station::Station& st = station();
    w().SliderDownlink.setValue(1);
    w().TrackRev.setValue(1);
    w().DownlinkDDEFreq.setText(" 145.95");
    w().UplinkDDEFreq.setText(" 435.85");
    w().DownlinkIndex.setText("1");
    w().UplinkIndex.setText("1");
    ASSERT_EQ(1, st.UplinkChannel.Handle);
    heard(*rig);
  }
  core::FrmMain& w() { return station().frmMain; }
  radio::RadioState& rs() { return station().radio; }
  V tick() {
    radio::RunControlLoopTick(station());
    return freqs(heard(*rig));
  }
  long long& mainHz() { return rig->state.receivers[0].vfo[0].hz; }
  long long& subHz() { return rig->state.receivers[1].vfo[0].hz; }
  std::shared_ptr<sim::IcomCivSim> rig;
};

TEST_F(ControlLoop, SteadyTicksSendOnlyDopplerChanges) {
  EXPECT_TRUE(tick().empty());
  w().DownlinkDDEFreq.setText(" 145.950123");
  w().UplinkDDEFreq.setText(" 435.849877");
  EXPECT_EQ((V{"Freq 145950123", "Freq 435849877"}), tick());
  EXPECT_EQ(" 145.950123", w().DownlinkFreq.text());
  EXPECT_TRUE(tick().empty());
  // No tracking frequency: nothing is sent to that radio.
  w().DownlinkDDEFreq.setText("");
  EXPECT_TRUE(tick().empty());
}

TEST_F(ControlLoop, SliderRetunesMasterAndTheOtherFollowsNextTick) {
  struct Case {
    int rev, dir;
    double up;  // uplink offset change
  } cases[] = {{1, 0, -250}, {0, 1, 250}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.up);
    w().TrackRev.setValue(c.rev);
    w().TrackDir.setValue(c.dir);
    double down0 = rs().DownlinkOffset, up0 = rs().UplinkOffset;
    long long main0 = mainHz(), sub0 = subHz();
    w().Slider.setValue(250);
    EXPECT_EQ(V{"Freq " + std::to_string(main0 + 250)}, tick());
    EXPECT_EQ(250, rs().DownlinkOffset - down0);
    EXPECT_EQ(c.up, rs().UplinkOffset - up0);
    if (c.up != 0) {
      EXPECT_EQ(V{"Freq " + std::to_string(sub0 + (long long)c.up)}, tick());
    }
    EXPECT_TRUE(tick().empty());
    EXPECT_EQ(sub0 + (long long)c.up, subHz());
    // Two seconds after the last move the slider is back at 0 without retuning anything.
    station().frmMain.SliderTimer.setEnabled(true);
    sim_.loop.runFor(2.01);
    EXPECT_EQ(0, w().Slider.value());
    EXPECT_FALSE(w().SliderTimer.enabled());
    EXPECT_TRUE(tick().empty());
  }
}

TEST_F(ControlLoop, DialTurnOnTheMasterMovesOffsetsWithoutCommandingIt) {
  mainHz() -= 1000;
  EXPECT_TRUE(tick().empty());
  EXPECT_EQ(-1000, rs().DownlinkOffset);
  EXPECT_EQ(1000, rs().UplinkOffset);
  EXPECT_EQ(" 145.949", w().DownlinkFreq.text());
  EXPECT_EQ(V{"Freq 435851000"}, tick());
  // The uplink radio retuned by hand while the downlink is steady: its offset takes it.
  subHz() += 500;
  EXPECT_TRUE(tick().empty());
  EXPECT_EQ(1500, rs().UplinkOffset);
  EXPECT_EQ(" 435.8515", w().UplinkFreq.text());
}

// The dial turned while the Doppler moves: the master is sent the new offset with this tick's
// Doppler at once, and the next tick does not take the Doppler step for another dial turn.
TEST_F(ControlLoop, DialTurnWhileTheDopplerMovesKeepsTheMasterOnTheDoppler) {
  mainHz() -= 1000;
  w().DownlinkDDEFreq.setText(" 145.94996");
  EXPECT_EQ(V{"Freq 145948960"}, tick());
  EXPECT_EQ(-1000, rs().DownlinkOffset);
  EXPECT_EQ(1000, rs().UplinkOffset);
  w().DownlinkDDEFreq.setText(" 145.94992");
  EXPECT_EQ((V{"Freq 435851000", "Freq 145948920"}), tick());
  EXPECT_EQ(-1000, rs().DownlinkOffset);
  EXPECT_EQ(1000, rs().UplinkOffset);
}

TEST_F(ControlLoop, UplinkMasterDialMovesTheDownlinkReverse) {
  w().SliderUplink.setValue(1);
  EXPECT_EQ(0, w().SliderDownlink.value());
  subHz() += 2000;
  EXPECT_TRUE(tick().empty());
  EXPECT_EQ(-2000, rs().DownlinkOffset);
  EXPECT_EQ(2000, rs().UplinkOffset);
  EXPECT_EQ(V{"Freq 145948000"}, tick());
}

// A follow set by one master must not be stranded when the operator changes the master
// before the next tick: the follower is sent the frequency its field shows.
struct SwitchCase {
  const char* what;
  bool uplinkMasterFirst;
  int key;
  const char* name;  // the case's test name
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
  *os << c.what;
}

class MasterSwitch : public ControlLoop, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(MasterSwitch, SettlesThePendingFollow) {
  const SwitchCase& c = GetParam();
  const int ctrl = radio::kShiftCtrl;
  if (c.uplinkMasterFirst) radio::HandleMainWindowKey(station(), 'U', ctrl);
  long long& masterHz = c.uplinkMasterFirst ? subHz() : mainHz();
  long long& followerHz = c.uplinkMasterFirst ? mainHz() : subHz();
  core::Control& followerBox = c.uplinkMasterFirst ? w().DownlinkFreq : w().UplinkFreq;
  long long follower0 = followerHz;
  masterHz -= 1000;
  EXPECT_TRUE(tick().empty());  // the master moved: only the follower's field moves
  std::string shown = followerBox.text();
  ASSERT_NE(core::NumberText(follower0 / 1e6), shown);

  radio::HandleMainWindowKey(station(), c.key, ctrl);
  EXPECT_EQ(V{"Freq " + std::to_string(follower0 + 1000)}, tick());
  EXPECT_EQ(follower0 + 1000, followerHz);
  EXPECT_EQ(shown, followerBox.text());
  EXPECT_EQ(0, rs().UplinkFollowPending);
  EXPECT_EQ(0, rs().DownlinkFollowPending);
  EXPECT_TRUE(tick().empty());  // settled: nothing more to send
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MasterSwitch,
    ::testing::Values(SwitchCase{"downlink, then Ctrl+U", false, 'U', "DownlinkThenCtrlU"},
                      SwitchCase{"downlink, then Space", false, radio::kKeySpace,
                                 "DownlinkThenSpace"},
                      SwitchCase{"uplink, then Ctrl+W", true, 'W', "UplinkThenCtrlW"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlLoop, NewUplinkMasterIsHeardAfterASwitchWithAFollowPending) {
  mainHz() -= 1000;
  tick();
  radio::HandleMainWindowKey(station(), 'U', radio::kShiftCtrl);
  tick();
  double down0 = rs().DownlinkOffset;
  long long main0 = mainHz();
  subHz() += 2000;
  EXPECT_TRUE(tick().empty());
  EXPECT_EQ(-2000, rs().DownlinkOffset - down0);
  EXPECT_EQ(V{"Freq " + std::to_string(main0 - 2000)}, tick());
}

TEST_F(ControlLoop, FullSliderAndRepeatedPressesApplyAtOnce) {
  w().Slider.setValue(1000);
  EXPECT_EQ(V{"Freq 145951000"}, tick());
  EXPECT_EQ(0, w().Slider.value());
  EXPECT_EQ(0, rs().SliderApplied);
  tick();
  for (int i = 0; i < 3; ++i) w().Plus10KHzButton.click();
  w().Minus10KHzButton.click();
  EXPECT_EQ(V{"Freq 145971000"}, tick());
  EXPECT_EQ(0, rs().PendingShift);

  // Without a master the presses wait.
  w().SliderDownlink.setValue(0);
  EXPECT_FALSE(w().Slider.enabled());
  w().Plus10KHzButton.click();
  tick();
  EXPECT_EQ(10000, rs().PendingShift);
}

TEST_F(ControlLoop, FailedUpdateWaitsOutTheMessageAndIsRetried) {
  rig->faults.set(sim::DeviceFaults::Mode::Reject);
  w().DownlinkDDEFreq.setText(" 145.96");
  w().SliderDownlink.setValue(0);  // no read-back in the way
  tick();
  EXPECT_EQ(" 145.95", w().DownlinkFreq.text());
  EXPECT_TRUE(station().frmMessage.MessageTimer.enabled());
  rig->faults.set(sim::DeviceFaults::Mode::None);
  heard(*rig);
  EXPECT_TRUE(tick().empty());  // the message holds the loop
  // The tick restarted the loop's timer: its ticks do nothing while the message shows, and
  // the first one after it closes sends the update.
  EXPECT_TRUE(w().RadioControlLoopTimer.enabled());
  for (int i = 0; i < 100 && station().frmMessage.MessageTimer.enabled(); ++i) {
    sim_.loop.runFor(0.1);
    if (station().frmMessage.MessageTimer.enabled()) {
      EXPECT_TRUE(freqs(heard(*rig)).empty());
    }
  }
  sim_.loop.runFor(1.5);
  EXPECT_EQ(V{"Freq 145960000"}, freqs(heard(*rig)));
  EXPECT_EQ(" 145.96", w().DownlinkFreq.text());
}

// A radio that takes a new frequency but whose answer is lost on the line (the update counts
// as failed) is where the station sent it. Reading it back there is no dial turn: no offset
// moves, and the station has the radio on that frequency.
TEST_F(ControlLoop, UpdateWhoseAnswerIsLostIsNoDialTurn) {
  w().DownlinkDDEFreq.setText(" 145.96");
  tick();
  heard(*rig);
  // Answers garbled from the set on: after both read-backs (Main, Read, Sub, Read) and the
  // update's Main, Main.
  rig->faults.set(sim::DeviceFaults::Mode::Garbled, -1, 0, 6);
  w().DownlinkDDEFreq.setText(" 145.960123");
  EXPECT_EQ(V{"Freq 145960123"}, tick());
  ASSERT_EQ(145960123, mainHz());  // the radio took it; its answer came back garbled
  rig->faults.set(sim::DeviceFaults::Mode::None);
  // The failure's message holds the loop; its ticks go on after it closes.
  for (int i = 0; i < 200 && station().frmMessage.MessageTimer.enabled(); ++i)
    sim_.loop.runFor(0.1);
  sim_.loop.runFor(2.5);
  EXPECT_TRUE(freqs(heard(*rig)).empty());
  EXPECT_EQ(0, rs().DownlinkOffset);
  EXPECT_EQ(0, rs().UplinkOffset);
  EXPECT_EQ(" 145.960123", w().DownlinkFreq.text());
  EXPECT_EQ(145960123, mainHz());
  // A turn of the dial after it is still a turn.
  mainHz() += 500;
  tick();
  EXPECT_EQ(500, rs().DownlinkOffset);
}

TEST_F(ControlLoop, TickStopsItsTimerAndRestartsItAfterwards) {
  core::Timer& t = w().RadioControlLoopTimer;
  t.setEnabled(true);
  int ticks = 0;
  auto inner = t.onTick;
  t.onTick = [&] {
    ++ticks;
    inner();
  };
  sim_.loop.runFor(5.5);
  EXPECT_GE(ticks, 4);
  EXPECT_TRUE(t.enabled());
}

TEST_F(ControlLoop, Keys) {
  const int ctrl = radio::kShiftCtrl;
  station::Station& st = station();
  struct Case {
    int key, shift;
    int down, up, rev, dir;
  } cases[] = {
      {'U', ctrl, 0, 1, 1, 0},  // uplink master
      {'W', ctrl, 1, 0, 1, 0},  // downlink master
      {'W', ctrl, 0, 0, 1, 0},  // toggled off: no master
      {'D', ctrl, 0, 0, 0, 1},  // direct tracking
      {'R', ctrl, 0, 0, 1, 0},  // reverse
      {'R', ctrl, 0, 0, 0, 0},  // inverted: no tracking
      {'R', 0, 0, 0, 0, 0},     // without Ctrl nothing
  };
  for (const Case& c : cases) {
    radio::HandleMainWindowKey(st, c.key, c.shift);
    EXPECT_EQ(c.down, w().SliderDownlink.value()) << char(c.key);
    EXPECT_EQ(c.up, w().SliderUplink.value()) << char(c.key);
    EXPECT_EQ(c.rev, w().TrackRev.value()) << char(c.key);
    EXPECT_EQ(c.dir, w().TrackDir.value()) << char(c.key);
    EXPECT_EQ(c.down || c.up, w().Slider.enabled()) << char(c.key);
  }
  // Space twice: the masters are put aside, then restored.
  w().SliderUplink.setValue(1);
  radio::HandleMainWindowKey(st, radio::kKeySpace, 0);
  EXPECT_EQ(0, w().SliderUplink.value());
  EXPECT_FALSE(w().Slider.enabled());
  radio::HandleMainWindowKey(st, radio::kKeySpace, ctrl);
  EXPECT_EQ(1, w().SliderUplink.value());
  EXPECT_EQ(0, w().SliderDownlink.value());
  EXPECT_TRUE(w().Slider.enabled());

  // A double click on the tracking button that is on leaves no tracking.
  w().TrackDir.click();
  w().TrackDir.dblClick();
  EXPECT_EQ(0, w().TrackDir.value());
  EXPECT_EQ(0, w().TrackRev.value());

  radio::HandleMainWindowKey(st, 'Q', ctrl);
  EXPECT_TRUE(st.ended());
}

TEST_F(ControlLoop, RadioIndexTypedWithBlanksSelectsThatRadio) {
  w().DownlinkIndex.setText("");
  heard(*rig);
  w().DownlinkIndex.setText(" 1 ");
  EXPECT_EQ(1, station().DownlinkChannel.Handle);
  EXPECT_EQ("IC-910", station().DownlinkChannel.Model);
  EXPECT_FALSE(station().frmMessage.MessageTimer.enabled());  // no "Error opening"
  EXPECT_TRUE(has(heard(*rig), "Read edges"));                // activated
}

TEST_F(ControlLoop, UpdateRadioSendsBothRadiosTheirFrequenciesNow) {
  w().DownlinkIndex.setText(" 1 ");
  EXPECT_EQ("1", w().DownlinkIndex.text());  // the list shows the radio chosen
  heard(*rig);
  w().UpdateRadioButton.click();
  V frames = heard(*rig);
  ASSERT_GE(frames.size(), 5u);
  EXPECT_FALSE(has(frames, "Read edges"));  // the radio chosen stays as it is
  EXPECT_EQ((V{"Main", "Freq 145950000", "Sub", "Freq 435850000", "Main"}),
            V(frames.end() - 5, frames.end()));
}

}  // namespace
}  // namespace vexo::testing
