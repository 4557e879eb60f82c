// The AOR AR-8000 / AR-5000 driver: command text of every operation, the mode, bandwidth and
// frequency fields, and the shape of an unacknowledged set (flushes, command delay, Handle 0),
// on the virtual clock.
#include "drivers/aor_receivers.h"

#include <gtest/gtest.h>

#include <functional>

#include "drivers/port_test_support.h"

namespace vexo::drivers {
namespace {

using testing::ScriptedReply;

class AorTest : public testing::PortStationTest {
 protected:
  AorTest() {
    dev = attach(1, '\r');
    openHandle(1, 1);
    st.ports.CommandDelay[1] = 0.05;
    st.ports.ReplyTimeout[1] = 0.3;
  }
  // Everything the receiver got, commands joined in arrival order.
  std::string sent() const {
    std::string all;
    for (const auto& c : dev->commands) all += c;
    return all;
  }

  std::shared_ptr<testing::ScriptedDevice> dev;
};

TEST(AorFields, FrequencyIsTenDigitsOfWholeHertz) {
  struct Case {
    double hz;
    const char* digits;
  } cases[] = {
      {145800000, "0145800000"},  {436500000.4, "0436500000"}, {2.5, "0000000002"},
      {3.5, "0000000004"},        {0, "0000000000"},           {-1000, "0000000000"},
      {9999999999, "9999999999"}, {1.2e10, "9999999999"},
  };
  for (const Case& c : cases) EXPECT_EQ(AorFrequencyDigits(c.hz), c.digits) << c.hz;
}

TEST(AorFields, ModeDigitsDifferBetweenTheModels) {
  struct Case {
    const char* mode;
    const char* ar8000;
    const char* ar5000;
  } cases[] = {
      {"FM-W", "0", "0"}, {"fm", "1", "0"}, {"Fm-N", "1", "0"}, {"am", "2", "1"}, {"USB", "3", "3"},
      {"lsb", "4", "2"},  {"cw", "5", "4"}, {"CW-N", "5", ""},  {"psk", "", ""},  {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AR8000ModeDigit(c.mode), c.ar8000) << c.mode;
    EXPECT_EQ(AR5000ModeDigit(c.mode), c.ar5000) << c.mode;
  }
}

TEST(AorFields, BandwidthDigitSteps) {
  struct Case {
    double khz;
    char digit;
  } cases[] = {{-3, '0'}, {0, '0'},  {0.99, '0'}, {1, '1'},  {2.4, '1'}, {4.5, '2'}, {9.9, '2'},
               {10, '3'}, {25, '4'}, {49.9, '4'}, {50, '5'}, {150, '6'}, {1000, '6'}};
  for (const Case& c : cases) EXPECT_EQ(AR5000BandwidthDigit(c.khz), c.digit) << c.khz;
}

TEST_F(AorTest, EveryOperationSendsItsText) {
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* text;  // "" = nothing sent
  } cases[] = {
      {"SetFreq", [&] { AR8000RadioSetFreq(ctx, 145800000, 1); }, "RF0145800000\r"},
      {"On", [&] { AR8000RadioOn(ctx, 1); }, "ST000050\r"},
      {"Off", [&] { AR8000RadioOff(ctx, 1); }, "VA\rEX\r"},
      {"AR8000 fm", [&] { AR8000RadioSetMode(ctx, "FM", 1); }, "MD1\r"},
      {"AR8000 cw-n", [&] { AR8000RadioSetMode(ctx, "cw-n", 1); }, "MD5\r"},
      {"AR8000 unknown", [&] { AR8000RadioSetMode(ctx, "rtty", 1); }, ""},
      {"AR5000 lsb", [&] { AR5000RadioSetMode(ctx, "LSB", 1); }, "MD2\r"},
      {"AR5000 cw-n", [&] { AR5000RadioSetMode(ctx, "cw-n", 1); }, ""},
      {"BW 4.5", [&] { AR5000RadioSetBW(ctx, 4.5, 1); }, "BW2\r"},
      {"BW 2.4", [&] { AR5000RadioSetBW(ctx, 2.4, 1); }, "BW1\r"},
      {"BW 0", [&] { AR5000RadioSetBW(ctx, 0, 1); }, "BW0\r"},
  };
  for (const Case& c : cases) {
    dev->commands.clear();
    const double t0 = now();
    c.call();
    EXPECT_EQ(sent(), c.text) << c.name;
    // A command is followed by the command delay; a skipped one returns at once.
    if (*c.text)
      EXPECT_GE(now() - t0, 0.05 - 1e-9) << c.name;
    else
      EXPECT_EQ(now(), t0) << c.name;
  }
}

TEST_F(AorTest, StaleInputIsFlushedAndTheAnswerIsNotRead) {
  dev->script.push_back(ScriptedReply{"STALE\r\n"});
  dev->repeat = ScriptedReply{"\r\n"};
  ctx.write(1, "RX\r");
  sim.clock.sleepUntil(now() + 0.1);
  ASSERT_GT(ctx.inCount(1), 0);
  AR8000RadioSetFreq(ctx, 435e6, 1);
  EXPECT_EQ(dev->commands.back(), "RF0435000000\r");
  // The stale line went before the command; the answer came during the command delay and
  // is left for the next operation's flush.
  EXPECT_EQ(ctx.readAll(1), "\r\n");
}

TEST_F(AorTest, HandleZeroSendsNothingAndStillWaitsItsDelay) {
  st.ports.CommandDelay[0] = 0.02;
  const double t0 = now();
  AR8000RadioSetFreq(ctx, 145.8e6, 0);
  AR8000RadioOff(ctx, 0);
  EXPECT_TRUE(dev->commands.empty());
  EXPECT_GE(now() - t0, 0.04 - 1e-9);
}

}  // namespace
}  // namespace vexo::drivers
