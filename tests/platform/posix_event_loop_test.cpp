#include "platform/posix/posix_event_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/posix/system_clock.h"

namespace vexo::posix {
namespace {

TEST(PosixEventLoop, RunsTasksPostedFromOtherThreadsInOrderOnItsOwnThread) {
  SystemClock clock;
  PosixEventLoop loop(clock);
  std::vector<int> seen;
  std::thread::id engine;
  std::thread runner([&] {
    engine = std::this_thread::get_id();
    loop.run();
  });
  for (int i = 0; i < 100; ++i) loop.post([&, i] { seen.push_back(i); });
  std::atomic<bool> ranOnEngine{false};
  loop.post([&] {
    ranOnEngine = std::this_thread::get_id() == engine;
    loop.quit();
  });
  runner.join();
  ASSERT_EQ(seen.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_TRUE(ranOnEngine);
}

TEST(PosixEventLoop, TimersFireInDueOrderAndCancelledOnesNever) {
  SystemClock clock;
  PosixEventLoop loop(clock);
  std::vector<int> order;
  double t0 = clock.now();
  loop.callAt(t0 + 0.03, [&] { order.push_back(3); });
  auto gone = loop.callAt(t0 + 0.02, [&] { order.push_back(99); });
  loop.callAt(t0 + 0.01, [&] { order.push_back(1); });
  loop.callAt(t0 + 0.05, [&] { loop.quit(); });
  loop.cancel(gone);
  loop.run();
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
  EXPECT_GE(clock.now() - t0, 0.05);
}

TEST(SystemClock, SleepUntilSleepsAtLeastToTheDeadline) {
  SystemClock clock;
  double deadline = clock.now() + 0.02;
  clock.sleepUntil(deadline);
  EXPECT_GE(clock.now(), deadline);
  EXPECT_EQ(clock.timeOfDay().size(), 8u);
}

}  // namespace
}  // namespace vexo::posix
