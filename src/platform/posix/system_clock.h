// SystemClock: the real clock. Monotonic seconds for waits, local time of day for logs.
#pragma once

#include "platform/clock.h"

namespace vexo::posix {

class SystemClock : public platform::Clock {
 public:
  double now() const override;
  std::string timeOfDay() const override;
  void sleepUntil(double deadline) override;
};

}  // namespace vexo::posix
