/*
 * Reads monotonic seconds and sleeps to absolute points on that same clock, so deadlines must be
 * built from now(), not wall time.
 */
#include "platform/posix/system_clock.h"

#include <cerrno>
#include <cmath>
#include <ctime>

namespace vexo::posix {

double SystemClock::now() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

std::string SystemClock::timeOfDay() const {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  return buf;
}

void SystemClock::sleepUntil(double deadline) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(std::floor(deadline));
  ts.tv_nsec = static_cast<long>((deadline - std::floor(deadline)) * 1e9);
  // Rounding can yield a whole second: -1e-20 floors to -1, leaving 1.0; clock_nanosleep rejects
  // 1000000000 ns, hence the carry.
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000L;
  }
  // Being absolute, the deadline does not move when a signal restarts the sleep.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

}  // namespace vexo::posix
