/*
 * Runs simulated device events and engine tasks in time order on a clock that moves only when told
 * to. The clock holds device events and the loop holds timers and posted tasks. The loop
 * repeatedly picks the earlier of the two next times and sleeps the clock to it, which fires the
 * device events due. Both drivers that wait and the loop itself therefore advance the same time.
 */
#include "sim/virtual_time.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace vexo::sim {

std::string VirtualClock::timeOfDay() const {
  // Wraps at midnight: a noon start (43200) plus 43260 s is 86460, which leaves 60 and prints
  // 00:01:00.
  long s = static_cast<long>(std::floor(std::fmod(dayOffset_ + now_, 86400.0)));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", (s / 3600) % 24, (s / 60) % 60, s % 60);
  return buf;
}

VirtualClock::EventId VirtualClock::schedule(double when, std::function<void()> fn) {
  EventId id = nextId_++;
  // A time already past is raised to now. Events with equal times run in the order they were
  // scheduled, as a multimap keeps insertion order for equal keys.
  events_.emplace(std::max(when, now_), std::make_pair(id, std::move(fn)));
  return id;
}

void VirtualClock::cancel(EventId id) {
  for (auto it = events_.begin(); it != events_.end(); ++it) {
    if (it->second.first == id) {
      events_.erase(it);
      return;
    }
  }
}

double VirtualClock::nextEventTime() const {
  return events_.empty() ? std::numeric_limits<double>::infinity() : events_.begin()->first;
}

void VirtualClock::runOne() {
  auto it = events_.begin();
  now_ = std::max(now_, it->first);
  // The event is moved out and erased before it runs, because fn may itself schedule or cancel
  // events. The clock is set first so that fn sees its own due time.
  auto fn = std::move(it->second.second);
  events_.erase(it);
  fn();
}

void VirtualClock::sleepUntil(double deadline) {
  while (!events_.empty() && events_.begin()->first <= deadline) runOne();
  if (deadline > now_) now_ = deadline;
}

bool VirtualClock::advanceUntil(double deadline, const std::function<bool()>& pred) {
  // Tested before any event runs, so a condition that already holds costs no virtual time.
  if (pred()) return true;
  while (!events_.empty() && events_.begin()->first <= deadline) {
    runOne();
    if (pred()) return true;
  }
  if (deadline > now_) now_ = deadline;
  return pred();
}

void VirtualClock::advanceTo(double t) {
  if (t > now_) now_ = t;
}

void VirtualEventLoop::post(Task task) {
  posted_.push_back(std::move(task));
}

VirtualEventLoop::TimerId VirtualEventLoop::callAt(double when, Task task) {
  TimerId id = nextId_++;
  // The id in the key keeps timers set for the same moment in the order they were created.
  timers_.emplace(std::make_pair(when, id), std::move(task));
  return id;
}

void VirtualEventLoop::cancel(TimerId id) {
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->first.second == id) {
      timers_.erase(it);
      return;
    }
  }
}

void VirtualEventLoop::drainPosted() {
  while (!posted_.empty() && !quit_) {
    std::vector<Task> batch;
    // Tasks may post more while running, which would invalidate a loop over posted_ itself; the
    // outer loop picks the new ones up.
    batch.swap(posted_);
    for (auto& t : batch) {
      // A quit from one task drops the remaining tasks of this batch.
      if (quit_) return;
      t();
    }
  }
}

bool VirtualEventLoop::runUntil(double t) {
  while (!quit_) {
    drainPosted();
    if (quit_) break;
    double nextTimer =
        timers_.empty() ? std::numeric_limits<double>::infinity() : timers_.begin()->first.first;
    double nextDevice = clock_.nextEventTime();
    double next = std::min(nextTimer, nextDevice);
    if (next > t) break;
    // On a tie the device goes first, so a timer due at the moment a byte arrives already finds it
    // received.
    if (nextDevice <= nextTimer) {
      clock_.sleepUntil(nextDevice);  // runs the device events due then
      continue;
    }
    clock_.sleepUntil(nextTimer);
    auto it = timers_.begin();
    Task task = std::move(it->second);
    // Erased before the task runs, so the task can set or cancel timers freely.
    timers_.erase(it);
    task();
  }
  if (!quit_) clock_.sleepUntil(t);
  return !quit_;
}

void VirtualEventLoop::run() {
  while (!quit_) {
    drainPosted();
    double nextTimer =
        timers_.empty() ? std::numeric_limits<double>::infinity() : timers_.begin()->first.first;
    double next = std::min(nextTimer, clock_.nextEventTime());
    // Infinity from both sources means no timer or device event is left, so the run ends.
    if (std::isinf(next)) break;
    runUntil(next);
  }
}

}  // namespace vexo::sim
