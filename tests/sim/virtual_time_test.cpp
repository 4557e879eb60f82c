/*
 * Checks the virtual clock and the event loop built on it, with no real waiting. Callbacks
 * scheduled on the clock run while a sleep, an advance or the loop moves time forward, and they
 * note what happened in locals captured by reference. The loop adds timers and posted tasks of its
 * own but shares the clock with the device events, so one time line orders them all.
 */
#include "sim/virtual_time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexo::sim {
namespace {

TEST(VirtualTime, SleepingRunsDeviceEventsInTimeOrder) {
  VirtualClock clock;
  std::vector<std::string> order;
  clock.schedule(0.5, [&] { order.push_back("b@" + std::to_string(clock.now())); });
  clock.schedule(0.2, [&] { order.push_back("a@" + std::to_string(clock.now())); });
  clock.schedule(5.0, [&] { order.push_back("late"); });
  clock.sleepUntil(1.0);
  EXPECT_EQ(order, (std::vector<std::string>{"a@0.200000", "b@0.500000"}));
  EXPECT_DOUBLE_EQ(clock.now(), 1.0);
}

TEST(VirtualTime, AdvanceUntilStopsAtTheFirstEventThatSatisfies) {
  VirtualClock clock;
  int bytes = 0;
  clock.schedule(0.010, [&] { ++bytes; });
  clock.schedule(0.020, [&] { ++bytes; });
  EXPECT_TRUE(clock.advanceUntil(1.0, [&] { return bytes > 0; }));
  EXPECT_DOUBLE_EQ(clock.now(), 0.010);
  // Starts from 0.010 and gives up at 0.015, short of the second event at 0.020, so the clock
  // stands at the limit.
  EXPECT_FALSE(clock.advanceUntil(0.015, [&] { return bytes > 1; }));
  EXPECT_DOUBLE_EQ(clock.now(), 0.015);
}

TEST(VirtualTime, CancelledEventNeverRuns) {
  VirtualClock clock;
  bool ran = false;
  auto id = clock.schedule(1, [&] { ran = true; });
  clock.cancel(id);
  clock.sleepUntil(2);
  EXPECT_FALSE(ran);
}

TEST(VirtualTime, TimeOfDayWrapsAtMidnight) {
  // Starts at 86398 s, two seconds before midnight; 3 s later is 86401, shown as 00:00:01.
  VirtualClock clock(23 * 3600 + 59 * 60 + 58);
  EXPECT_EQ(clock.timeOfDay(), "23:59:58");
  clock.sleepUntil(3);
  EXPECT_EQ(clock.timeOfDay(), "00:00:01");
}

TEST(VirtualTime, LoopInterleavesPostedTasksTimersAndDevices) {
  VirtualClock clock;
  VirtualEventLoop loop(clock);
  std::vector<std::string> order;
  loop.callAt(1.0, [&] { order.push_back("timer"); });
  clock.schedule(0.5, [&] { order.push_back("device"); });
  loop.post([&] { order.push_back("posted"); });
  EXPECT_TRUE(loop.runUntil(2.0));
  EXPECT_EQ(order, (std::vector<std::string>{"posted", "device", "timer"}));
  // Times are absolute, and the clock already stands at 2.0. The quit makes runUntil return false
  // and keeps the timer at 4.0 from running.
  loop.callAt(3.0, [&] { loop.quit(); });
  loop.callAt(4.0, [&] { order.push_back("after quit"); });
  EXPECT_FALSE(loop.runUntil(10));
  EXPECT_EQ(order.back(), "timer");
}

}  // namespace
}  // namespace vexo::sim
