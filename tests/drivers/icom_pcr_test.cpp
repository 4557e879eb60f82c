// The Icom PCR-1000 driver: the tuning command and its fields, power, volume, and the signal
// read with its reply forms and time limit, on the virtual clock.
#include "drivers/icom_pcr.h"

#include <gtest/gtest.h>

#include <functional>

#include "drivers/port_test_support.h"

namespace vexo::drivers {
namespace {

using testing::ScriptedReply;

// Runs the receiver driver against a scripted device on COM 1 under a virtual clock. The PcrFields
// tests check the text functions without a port; the fixture tests compare what the device
// received, how long a call took and what stayed in the input. The device ends a command at each
// line feed, so one operation can arrive as several commands, which sent() joins in order.
class PcrTest : public testing::PortStationTest {
 protected:
  PcrTest() {
    dev = attach(1, '\n');
    openHandle(1, 1);
    // A tenth of the reply time-out, so the 0.1 s bound in the signal test tells the two waits
    // apart.
    st.ports.CommandDelay[1] = 0.05;
    st.ports.ReplyTimeout[1] = 0.5;  // not used by this driver
  }
  std::string sent() const {
    std::string all;
    for (const auto& c : dev->commands) all += c;
    return all;
  }

  std::shared_ptr<testing::ScriptedDevice> dev;
};

TEST(PcrFields, TuningCommandCarriesFrequencyModeAndFilter) {
  struct Case {
    double hz;
    const char* mode;
    double khz;
    // After "K0" come ten digits of frequency, two of mode, two of filter and "00". The frequency
    // is held between 0 and 9999999999 to keep its width. The filter steps up exactly at its
    // limit: 9.99 gives 01 and 10 gives 02, 99.9 gives 03 and 100 gives 04.
    const char* command;
  } cases[] = {
      {145800000, "fm", 15, "K00145800000050200\r\n"},
      {436500000.5, "USB", 2.4, "K00436500000010000\r\n"},  // halves to even
      {29400000, "lsb", 4.5, "K00029400000000100\r\n"},
      {137500000, "FM-W", 100, "K00137500000060400\r\n"},
      {10000000, "am", 99.9, "K00010000000020300\r\n"},
      {7030000, "cw-n", 9.99, "K00007030000030100\r\n"},
      {145800000, "fm-n", 10, "K00145800000050200\r\n"},
      {145800000, "packet", 15, "K001458000000200\r\n"},  // unknown mode: field left out
      {-5, "fm", 15, "K00000000000050200\r\n"},
      {2e10, "fm", 15, "K09999999999050200\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PcrTuningCommand(c.hz, c.mode, c.khz), c.command) << c.hz << " " << c.mode;
}

TEST(PcrFields, SignalReplyForms) {
  struct Case {
    const char* reply;
    // The value is the hex number after "I1", in either letter case, with line ends or a "G000"
    // line before it skipped: 3F is 63. Zero stands both for a real "I100" and for an unusable
    // reply, so callers cannot tell them apart.
    int value;
  } cases[] = {
      {"\nI13F", 63},         {"I1FF", 255}, {"\r\nI100", 0}, {"I1 5", 5}, {"\nI1a0\r\n", 160},
      {"G000\nI120\r\n", 32}, {"", 0},       {"G001", 0},     {"I1", 0},   {"I1ZZ", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PcrSignalValue(c.reply), c.value) << c.reply;
}

TEST_F(PcrTest, EveryOperationSendsItsText) {
  struct Case {
    const char* name;
    std::function<void()> call;
    // Volume is limited to 0..255 and sent as two hex digits: 200 becomes C8, 300 becomes FF and
    // -4 becomes 00.
    const char* text;
  } cases[] = {
      {"Set", [&] { ICPCRRadioSet(ctx, 145800000, "fm", 15, 1); }, "K00145800000050200\r\n"},
      {"On", [&] { ICPCRRadioOn(ctx, 1); }, "H101\r\nG300\r\nJ4380\r\n"},
      {"Off", [&] { ICPCRRadioOff(ctx, 1); }, "H100\r\n"},
      {"Vol 10", [&] { ICPCRRadioSetVol(ctx, 10, 1); }, "J400A\r\n"},
      {"Vol 200", [&] { ICPCRRadioSetVol(ctx, 200, 1); }, "J40C8\r\n"},
      {"Vol 300", [&] { ICPCRRadioSetVol(ctx, 300, 1); }, "J40FF\r\n"},
      {"Vol -4", [&] { ICPCRRadioSetVol(ctx, -4, 1); }, "J4000\r\n"},
      {"RSSI", [&] { ICPCRRadioReadRSSI(ctx, 1); }, "I1?\r\n"},
  };
  for (const Case& c : cases) {
    dev->commands.clear();
    const double t0 = now();
    c.call();
    EXPECT_EQ(sent(), c.text) << c.name;
    // The small margin absorbs floating-point rounding in the clock sums.
    EXPECT_GE(now() - t0, 0.05 - 1e-9) << c.name;
  }
}

TEST_F(PcrTest, SetsDropTheAcknowledgementAfterTheCommandDelay) {
  dev->repeat = ScriptedReply{"\nG000\r\n"};
  ICPCRRadioSet(ctx, 145800000, "fm", 15, 1);
  ICPCRRadioSetVol(ctx, 128, 1);
  // Flushing only before each send would leave the second acknowledgement here, so the input has
  // to be dropped after the delay as well.
  EXPECT_EQ(ctx.inCount(1), 0);
}

TEST_F(PcrTest, SignalReadTakesWhatArrivedWithinTheCommandDelay) {
  struct Case {
    const char* name;
    std::optional<ScriptedReply> reply;
    int value;
  } cases[] = {
      {"answer", ScriptedReply{"\nI13F\r\n"}, 63},
      {"silent", std::nullopt, 0},
      {"garbled", ScriptedReply{"\n\x1c\x64\x66\x13\r\n"}, 0},
      {"short", ScriptedReply{"\nI1"}, 0},
      {"after the command delay", ScriptedReply{"\nI13F\r\n", "", 0.1}, 0},
  };
  for (const Case& c : cases) {
    // An empty optional leaves the device without an answer, which is the silent case.
    dev->repeat = c.reply;
    const double t0 = now();
    EXPECT_EQ(ICPCRRadioReadRSSI(ctx, 1), c.value) << c.name;
    // The wait is the command delay (plus the command's wire time), not the reply time-out.
    EXPECT_LT(now() - t0, 0.1) << c.name;
    // Longer than the 0.1 s delay in the table, so a late answer is no longer on its way when
    // another query goes out.
    sim.clock.sleepUntil(now() + 0.2);
  }
}

TEST_F(PcrTest, StaleInputBeforeTheSignalQueryIsNotTakenForTheAnswer) {
  ctx.write(1, "I1?\r\n");
  // Queued after the write but still in time: the query reaches the device only as the virtual
  // clock advances.
  dev->script.push_back(ScriptedReply{"\nI17F\r\n"});
  sim.clock.sleepUntil(now() + 0.1);
  // Had the old answer been kept, its 7F would have read as 127.
  EXPECT_EQ(ICPCRRadioReadRSSI(ctx, 1), 0);  // the scripted answer is used up
}

}  // namespace
}  // namespace vexo::drivers
