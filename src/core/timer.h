// Timer: a window's timer control (DDEPollTimer, RadioControlLoopTimer, SliderTimer, ...).
//
// Interval in milliseconds, 1..65535; setting an interval outside that range keeps the
// previous one (an interval of 0 is accepted and means the timer never ticks). While enabled
// it ticks every interval on the engine loop. A tick that arrives while a handler is still
// running is not queued twice: the next tick is scheduled when the current one starts, so a
// slow handler makes ticks late, never re-entrant.
#pragma once

#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/event_loop.h"

namespace vexo::core {

class Timer {
 public:
  Timer(std::string name, platform::EventLoop& loop, const platform::Clock& clock, int intervalMs,
        bool enabled = false);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  const std::string& name() const { return name_; }
  int interval() const { return intervalMs_; }
  // Returns false (and keeps the previous interval) for a value outside 0..65535.
  bool setInterval(long long ms);
  bool enabled() const { return enabled_; }
  void setEnabled(bool on);

  std::function<void()> onTick;

 private:
  void schedule();
  void fire();
  std::string name_;
  platform::EventLoop& loop_;
  const platform::Clock& clock_;
  int intervalMs_;
  bool enabled_ = false;
  bool pending_ = false;
  platform::EventLoop::TimerId id_ = 0;
};

}  // namespace vexo::core
