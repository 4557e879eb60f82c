/*
 * Drives a window's controls directly and timers on a virtual clock, and checks which events come
 * out and in what order. Control handlers run inside the call that changes the control, so the
 * control tests need no event loop and can check their counters on the next line. The timer tests
 * share a clock and a loop built on it: ticks are delivered while the loop runs, and a handler
 * that sleeps moves that same clock forward, which makes exact tick times comparable.
 */
#include "core/window_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/timer.h"
#include "sim/virtual_time.h"

namespace vexo::core {
namespace {

using K = ControlKind;

// The handler reads the control back, so the new text must already be stored when it runs. The
// repeated "AO-7" raises no event.
TEST(WindowModel, ChangeHandlerRunsInsideTheWriterOnlyForANewText) {
  Window w("frmTest");
  Control& sat = w.add("Satellite", K::TextBox);
  std::vector<std::string> seen;
  sat.onChange = [&] { seen.push_back(sat.text()); };
  sat.setText("AO-7");
  sat.setText("AO-7");
  sat.setText("FO-29");
  EXPECT_EQ(seen, (std::vector<std::string>{"AO-7", "FO-29"}));
}

// Setting the value from code raises a click just as click() does, while the button cleared by its
// neighbour gets none: revClicks stays 1 after dir takes over.
TEST(WindowModel, OptionButtonsOfAGroupAreExclusiveAndClickOnlyWhenSet) {
  Window w("frmTest");
  Control& rev = w.add("TrackRev", K::OptionButton);
  Control& dir = w.add("TrackDir", K::OptionButton);
  Control& other = w.add("Other", K::OptionButton);
  rev.group = dir.group = 1;
  other.group = 2;
  int revClicks = 0, dirClicks = 0;
  rev.onClick = [&] { ++revClicks; };
  dir.onClick = [&] { ++dirClicks; };
  other.setValue(1);
  rev.setValue(1);
  dir.click();
  EXPECT_FALSE(rev.checked());
  EXPECT_TRUE(dir.checked());
  EXPECT_TRUE(other.checked());  // another group is untouched
  EXPECT_EQ(revClicks, 1);
  EXPECT_EQ(dirClicks, 1);
  dir.click();  // already set: no second click event
  EXPECT_EQ(dirClicks, 1);
}

TEST(WindowModel, ListTextSelectsItsItemAndSelectionUpdatesText) {
  Window w("frmTest");
  Control& list = w.add("DownlinkIndex", K::ComboBox);
  for (const char* s : {"None", "1", "2"}) list.addItem(s);
  int changes = 0, clicks = 0;
  list.onChange = [&] { ++changes; };
  list.onClick = [&] { ++clicks; };
  list.setText("2");
  EXPECT_EQ(list.listIndex(), 2);
  EXPECT_EQ(changes, 1);
  // Selecting by index raises the click; the setText above moved the index without one, so the
  // count is 1 here.
  list.setListIndex(1);
  EXPECT_EQ(list.text(), "1");
  EXPECT_EQ(clicks, 1);
  // No item matches the empty text, so the selection goes to -1.
  list.setText("");
  EXPECT_EQ(list.listIndex(), -1);
  list.removeItem(0);
  EXPECT_EQ(list.items(), (std::vector<std::string>{"1", "2"}));
}

TEST(WindowModel, ObserversSeeEveryChangeAndCanLeave) {
  Window w("frmTest");
  Control& box = w.add("RotorAuto", K::CheckBox, "Auto update");
  std::vector<Prop> props;
  int token = w.subscribe([&](const Control* c, Prop p) {
    if (c == &box) props.push_back(p);
  });
  box.setValue(1);
  box.setEnabled(false);
  box.setForeColour({0, 0, 255});
  w.unsubscribe(token);
  box.setValue(0);
  EXPECT_EQ(props, (std::vector<Prop>{Prop::Value, Prop::Enabled, Prop::ForeColour}));
}

TEST(WindowModel, SliderAndProgressValuesStayInRange) {
  Window w("frmTest");
  Control& bar = w.add("DownlinkRSSI", K::ProgressBar);
  bar.setRange(0, 255);
  bar.setValue(300);
  EXPECT_EQ(bar.value(), 255);
  bar.setValue(-4);
  EXPECT_EQ(bar.value(), 0);
}

class TimerTest : public ::testing::Test {
 protected:
  sim::VirtualClock clock;
  // Keeps a reference to the clock, so the clock must be declared before it.
  sim::VirtualEventLoop loop{clock};
};

TEST_F(TimerTest, TicksEveryIntervalWhileEnabled) {
  Timer t("RadioControlLoopTimer", loop, clock, 1000, true);
  std::vector<double> ticks;
  t.onTick = [&] { ticks.push_back(clock.now()); };
  loop.runUntil(3.5);
  EXPECT_EQ(ticks, (std::vector<double>{1.0, 2.0, 3.0}));
  t.setEnabled(false);
  loop.runUntil(10);
  EXPECT_EQ(ticks.size(), 3u);
}

TEST_F(TimerTest, IntervalOutsideRangeKeepsThePreviousOne) {
  Timer t("DDEPollTimer", loop, clock, 1000, false);
  EXPECT_FALSE(t.setInterval(65536));
  EXPECT_FALSE(t.setInterval(-1));
  EXPECT_EQ(t.interval(), 1000);
  EXPECT_TRUE(t.setInterval(250));
  EXPECT_EQ(t.interval(), 250);
}

TEST_F(TimerTest, ZeroIntervalNeverTicks) {
  Timer t("RadioControlLoopTimer", loop, clock, 0, true);
  int ticks = 0;
  t.onTick = [&] { ++ticks; };
  loop.runUntil(100);
  EXPECT_EQ(ticks, 0);
}

// The tick at 1.0 sleeps until 3.5, past the one due at 2.0; the overdue tick runs as soon as the
// handler returns, and the next follows at 6.0 in the same way.
TEST_F(TimerTest, SlowHandlerMakesTicksLateNeverReentrant) {
  Timer t("RadioControlLoopTimer", loop, clock, 1000, true);
  int depth = 0, maxDepth = 0;
  std::vector<double> ticks;
  t.onTick = [&] {
    maxDepth = std::max(maxDepth, ++depth);
    ticks.push_back(clock.now());
    clock.sleepUntil(clock.now() + 2.5);  // a slow radio
    --depth;
  };
  loop.runUntil(6.5);
  EXPECT_EQ(maxDepth, 1);
  EXPECT_EQ(ticks, (std::vector<double>{1.0, 3.5, 6.0}));
}

// Re-enabling starts a full interval from that moment: 1.0 + 0.3 asleep + 1.0 gives 2.3, then 3.6;
// the next would be 4.9, beyond the run.
TEST_F(TimerTest, StoppingDuringOwnTickAndRestartingCountsFromNow) {
  Timer t("RadioControlLoopTimer", loop, clock, 1000, true);
  std::vector<double> ticks;
  t.onTick = [&] {
    ticks.push_back(clock.now());
    t.setEnabled(false);
    clock.sleepUntil(clock.now() + 0.3);
    t.setEnabled(true);
  };
  loop.runUntil(4);
  ASSERT_EQ(ticks.size(), 3u);
  EXPECT_DOUBLE_EQ(ticks[0], 1.0);
  EXPECT_NEAR(ticks[1], 2.3, 1e-9);
  EXPECT_NEAR(ticks[2], 3.6, 1e-9);
}

}  // namespace
}  // namespace vexo::core
