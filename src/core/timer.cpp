/*
 * Builds a repeating tick from single calls of the event loop: each firing books the next call
 * before running the handler, so the handler can still change the interval or disable the timer.
 * At most one call is pending, and it captures `this`, so the destructor must cancel it.
 */
#include "core/timer.h"

namespace vexo::core {

Timer::Timer(std::string name, platform::EventLoop& loop, const platform::Clock& clock,
             int intervalMs, bool enabled)
    : name_(std::move(name)), loop_(loop), clock_(clock), intervalMs_(intervalMs) {
  setEnabled(enabled);
}

Timer::~Timer() {
  if (pending_) loop_.cancel(id_);
}

bool Timer::setInterval(long long ms) {
  if (ms < 0 || ms > 65535) return false;
  intervalMs_ = static_cast<int>(ms);
  if (enabled_) schedule();  // a new interval restarts the count, as a timer control does
  return true;
}

void Timer::setEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  if (on) {
    schedule();
  } else if (pending_) {
    loop_.cancel(id_);
    pending_ = false;
  }
}

void Timer::schedule() {
  if (pending_) {
    loop_.cancel(id_);
    pending_ = false;
  }
  if (!enabled_ || intervalMs_ == 0) return;
  pending_ = true;
  // 250 ms adds 0.25 s, counted from now, not from when the last tick was due.
  id_ = loop_.callAt(clock_.now() + intervalMs_ / 1000.0, [this] { fire(); });
}

void Timer::fire() {
  pending_ = false;
  if (!enabled_ || intervalMs_ == 0) return;
  schedule();
  if (onTick) onTick();
}

}  // namespace vexo::core
