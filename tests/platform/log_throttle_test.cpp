// LogThrottle: a flood of like events is one line, then a count a minute.
#include "platform/log_throttle.h"

#include <gtest/gtest.h>

namespace vexo::platform {
namespace {

using Lines = std::vector<std::string>;
using std::chrono::seconds;

TEST(LogThrottle, FirstEventAtOnceThenACountAMinute) {
  LogThrottle t("refused connections");
  const auto t0 = LogThrottle::Clock::time_point{} + std::chrono::hours(1);
  EXPECT_EQ(t.note("refused A", t0), Lines{"refused A"});
  for (int i = 1; i <= 500; ++i) EXPECT_TRUE(t.note("refused B", t0 + seconds(i % 59)).empty());
  EXPECT_EQ(t.flush(t0 + seconds(59)), "");  // the minute is not over
  // The next event after the minute carries the count, then is logged itself.
  EXPECT_EQ(t.note("refused C", t0 + seconds(61)),
            (Lines{"500 more refused connections in the last minute", "refused C"}));
  EXPECT_TRUE(t.note("refused D", t0 + seconds(62)).empty());
  // A quiet minute: flush() tells the count once, and the next event is logged at once.
  EXPECT_EQ(t.flush(t0 + seconds(130)), "1 more refused connections in the last minute");
  EXPECT_EQ(t.flush(t0 + seconds(200)), "");
  EXPECT_EQ(t.note("refused E", t0 + seconds(201)), Lines{"refused E"});
  // Forced (at shut-down): whatever is held, at once.
  EXPECT_TRUE(t.note("refused F", t0 + seconds(202)).empty());
  EXPECT_EQ(t.flush(t0 + seconds(203), true), "1 more refused connections in the last minute");
}

}  // namespace
}  // namespace vexo::platform
