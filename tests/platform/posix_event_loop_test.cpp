#include "platform/posix/posix_event_loop.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>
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

// A watched descriptor wakes the loop when its bytes come (a device's reply), once; a
// cancelled watch never runs, and a watch with no bytes leaves the loop asleep until a timer.
TEST(PosixEventLoop, WatchedDescriptorsRunTheirTaskWhenBytesArriveOnce) {
  SystemClock clock;
  PosixEventLoop loop(clock);
  int reply[2], quiet[2];
  ASSERT_EQ(::pipe(reply), 0);
  ASSERT_EQ(::pipe(quiet), 0);
  std::vector<std::string> seen;
  const double t0 = clock.now();
  loop.whenReadable(reply[0], [&] { seen.push_back("reply"); });
  auto gone = loop.whenReadable(reply[0], [&] { seen.push_back("cancelled"); });
  loop.whenReadable(quiet[0], [&] { seen.push_back("quiet"); });
  loop.cancelWatch(gone);
  loop.callAt(t0 + 0.02, [&] {
    seen.push_back("write");
    ASSERT_EQ(::write(reply[1], "x", 1), 1);
  });
  loop.callAt(t0 + 0.1, [&] {
    seen.push_back("end");
    loop.quit();
  });
  loop.run();
  EXPECT_EQ(seen, (std::vector<std::string>{"write", "reply", "end"}));
  // The byte is still there (the loop only looked): the spent watch did not run again.
  char c = 0;
  EXPECT_EQ(::read(reply[0], &c, 1), 1);
  for (int fd : {reply[0], reply[1], quiet[0], quiet[1]}) ::close(fd);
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
