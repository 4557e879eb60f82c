// Clock: the one source of time for the engine.
//
// Every delay, pace and reply time-out of the station measures time with now() and sleeps
// with sleepUntil(): the real clock sleeps the thread, the virtual clock of sim/ advances
// simulated time (running simulated-device events on the way), so tests of ten-second message
// windows or 66 rotor time-outs run in microseconds. Waits never spin the CPU.
#pragma once

#include <string>

namespace vexo::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time, seconds. Only differences mean anything.
  virtual double now() const = 0;
  // Local time of day as "HH:MM:SS", for log lines.
  virtual std::string timeOfDay() const = 0;
  // Blocks the calling (engine) thread until now() >= deadline.
  virtual void sleepUntil(double deadline) = 0;
};

}  // namespace vexo::platform
