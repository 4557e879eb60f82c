// Device timelines on virtual time: waits inside a job yield to the engine, jobs of one line
// keep their order, lines overlap, a pending slot keeps only its newest job, and jobs still
// waiting when the timelines end are unwound.
#include "core/timelines.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/fibers.h"
#include "platform/posix/lane_threads.h"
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

// A library that waits on its device by itself (Hamlib) runs its calls beside the engine.
class TimelinesAside : public ::testing::Test {
 protected:
  posix::SystemClock clock;
  posix::PosixEventLoop loop{clock};
  posix::UcontextFibers fibers;
  posix::LaneThreads blocking;
  std::vector<std::string> trace;  // engine thread only

  // A call that waits until the test opens the gate (a device that takes its time).
  std::mutex m;
  std::condition_variable cv;
  bool gateOpen = false;
  void openGate() {
    {
      std::lock_guard lock(m);
      gateOpen = true;
    }
    cv.notify_all();
  }
  void waitAtGate() {
    std::unique_lock lock(m);
    cv.wait(lock, [this] { return gateOpen; });
  }
  // Runs the loop until `lines` has no work left (or 5 s, which fails the test).
  void runUntilIdle(Timelines& lines) {
    bool idle = false;
    loop.post([&] { lines.whenIdle([&] { idle = true, loop.quit(); }); });
    loop.callAt(clock.now() + 5, [&] { loop.quit(); });
    loop.run();
    EXPECT_TRUE(idle);
  }
};

TEST_F(TimelinesAside, TheJobWaitsForItsCallWhileTheEngineAndTheOtherLineGoOn) {
  Timelines lines(loop, clock, &fibers, &blocking);
  int result = 0;  // a local of the job the call writes, as a driver's read-back does
  lines.run(Line::Radios, [&] {
    int got = 0;
    lines.aside(4, [&] {
      waitAtGate();
      got = 145800000;
    });
    result = got;
    trace.push_back("radio has its reply");
  });
  lines.run(Line::Rotor, [&] {
    lines.clock().sleepUntil(clock.now() + 0.02);
    trace.push_back("rotor pause over");
    openGate();
  });
  loop.post([&] { trace.push_back("engine served"); });
  runUntilIdle(lines);
  EXPECT_EQ(trace,
            (std::vector<std::string>{"engine served", "rotor pause over", "radio has its reply"}));
  EXPECT_EQ(result, 145800000);
}

TEST_F(TimelinesAside, ADroppedJobEndsOnlyOnceItsCallHasReturned) {
  Timelines lines(loop, clock, &fibers, &blocking);
  std::atomic<bool> callReturned = false;
  bool wentOn = false;
  lines.run(
      Line::Radios,
      [&] {
        int local = 0;
        lines.aside(4, [&] {
          waitAtGate();
          local = 1;  // the job's stack must still be there
          callReturned = true;
        });
        wentOn = local == 1;
      },
      "tick");
  loop.post([&] {
    lines.drop(Line::Radios, "tick");
    trace.push_back(callReturned ? "drop waited for the call" : "drop returned at once");
    openGate();
  });
  runUntilIdle(lines);
  EXPECT_EQ(trace, (std::vector<std::string>{"drop returned at once"}));
  EXPECT_TRUE(callReturned);
  EXPECT_FALSE(wentOn);  // the job ended at its wait
}

TEST_F(TimelinesAside, OutsideAJobTheCallerWaitsBehindTheLanesCallUnderWay) {
  Timelines lines(loop, clock, &fibers, &blocking);
  std::vector<std::string> order;  // written by the lane, read once it has returned
  lines.run(Line::Radios, [&] {
    lines.aside(4, [&] {
      waitAtGate();
      order.push_back("tick's read");
    });
  });
  std::thread opener([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    openGate();
  });
  lines.aside(4, [&] { order.push_back("release"); });  // a port released from a window
  opener.join();
  EXPECT_EQ(order, (std::vector<std::string>{"tick's read", "release"}));
  runUntilIdle(lines);
}

TEST_F(TimelinesAside, TimelinesEndingWithACallUnderWayWaitForItAndUnwindTheJob) {
  std::atomic<bool> callReturned = false;
  int released = 0;
  bool wentOn = false;
  std::thread opener;
  {
    Timelines lines(loop, clock, &fibers, &blocking);
    lines.run(Line::Radios, [&] {
      Held h{released};
      lines.aside(4, [&] {
        waitAtGate();
        callReturned = true;
      });
      wentOn = true;
    });
    opener = std::thread([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      openGate();
    });
  }
  opener.join();
  EXPECT_TRUE(callReturned);
  EXPECT_EQ(released, 1);
  EXPECT_FALSE(wentOn);
  loop.callAt(clock.now() + 0.05, [&] { loop.quit(); });
  loop.run();  // the wake-up the call left behind does nothing
}

TEST(TimelinesAsideWithoutThreads, TheCallRunsHereAtOnce) {
  sim::VirtualClock clock;
  sim::VirtualEventLoop loop{clock};
  posix::UcontextFibers fibers;
  Timelines lines{loop, clock, &fibers};
  const auto caller = std::this_thread::get_id();
  bool here = false;
  lines.run(Line::Radios,
            [&] { lines.aside(4, [&] { here = std::this_thread::get_id() == caller; }); });
  EXPECT_TRUE(here);
  EXPECT_FALSE(lines.busy());
}

}  // namespace
}  // namespace vexo::core
