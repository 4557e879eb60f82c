// Shared driver shapes: reply texts, the three frame-reading styles with their buffers, the
// reply loop, the set without acknowledgement, Handle 0 and the command log lines.
#include "drivers/driver_conventions.h"

#include <gtest/gtest.h>

#include "drivers/port_test_support.h"

namespace vexo::drivers {
namespace {

using testing::Bytes;
using testing::ScriptedReply;

// Runs the helpers shared by the drivers against a scripted device on a virtual clock, so elapsed
// times can be compared to the nanosecond. The reply-text test needs no port; the fixture tests
// use a device on COM 1 through handle 1, and ask() queues one reply and sends the query that
// triggers it. Clock, station and device live for one whole test, so a test that leaves bytes
// unread lets them arrive and drains them before its next step.
constexpr double kByte = 10.0 / 9600;

TEST(ReplyTexts, StatusAndWordsFollowTheContract) {
  EXPECT_EQ(ReplyText(kNoReply), "00:");
  EXPECT_EQ(ReplyText(kAcknowledged), "01:");
  EXPECT_EQ(ReplyText(kFrequency, "145800000"), "10: 145800000");
  EXPECT_EQ(ReplyText(kBandEdges, "144000000", "148000000"), "11: 144000000 148000000");
  struct Case {
    const char* text;
    int status;
    double word2;
  } cases[] = {
      {"00:", 0, 0},
      {"", 0, 0},
      {"02:", 2, 0},
      {"10: 145800000", 10, 145800000},
      {"1020:  145800000 USB", 1020, 145800000},
      {"40: 12", 40, 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplyStatus(c.text), c.status) << c.text;
    // Words count from 1 and the status is word 1, so word 2 of "40: 12" is 12. A missing word
    // reads as 0, and the two blanks after "1020:" separate like one.
    EXPECT_EQ(ReplyNumber(c.text, 2), c.word2) << c.text;
  }
}

// A device on COM 1 (handle 1) that answers each ';'-terminated command from a script.
class ConventionsTest : public testing::PortStationTest {
 protected:
  ConventionsTest() {
    dev = attach(1, ';');
    openHandle(1, 1);
    st.ports.CommandDelay[1] = 0.05;
    st.ports.ReplyTimeout[1] = 0.1;
  }
  // Sends a query and lets it reach the device.
  void ask(ScriptedReply reply) {
    // The reply has to be queued before the query goes out, because the device takes it when the
    // ';' reaches it.
    dev->script.push_back(std::move(reply));
    ctx.write(1, "Q;");
    ctx.waitOutEmpty(1);
  }
  std::shared_ptr<testing::ScriptedDevice> dev;
};

TEST_F(ConventionsTest, FixedFramesNeedExactlyTheirCount) {
  struct Case {
    const char* name;
    // The second string arrives at once as one block; the first follows byte by byte after the
    // delay. {"45", "123", 0.08} thus delivers "123", 0.08 s of silence, then "45".
    ScriptedReply reply;
    bool valid;
  } cases[] = {
      {"exact, paced", {"12345"}, true},
      {"exact, in one read", {"", "12345"}, true},
      {"one byte too many", {"", "123456"}, false},
      {"one byte short", {"1234"}, false},
      {"beyond the buffer", {"", std::string(12, 'x')}, false},
      {"gap shorter than the time-out", {"45", "123", 0.08}, true},
      {"gap longer than the time-out", {"45", "123", 0.15}, false},
  };
  for (const Case& c : cases) {
    ask(c.reply);
    Frame f = ReadFixedFrame(ctx, 1, 5, kFt847Buffer);
    EXPECT_EQ(f.valid(), c.valid) << c.name;
    EXPECT_LE(f.bytes.size(), kFt847Buffer) << c.name;
    // One second outlasts the longest gap in the table, so bytes a case left unread or still due
    // are in the input when it is drained, and cannot count towards the next frame.
    sim.clock.sleepUntil(now() + 1);
    ctx.readAll(1);
  }
}

TEST_F(ConventionsTest, FixedFrameClockRestartsWithEveryByte) {
  // At 300 baud each byte takes 33 ms: five take longer than one time-out in all.
  auto slow = attach(2, ';');
  openHandle(2, 2, 300);
  st.ports.ReplyTimeout[2] = 0.1;
  // ask() is tied to handle 1, so the exchange on handle 2 is written out.
  slow->script.push_back({"12345"});
  ctx.write(2, "Q;");
  ctx.waitOutEmpty(2);
  double t0 = now();
  Frame f = ReadFixedFrame(ctx, 2, 5, kFt847Buffer);
  EXPECT_TRUE(f.valid());
  EXPECT_EQ(f.bytes, "12345");
  // Five bytes of 10 bits at 300 baud take 50 / 300 = 0.167 s. One 0.1 s deadline for the whole
  // frame would expire before the fifth byte.
  EXPECT_GT(now() - t0, 0.15);
}

TEST_F(ConventionsTest, TerminatedFramesCountTheTimeOutFromTheCall) {
  ask({"FA00145800000;"});
  Frame f = ReadTerminatedFrame(ctx, 1, ';', kKenwoodAckBuffer);
  EXPECT_TRUE(f.valid());
  EXPECT_EQ(f.bytes, "FA00145800000;");

  // The seven paced bytes need 7 * 10 / 9600 = 0.0073 s after the pause, so the ';' is due at
  // about 0.102 s, just past the 0.1 s limit.
  ask({"800000;", "FA00145", 0.095});  // no gap exceeds the time-out, the whole does
  double t0 = now();
  f = ReadTerminatedFrame(ctx, 1, ';', kKenwoodAckBuffer);
  EXPECT_FALSE(f.valid());
  EXPECT_NEAR(now() - t0, 0.1, 1e-9);
  sim.clock.sleepUntil(now() + 1);
  ctx.readAll(1);

  ask({"", std::string(45, 'x') + ";"});
  f = ReadTerminatedFrame(ctx, 1, ';', kKenwoodAckBuffer);
  EXPECT_TRUE(f.overflow);
  EXPECT_FALSE(f.valid());
  // All 46 bytes come in one block; the frame keeps only a buffer's worth, and the closing ';'
  // does not make it valid.
  EXPECT_EQ(f.bytes.size(), kKenwoodAckBuffer);
}

TEST_F(ConventionsTest, ReplyLoopStopsAtTheExpectedStatusOrAfterFiveTimeOuts) {
  int calls = 0;
  double t0 = now();
  std::string last = AwaitReply(ctx, 1, kAcknowledged, [&] {
    ++calls;
    // The reader itself has to move the clock: five calls of 0.1 s use up the loop's 0.5 s.
    sim.clock.sleepUntil(now() + 0.1);  // a reader that hears nothing
    return std::string("00:");
  });
  EXPECT_EQ(last, "00:");
  EXPECT_EQ(calls, 5);
  EXPECT_NEAR(now() - t0, 0.5, 1e-9);

  calls = 0;
  // A status that is neither the expected one nor a rejection, here "03:", makes the loop call the
  // reader again.
  last = AwaitReply(ctx, 1, kAcknowledged, [&] { return ++calls == 2 ? "01:" : "03:"; });
  EXPECT_EQ(last, "01:");
  EXPECT_EQ(calls, 2);

  // A zero time-out on the virtual clock still ends.
  st.ports.ReplyTimeout[1] = 0;
  calls = 0;
  AwaitReply(ctx, 1, kAcknowledged, [&] { return ++calls, std::string("00:"); });
  // One read happens even with no time allowed. This reader leaves the clock still, so the loop
  // has to end on reaching its deadline, not only on passing it.
  EXPECT_EQ(calls, 1);
}

// A rejection is the device's answer: the loop ends there instead of waiting out its time.
TEST_F(ConventionsTest, ReplyLoopEndsAtARejection) {
  int calls = 0;
  const double t0 = now();
  std::string last = AwaitReply(ctx, 1, kAcknowledged, [&] {
    sim.clock.sleepUntil(now() + 0.1);
    return ++calls == 1 ? std::string("02:") : std::string("00:");
  });
  EXPECT_EQ(last, "02:");
  EXPECT_EQ(calls, 1);
  EXPECT_NEAR(now() - t0, 0.1, 1e-9);
}

TEST_F(ConventionsTest, UnacknowledgedSetFlushesWritesAndPausesTheCommandDelay) {
  ask({"stale"});
  sim.clock.sleepUntil(now() + 0.1);
  ASSERT_GT(ctx.inCount(1), 0);
  // Forgets the "Q;" from ask(), so the count below covers the set alone.
  dev->commands.clear();
  double t0 = now();
  SendUnacknowledged(ctx, "FA00145800000;", 1);
  // The 14 bytes take about 0.015 s on the wire, yet the total is 0.05 s: the pause runs from the
  // write and includes the sending time.
  EXPECT_NEAR(now() - t0, 0.05, 1e-9);
  EXPECT_EQ(ctx.inCount(1), 0);
  ASSERT_EQ(dev->commands.size(), 1u);
  EXPECT_EQ(dev->commands[0], "FA00145800000;");
}

TEST_F(ConventionsTest, HandleZeroDropsWritesAndReadersWaitTheirTimeOut) {
  st.ports.ReplyTimeout[0] = 0.3;
  st.ports.CommandDelay[0] = 0.02;
  SendUnacknowledged(ctx, "FA00145800000;", 0);
  EXPECT_TRUE(dev->commands.empty());
  double t0 = now();
  EXPECT_FALSE(ReadFixedFrame(ctx, 0, 5, kFt847Buffer).valid());
  EXPECT_FALSE(ReadTerminatedFrame(ctx, 0, ';', kKenwoodAckBuffer).valid());
  EXPECT_EQ(WaitThenTake(ctx, 0, 0.3), "");
  // Three waits of 0.3 s each; the clock was read after the set, so its 0.02 s pause is not
  // included.
  EXPECT_NEAR(now() - t0, 0.9, 1e-9);
}

TEST_F(ConventionsTest, WaitThenTakeWaitsTheWholeTimeAndTakesEverything) {
  ask({"ABCDE", "", 0.1});
  double t0 = now();
  // The text is complete by about 0.105 s, but the call still lasts the full 0.2 s.
  EXPECT_EQ(WaitThenTake(ctx, 1, 0.2), "ABCDE");
  EXPECT_NEAR(now() - t0, 0.2, 1e-9);
}

TEST_F(ConventionsTest, CommandLinesAreWrittenOnlyWhileCommandLoggingIsOn) {
  st.frmRadio.CheckLog.setValue(0);
  LogCommand(ctx, "FT-817 Set Frequency sending:", Bytes("FE FE 00 0A"));
  EXPECT_TRUE(logLines().empty());
  st.frmRadio.CheckLogCom.setValue(1);
  LogCommand(ctx, "FT-817 Set Frequency sending:", Bytes("FE FE 00 0A"));
  LogReply(ctx, "FT-817 Read Frequency received:", Bytes("14 58 00 00 0C"));
  LogReply(ctx, "FT-817 Read Frequency received:", "");
  // CheckLog is still 0 here, so these lines depend on CheckLogCom alone. Bytes print in hex
  // without a leading zero, 0A as "Ah ", and an empty reply still logs its heading.
  EXPECT_EQ(logLines(), (std::vector<std::string>{
                            "FT-817 Set Frequency sending:FEh FEh 0h Ah ",
                            "FT-817 Read Frequency received:14h 58h 0h 0h Ch ",
                            "FT-817 Read Frequency received:",
                        }));
}

}  // namespace
}  // namespace vexo::drivers
