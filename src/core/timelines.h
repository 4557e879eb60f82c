// Timelines: device work that waits, run without holding the engine.
//
// Every device keeps its own time. Work on a device (a rotor command and its pause, a radio's
// control-loop tick, an activation, a park) is a job on that device's timeline. Jobs of one
// timeline run one after another, in the order given; jobs of different timelines overlap.
// A job runs on the engine thread on a stack of its own (platform::Fibers): when it waits (a
// command delay, a reply, a rotor pause) the engine goes on with its other events — the link,
// the other devices, the windows, the endpoints — and the job continues when its wait is over.
//
//   engine thread:  link poll ─ window ─ rotor job ··(pause)·· ─ radio job ··(reply)·· ─ ...
//   rotor line:     [command][ pause ........................ ][command]
//   radio line:          [tick: read ·· set ·· read][tick ...]
//
// Without fibers (none given, the state most tests and tools build) a job runs at once and
// its waits sleep the clock, exactly as the engine always did.
//
// Waits go through the clock (clock()): sleeping it inside a job yields the job, outside any
// job it sleeps. Only the engine thread uses a Timelines.
#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/blocking_calls.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/fibers.h"

namespace vexo::core {

// The radios' timeline, the rotor's, and the tracking link's (a poll waiting for the tracking
// program's answers).
enum class Line : unsigned char { Radios, Rotor, Link };
inline constexpr int kLines = 3;

class Timelines {
 public:
  // `blocking`: where calls into libraries that wait on their devices themselves run (aside());
  // none: they run on the engine thread.
  Timelines(platform::EventLoop& loop, platform::Clock& clock, platform::Fibers* fibers,
            platform::BlockingCalls* blocking = nullptr);
  ~Timelines();
  Timelines(const Timelines&) = delete;
  Timelines& operator=(const Timelines&) = delete;

  // Whether the line's jobs run on their timeline (fibers were given and the line overlaps) or
  // at once, their waits sleeping the engine.
  bool overlapping(Line line) const { return fibers_ && overlaps_[static_cast<int>(line)]; }
  void setOverlapping(Line line, bool on) { overlaps_[static_cast<int>(line)] = on; }

  // Queues `job` on `line`; it starts when the line is free (at once if it is free now and no
  // job is running, else after the current event). A job with a `slot` replaces a job of the
  // same slot that has not started yet: the newest rotor position, one pending tick.
  void run(Line line, std::function<void()> job, std::string slot = {});
  // Forgets the line's job of `slot` that has not started yet, and ends the one running at its
  // current wait (what it waits for is no longer wanted: a rotor's pause at shut-down).
  void drop(Line line, const std::string& slot);
  // Asks the line's running job to end at its next exchange boundary: it checks
  // givingWay() between exchanges (a tick before a satellite change's radio switch).
  void askToGiveWay(Line line);
  // Whether the job running now was asked to give way.
  bool givingWay() const { return runningLine_ && state(*runningLine_).giveWay; }
  // Whether the line has a job running or waiting to start.
  bool busy(Line line) const;
  bool busy() const { return busy(Line::Radios) || busy(Line::Rotor) || busy(Line::Link); }
  // Whether the code running now is a job (its waits yield).
  bool inJob() const;
  // Whether the code running now is a job of `line`.
  bool inJob(Line line) const { return inJob() && runningLine_ == line; }
  // Ends all work for good: jobs not started are dropped, jobs waiting are unwound (their waits
  // throw), and nothing new starts. For the owner's end, while what the jobs use still exists.
  void endAll();
  // Calls `then` once no line has work left (at once when none has).
  void whenIdle(std::function<void()> then);

  // Inside a job, on a loop that watches descriptors: yields until descriptor `fd` has bytes to
  // read (or hung up) or the clock reaches `deadline`. False, at once, when it cannot (outside
  // a job, or a loop that watches nothing): the caller looks for the bytes itself.
  bool waitReadable(int fd, double deadline);

  // Runs `call` beside the engine, on `lane` of the blocking calls: for a library that waits on
  // its device by itself (Hamlib). Inside a job the job yields until the call has returned, so
  // the engine goes on meanwhile; elsewhere the caller waits for it (behind the lane's call
  // under way). Without blocking calls it runs here. A call is never abandoned half-way: a job
  // dropped meanwhile ends once its call has returned, so `call` may use the job's locals.
  void aside(int lane, const std::function<void()>& call);

  // The clock the engine's waits use: now() as the platform's; sleepUntil() yields inside a job.
  platform::Clock& clock() { return clock_; }

 private:
  struct Job {
    std::function<void()> work;
    std::string slot;
  };
  struct LineState {
    std::deque<Job> queue;
    platform::Fibers::Id running = 0;
    std::string runningSlot;
    bool dropRunning = false;  // the running job ends at its current wait
    bool giveWay = false;      // the running job ends at its next exchange boundary
    bool startPosted = false;
  };
  class YieldingClock : public platform::Clock {
   public:
    explicit YieldingClock(Timelines& t) : t_(t) {}
    double now() const override { return t_.base_.now(); }
    std::string timeOfDay() const override { return t_.base_.timeOfDay(); }
    void sleepUntil(double deadline) override { t_.waitUntil(deadline); }

   private:
    Timelines& t_;
  };
  struct Cancelled {};

  void waitUntil(double deadline);
  void startNext(Line line);
  void resume(Line line, platform::Fibers::Id fiber);
  void finished(Line line);
  LineState& state(Line line) { return lines_[static_cast<int>(line)]; }
  const LineState& state(Line line) const { return lines_[static_cast<int>(line)]; }

  platform::EventLoop& loop_;
  platform::Clock& base_;
  platform::Fibers* fibers_;
  platform::BlockingCalls* blocking_;
  YieldingClock clock_;
  LineState lines_[kLines];
  bool overlaps_[kLines] = {true, true, true};
  std::vector<std::function<void()>> idleWaiters_;
  std::optional<Line> runningLine_;  // the line of the job running now
  std::exception_ptr failure_;       // what a job threw, thrown again outside it
  bool cancelling_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for wake-ups still pending
};

}  // namespace vexo::core
