// Virtual time: a clock and an event loop that run on simulated seconds.
//
// VirtualClock keeps "now" and a queue of simulated-device events (a byte arriving, a
// rotor reaching its target). Sleeping advances now to the deadline, running every device
// event due on the way, so a driver waiting for a reply gets it at the exact simulated wire
// time and a ten-second wait costs nothing. VirtualEventLoop runs the engine's posted tasks
// and timers in time order on the same clock; device events interleave with them.
// Deterministic: the same test gives the same result every run. Single-threaded by design:
// unlike the real loop, post() must be called from the thread that runs the loop.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/event_loop.h"

namespace vexo::sim {

class VirtualClock : public platform::Clock {
 public:
  // startSecondsSinceMidnight: the local time of day at now() == 0.
  explicit VirtualClock(double startSecondsSinceMidnight = 12 * 3600.0)
      : dayOffset_(startSecondsSinceMidnight) {}

  double now() const override { return now_; }
  std::string timeOfDay() const override;
  void sleepUntil(double deadline) override;

  // Device side: runs fn when the clock reaches `when` (during a sleep or a loop step).
  using EventId = std::uint64_t;
  EventId schedule(double when, std::function<void()> fn);
  void cancel(EventId id);
  // Advances event by event until pred() holds or the deadline; returns pred().
  bool advanceUntil(double deadline, const std::function<bool()>& pred);
  // Time of the earliest pending device event, or +infinity.
  double nextEventTime() const;
  // Sets now forward without running anything (used by the loop after it ran events).
  void advanceTo(double t);

 private:
  void runOne();
  double now_ = 0;
  double dayOffset_;
  EventId nextId_ = 1;
  std::multimap<double, std::pair<EventId, std::function<void()>>> events_;
};

class VirtualEventLoop : public platform::EventLoop {
 public:
  explicit VirtualEventLoop(VirtualClock& clock) : clock_(clock) {}

  void post(Task task) override;
  TimerId callAt(double when, Task task) override;
  void cancel(TimerId id) override;
  // Runs until quit() or until nothing is left to do.
  void run() override;
  void quit() override { quit_ = true; }

  // Runs posted tasks, timers and device events in time order until the clock reaches t
  // (or quit() was called). Returns false when the loop was quit.
  bool runUntil(double t);
  bool runFor(double seconds) { return runUntil(clock_.now() + seconds); }
  // Runs the tasks posted so far (and any they post) without advancing time.
  void drainPosted();
  bool quitRequested() const { return quit_; }
  std::size_t pendingTimers() const { return timers_.size(); }

 private:
  VirtualClock& clock_;
  bool quit_ = false;
  TimerId nextId_ = 1;
  std::multimap<std::pair<double, TimerId>, Task> timers_;
  std::vector<Task> posted_;
};

}  // namespace vexo::sim
