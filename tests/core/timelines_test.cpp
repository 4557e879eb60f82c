// Device timelines on virtual time: waits inside a job yield to the engine, jobs of one line
// keep their order, lines overlap, a pending slot keeps only its newest job, and jobs still
// waiting when the timelines end are unwound.
#include "core/timelines.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/posix/fibers.h"
#include "platform/posix/posix_event_loop.h"
#include "platform/posix/system_clock.h"
#include "sim/virtual_time.h"

namespace vexo::core {
namespace {

class TimelinesTest : public ::testing::Test {
 protected:
  sim::VirtualClock clock;
  sim::VirtualEventLoop loop{clock};
  posix::UcontextFibers fibers;
  Timelines lines{loop, clock, &fibers};
  std::vector<std::string> trace;

  void mark(const std::string& what) {
    trace.push_back(what + "@" + std::to_string(static_cast<int>(clock.now() * 1000)));
  }
  // A job that writes `name`, waits `seconds` (a command delay, a rotor pause) and writes again.
  std::function<void()> exchange(std::string name, double seconds) {
    return [this, name, seconds] {
      mark(name + " sent");
      platform::Clock& c = lines.clock();
      c.sleepUntil(c.now() + seconds);
      mark(name + " done");
    };
  }
};

TEST_F(TimelinesTest, ALongRotorPauseHoldsNeitherTheRadiosNorTheEngine) {
  lines.run(Line::Rotor, exchange("rotor", 3.0));
  lines.run(Line::Radios, exchange("tick1", 0.2));
  lines.run(Line::Radios, exchange("tick2", 0.2));
  // The engine is back at once: nothing has waited yet.
  EXPECT_EQ(clock.now(), 0.0);
  bool engineServed = false;
  loop.callAt(0.1, [&] { engineServed = true; });
  loop.runFor(5);
  EXPECT_TRUE(engineServed);
  EXPECT_EQ(trace,
            (std::vector<std::string>{"rotor sent@0", "tick1 sent@0", "tick1 done@200",
                                      "tick2 sent@200", "tick2 done@400", "rotor done@3000"}));
  EXPECT_FALSE(lines.busy());
}

TEST_F(TimelinesTest, APendingSlotKeepsOnlyTheNewestJob) {
  lines.run(Line::Rotor, exchange("az10", 3.0), "position");  // starts at once
  lines.run(Line::Rotor, exchange("az20", 3.0), "position");  // waits for the line
  lines.run(Line::Rotor, exchange("az30", 3.0), "position");  // replaces az20
  loop.runFor(10);
  EXPECT_EQ(trace, (std::vector<std::string>{"az10 sent@0", "az10 done@3000", "az30 sent@3000",
                                             "az30 done@6000"}));
}

TEST_F(TimelinesTest, ADroppedSlotEndsItsRunningJobAtItsWaitAndForgetsTheWaitingOne) {
  lines.run(Line::Rotor, exchange("az10", 3.0), "position");
  lines.run(Line::Rotor, exchange("az20", 3.0), "position");
  lines.run(Line::Rotor, exchange("close", 0.1));
  loop.runFor(1);
  lines.drop(Line::Rotor, "position");  // shut-down: the pause after az10 is not waited out
  loop.runFor(5);
  EXPECT_EQ(trace, (std::vector<std::string>{"az10 sent@0", "close sent@1000", "close done@1100"}));
}

// A satellite change asks the tick under way to give way: it ends after the exchange it is in
// (it looks between exchanges), and the switch starts then, not after the whole tick.
TEST_F(TimelinesTest, AJobAskedToGiveWayEndsAtItsNextExchangeBoundary) {
  lines.run(Line::Radios, [&] {
    for (const char* step : {"read", "other", "down", "up"}) {
      if (lines.givingWay()) return;
      exchange(step, 0.3)();
    }
  });
  loop.callAt(0.4, [&] {
    lines.askToGiveWay(Line::Radios);
    lines.run(Line::Radios, exchange("switch", 0.1));
  });
  loop.runFor(3);
  EXPECT_EQ(trace,
            (std::vector<std::string>{"read sent@0", "read done@300", "other sent@300",
                                      "other done@600", "switch sent@600", "switch done@700"}));
  // Asking a line that runs nothing leaves the next job alone.
  trace.clear();
  lines.askToGiveWay(Line::Radios);
  lines.run(Line::Radios, [&] { mark(lines.givingWay() ? "gave way" : "ran"); });
  EXPECT_EQ(trace, (std::vector<std::string>{"ran@3000"}));
}

TEST_F(TimelinesTest, WorkAJobStartsOnItsOwnLineRunsInsideIt) {
  lines.run(Line::Radios, [&] {
    mark("switch");
    lines.run(Line::Radios, exchange("activate", 0.5));  // the line is the job's own
    mark("after");
    lines.run(Line::Rotor, exchange("rotor", 0.1));  // another line: queued, not run here
    mark("end");
  });
  loop.runFor(2);
  EXPECT_EQ(trace,
            (std::vector<std::string>{"switch@0", "activate sent@0", "activate done@500",
                                      "after@500", "end@500", "rotor sent@500", "rotor done@600"}));
}

TEST_F(TimelinesTest, IdleWaitersRunWhenTheLastJobEnds) {
  int idle = 0;
  lines.whenIdle([&] { ++idle; });
  EXPECT_EQ(idle, 1);  // nothing to wait for
  lines.run(Line::Radios, exchange("park down", 1.0));
  lines.run(Line::Rotor, exchange("rotor", 0.3));
  lines.whenIdle([&] {
    ++idle;
    mark("exit");
  });
  loop.runFor(5);
  EXPECT_EQ(idle, 2);
  EXPECT_EQ(trace.back(), "exit@1000");
}

TEST_F(TimelinesTest, AFailureInAJobReachesTheEngine) {
  lines.run(Line::Radios, [&] {
    lines.clock().sleepUntil(1);
    throw std::runtime_error("driver fault");
  });
  EXPECT_THROW(loop.runFor(2), std::runtime_error);
  EXPECT_FALSE(lines.busy());
}

// Something a job holds on its stack across a wait.
struct Held {
  int& released;
  ~Held() { ++released; }
};

TEST(TimelinesEnd, JobsStillWaitingAreUnwound) {
  sim::VirtualClock clock;
  sim::VirtualEventLoop loop{clock};
  posix::UcontextFibers fibers;
  int released = 0;
  bool resumedPastTheWait = false;
  {
    Timelines lines{loop, clock, &fibers};
    lines.run(Line::Rotor, [&] {
      Held h{released};
      lines.clock().sleepUntil(100);
      resumedPastTheWait = true;
    });
    loop.runFor(1);
    EXPECT_EQ(released, 0);
  }
  EXPECT_EQ(released, 1);
  EXPECT_FALSE(resumedPastTheWait);
  loop.runFor(200);  // the wake-up left behind does nothing
}

TEST(TimelinesWithoutFibers, JobsRunAtOnceAndWaitsSleep) {
  sim::VirtualClock clock;
  sim::VirtualEventLoop loop{clock};
  Timelines lines{loop, clock, nullptr};
  std::vector<double> at;
  lines.run(Line::Rotor, [&] {
    lines.clock().sleepUntil(3);
    at.push_back(clock.now());
  });
  lines.run(Line::Radios, [&] { at.push_back(clock.now()); });
  EXPECT_EQ(at, (std::vector<double>{3, 3}));
}

// On the program's own loop a job waiting for a reply sleeps on the device's descriptor: it
// goes on when the bytes come (the engine serving its other events meanwhile), and at its
// deadline when none come.
TEST(TimelinesOnTheProgramsLoop, AJobWaitingForBytesGoesOnWhenTheyComeOrAtItsDeadline) {
  posix::SystemClock clock;
  posix::PosixEventLoop loop(clock);
  posix::UcontextFibers fibers;
  Timelines lines(loop, clock, &fibers);
  int reply[2], silent[2];
  ASSERT_EQ(::pipe(reply), 0);
  ASSERT_EQ(::pipe(silent), 0);
  const double t0 = clock.now();
  std::vector<std::string> trace;
  lines.run(Line::Radios, [&] {
    EXPECT_TRUE(lines.waitReadable(reply[0], t0 + 5));
    char c = 0;
    trace.push_back(::read(reply[0], &c, 1) == 1 ? std::string("reply ") + c : "no reply");
  });
  double silentDone = 0;
  lines.run(Line::Rotor, [&] {
    EXPECT_TRUE(lines.waitReadable(silent[0], t0 + 0.1));
    silentDone = clock.now();
    trace.push_back("silent at its deadline");
  });
  EXPECT_FALSE(lines.waitReadable(reply[0], t0 + 1));  // outside a job: the caller looks itself
  loop.callAt(t0 + 0.01, [&] { trace.push_back("engine served"); });
  loop.callAt(t0 + 0.03, [&] { ASSERT_EQ(::write(reply[1], "R", 1), 1); });
  loop.callAt(t0 + 0.2, [&] { loop.quit(); });
  loop.run();
  EXPECT_EQ(trace,
            (std::vector<std::string>{"engine served", "reply R", "silent at its deadline"}));
  EXPECT_GE(silentDone, t0 + 0.1);
  EXPECT_FALSE(lines.busy());
  for (int fd : {reply[0], reply[1], silent[0], silent[1]}) ::close(fd);
}

}  // namespace
}  // namespace vexo::core
