/*
 * Checks the text generated for given second offsets in a satellite pass schedule, from the idle
 * stretches to the Doppler shift and the elevation peak.
 */
#include "sim/demo_pass.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace vexo::sim {
namespace {

TEST(DemoPass, IdleThenAPassWithDopplerThenIdleAgain) {
  DemoPassShape shape;
  EXPECT_EQ(DemoPassText(shape, 0), "NO SATELLITE");
  EXPECT_EQ(DemoPassText(shape, shape.idleSeconds + shape.passSeconds + 1), "NO SATELLITE");

  double az = 0, el = 0, up = 0, down = 0;
  char name[16] = {};
  std::string rise = DemoPassText(shape, shape.idleSeconds + 1);
  // The %15s limit leaves one byte of name for the terminator; requiring all five fields keeps
  // later checks from reading unparsed zeros.
  ASSERT_EQ(std::sscanf(rise.c_str(), "SN%15s AZ%lf EL%lf UP%lf UMLSB DN%lf DMUSB", name, &az, &el,
                        &up, &down),
            5)
      << rise;
  EXPECT_STREQ(name, "AO-07");
  EXPECT_GT(down, shape.downlinkHz);  // approaching: the downlink is heard high
  EXPECT_LT(up, shape.uplinkHz);
  // 145.95 MHz * 6 / 299792 km/s gives about 2921 Hz, inside the tolerance.
  EXPECT_NEAR(down - shape.downlinkHz, 2920, 10);  // 145.95 MHz at 6 km/s

  std::string top = DemoPassText(shape, shape.idleSeconds + shape.passSeconds / 2);
  ASSERT_EQ(std::sscanf(top.c_str(), "SN%15s AZ%lf EL%lf", name, &az, &el), 3);
  EXPECT_NEAR(el, shape.maxElevation, 0.05);
  // The schedule repeats.
  EXPECT_EQ(DemoPassText(shape, 100), DemoPassText(shape, 100 + DemoPassPeriod(shape)));
}

}  // namespace
}  // namespace vexo::sim
