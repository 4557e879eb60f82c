// The Icom CI-V driver: frame bytes of every operation, frequency encoding, the reply reader,
// acknowledgement and retry rules, messages, Bidir 0 and Handle 0, on the virtual clock.
#include "drivers/icom_civ.h"

#include <gtest/gtest.h>

#include <functional>

#include "drivers/port_test_support.h"
#include "sim/icom_civ.h"

namespace vexo::drivers {
namespace {

using testing::Bytes;
using testing::ScriptedReply;

constexpr int kAddr = 0x20;
constexpr double kByte = 10.0 / 9600;  // seconds per byte at 9600 baud
const std::string kAck = "FE FE E0 20 FB FD";
const std::string kNak = "FE FE E0 20 FA FD";

class CivTest : public testing::PortStationTest {
 protected:
  CivTest() {
    dev = attach(1);
    openHandle(1, 1);
    st.ports.CommandDelay[1] = 0.05;
    st.ports.ReplyTimeout[1] = 0.1;
  }
  void answerAll(const std::string& hex) { dev->repeat = ScriptedReply{Bytes(hex)}; }
  void answerNext(const std::string& hex) { dev->script.push_back(ScriptedReply{Bytes(hex)}); }
  std::string message() const { return st.frmMessage.Label1.text(); }
  int messages() const { return sim.desktop.beeps; }

  std::shared_ptr<testing::ScriptedDevice> dev;
};

TEST(CivFrequencyBytes, RoundsThenEncodesTenDigitsLeastSignificantFirst) {
  struct Case {
    double hz;
    const char* bytes;
  } cases[] = {
      {145800000, "00 00 80 45 01"},
      {145800000.4, "00 00 80 45 01"},
      {145799999.6, "00 00 80 45 01"},  // rounded first: no nibble above 9
      {2.5, "02 00 00 00 00"},          // halves to even
      {3.5, "04 00 00 00 00"},
      {-5, "00 00 00 00 00"},
      {1234567890, "90 78 56 34 12"},
      {12345678901.0, "01 89 67 45 23"},  // digits above the tenth dropped
      {9999999999.6, "00 00 00 00 00"},   // rounds up to eleven digits
      {1e16, "00 00 00 00 00"},
  };
  for (const Case& c : cases) EXPECT_EQ(CivFrequencyBytes(c.hz), Bytes(c.bytes)) << c.hz;
}

TEST(CivReplyText, ClassifiesTheFrameClosedByTheLastEnd) {
  struct Case {
    const char* bytes;
    const char* text;
  } cases[] = {
      {"FE FE E0 20 FB FD", "01:"},
      {"FE FE E0 20 FA FD", "02:"},
      {"FE FE 20 E0 07 B0 FD FE FE E0 20 FB FD", "01:"},  // echo and reply in one read
      {"FE FE 20 E0 07 B0 FD", "03:"},                    // the echo alone
      {"FE FE 20 E0 0F 00 FD FE FE E0 20 FA FD", "02:"},
      {"FE FE E0 20 03 00 00 80 45 01 FD", "10: 145800000"},
      {"FE FE E0 20 02 00 00 00 44 01 2D 00 00 00 48 01 FD", "11: 144000000 148000000"},
      {"FE FE E0 20 15 02 01 28 FD", "40: 128"},
      {"FE FE E0 20 0C 56 34 12 FD", "60: 123456"},
      {"FE FE E0 20 04 05 01 FD", ""},  // a reply this driver does not decode
      {"00 FE FE E0 20 FB FD", "01:"},  // noise before the frame
      {"20 FE E0 20 FB FD", "00:"},     // a lone preamble byte
      {"FE FE E0 FB FD", "00:"},        // too short
      {"FE FE E0 20 FB", "00:"},        // no end byte
      {"", "00:"},
      {"FE FE E0 20 03 FD", "00:"},  // frequency reply without its data
      {"FE FE E0 20 03 00 00 FD", "00:"},
      // Garbled data: nibbles above 9 or a meter beyond its scale are no reading.
      {"FE FE E0 20 03 00 00 8A 45 01 FD", "00:"},
      {"FE FE E0 20 03 FF FF FF FF FF FD", "00:"},
      {"FE FE E0 20 02 00 00 00 44 01 2D 00 00 00 F8 01 FD", "00:"},
      {"FE FE E0 20 15 02 02 56 FD", "00:"},
      {"FE FE E0 20 15 02 02 55 FD", "40: 255"},
      {"FE FE E0 20 15 02 0B 00 FD", "00:"},
      {"FE FE E0 20 0C 56 3C 12 FD", "00:"},
  };
  for (const Case& c : cases) EXPECT_EQ(CivReplyText(Bytes(c.bytes)), c.text) << c.bytes;
}

TEST_F(CivTest, EveryOperationSendsItsFrame) {
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* frame;
  } cases[] = {
      {"SetFreq", [&] { IC821RadioSetFreq(ctx, 145800000, kAddr, 1, 1); },
       "FE FE 20 E0 05 00 00 80 45 01 FD"},
      {"MS", [&] { IC821RadioMS(ctx, kAddr, 1, 1); }, "FE FE 20 E0 07 B0 FD"},
      {"Main", [&] { IC821RadioMain(ctx, kAddr, 1, 1); }, "FE FE 20 E0 07 D0 FD"},
      {"Sub", [&] { IC821RadioSub(ctx, kAddr, 1, 1); }, "FE FE 20 E0 07 D1 FD"},
      {"VFO", [&] { IC821RadioVFO(ctx, kAddr, 1, 1); }, "FE FE 20 E0 07 FD"},
      {"VFOA", [&] { IC706RadioSetVFOA(ctx, kAddr, 1, 1); }, "FE FE 20 E0 07 00 FD"},
      {"VFOB", [&] { IC706RadioSetVFOB(ctx, kAddr, 1, 1); }, "FE FE 20 E0 07 01 FD"},
      {"Mem", [&] { IC821RadioMem(ctx, kAddr, 1, 1); }, "FE FE 20 E0 08 FD"},
      {"CancelSplit", [&] { IC821RadioCancelSplit(ctx, kAddr, 1, 1); }, "FE FE 20 E0 0F 00 FD"},
      {"SetSplit", [&] { IC821RadioSetSplit(ctx, kAddr, 1, 1); }, "FE FE 20 E0 0F 01 FD"},
      {"CancelDuplex", [&] { IC821RadioCancelDuplex(ctx, kAddr, 1, 1); }, "FE FE 20 E0 0F 10 FD"},
      {"On", [&] { ICR8500RadioOn(ctx, kAddr, 1, 1); }, "FE FE 20 E0 18 01 FD"},
      {"Off", [&] { ICR8500RadioOff(ctx, kAddr, 1, 1); }, "FE FE 20 E0 18 00 FD"},
      {"ReadFreq", [&] { IC821RadioReadFreq(ctx, kAddr, 1); }, "FE FE 20 E0 03 FD"},
      {"BandLimits", [&] { IC821RadioReadBandLimits(ctx, kAddr, 1); }, "FE FE 20 E0 02 FD"},
      {"RSSI", [&] { IC706RadioReadRSSI(ctx, kAddr, 1); }, "FE FE 20 E0 15 02 FD"},
      {"Rotor", [&] { IC821RadioSetFreq(ctx, 45 + 1000 * 30, 0xDD, 0, 1); },
       "FE FE DD E0 05 45 00 03 00 00 FD"},
  };
  for (const Case& c : cases) {
    dev->commands.clear();
    st.ports.health[1] = {};  // each operation on a device not yet found silent
    answerNext(kAck);         // the reads get no data and retry; only the first frame matters
    c.call();
    ASSERT_FALSE(dev->commands.empty()) << c.name;
    EXPECT_EQ(dev->commands.front(), Bytes(c.frame)) << c.name;
  }
}

TEST_F(CivTest, ModeTablesPickBytesByLowerCaseNameAndSkipUnknownModes) {
  using SetMode = void (*)(const DriverContext&, std::string_view, int, int, int);
  struct Case {
    SetMode op;
    const char* mode;
    const char* frame;  // "" = nothing sent
  } cases[] = {
      {IC821RadioSetMode, "LSB", "FE FE 20 E0 06 00 FD"},
      {IC821RadioSetMode, "usb", "FE FE 20 E0 06 01 FD"},
      {IC821RadioSetMode, "Cw-N", "FE FE 20 E0 06 03 FD"},
      {IC821RadioSetMode, "FM-W", "FE FE 20 E0 06 05 FD"},
      {IC821RadioSetMode, "AM", ""},
      {ICR7000RadioSetMode, "usb", "FE FE 20 E0 06 05 00 FD"},
      {ICR7000RadioSetMode, "fm-n", "FE FE 20 E0 06 05 02 FD"},
      {ICR7000RadioSetMode, "fm-w", "FE FE 20 E0 06 05 01 FD"},
      {ICR7000RadioSetMode, "am", ""},
      {ICR8500RadioSetMode, "lsb", "FE FE 20 E0 06 00 01 FD"},
      {ICR8500RadioSetMode, "AM", "FE FE 20 E0 06 02 02 FD"},
      {ICR8500RadioSetMode, "fm-w", "FE FE 20 E0 06 06 01 FD"},
      {ICR8500RadioSetMode, "CW", "FE FE 20 E0 06 03 01 FD"},    // CW, normal filter
      {ICR8500RadioSetMode, "cw-n", "FE FE 20 E0 06 03 02 FD"},  // CW, narrow filter
      {ICR8500RadioSetMode, "PSK", ""},
  };
  answerAll(kAck);
  for (const Case& c : cases) {
    dev->commands.clear();
    c.op(ctx, c.mode, kAddr, 1, 1);
    if (*c.frame == '\0') {
      EXPECT_TRUE(dev->commands.empty()) << c.mode;
    } else {
      ASSERT_EQ(dev->commands.size(), 1u) << c.mode;
      EXPECT_EQ(dev->commands[0], Bytes(c.frame)) << c.mode;
    }
  }
  EXPECT_EQ(messages(), 0);
}

TEST_F(CivTest, EchoAndReplyInOneReadAreAcceptedWithoutWaiting) {
  dev->repeat = ScriptedReply{"", Bytes("FE FE 20 E0 07 B0 FD FE FE E0 20 FB FD")};
  double t0 = now();
  IC821RadioMS(ctx, kAddr, 1, 1);
  EXPECT_EQ(messages(), 0);
  EXPECT_NEAR(now() - t0, 7 * kByte, 1e-9);  // the frame's wire time, no reply time-out
}

TEST_F(CivTest, EchoFirstThenTheAcknowledgementIsAccepted) {
  dev->repeat = ScriptedReply{Bytes(kAck), Bytes("FE FE 20 E0 07 D0 FD"), 0.02};
  ctx.write(1, CivFrame(kAddr, "\x07\xD0"));
  ctx.waitOutEmpty(1);
  EXPECT_EQ(IC821RadioReadFrame(ctx, 1), "03:");
  EXPECT_EQ(IC821RadioReadFrame(ctx, 1), "01:");

  IC821RadioMain(ctx, kAddr, 1, 1);
  EXPECT_EQ(messages(), 0);
}

TEST_F(CivTest, ReplyWhoseFirstByteCameWithTheEchoIsNotLost) {
  // One read brings the echo's end byte and the reply's first preamble byte.
  dev->repeat = ScriptedReply{Bytes("FE E0 20 FB FD"), Bytes("FE FE 20 E0 07 B0 FD FE"), 0.01};
  IC821RadioMS(ctx, kAddr, 1, 1);
  EXPECT_EQ(messages(), 0);
  EXPECT_EQ(dev->commands.size(), 1u);
}

TEST_F(CivTest, EchoAloneIsNotAnAcknowledgement) {
  dev->repeat = ScriptedReply{"", Bytes("FE FE 20 E0 07 D0 FD")};
  IC821RadioMain(ctx, kAddr, 1, 1);
  EXPECT_EQ(messages(), 1);
  EXPECT_EQ(message(), "Comms. Error during\rIcom CI-V Set MainBand");
}

TEST_F(CivTest, ReaderBufferHoldsOneHundredAndOneBytes) {
  for (int filler : {95, 96}) {
    SCOPED_TRACE(filler);
    dev->repeat = ScriptedReply{"", std::string(filler, '\x00') + Bytes(kAck)};
    ctx.write(1, CivFrame(kAddr, "\x07"));
    ctx.waitOutEmpty(1);
    EXPECT_EQ(IC821RadioReadFrame(ctx, 1), filler == 95 ? "01:" : "00:");
    ctx.readAll(1);
  }
}

TEST_F(CivTest, SilentRadioFailsTheFrequencySetWithoutFloodingTheBus) {
  double t0 = now();
  EXPECT_EQ(IC821RadioSetFreq(ctx, 145800000, kAddr, 1, 1), 0);
  EXPECT_EQ(messages(), 1);
  EXPECT_EQ(message(), "Comms. Error during\rIcom CI-V Set Frequency");
  // The first attempt waits for its reply until three reply time-outs have passed empty; from
  // then on the radio counts as not answering: the later attempts neither wait nor put a frame
  // on the bus (a frame never follows one whose reply or time-out has not come).
  EXPECT_EQ(dev->commands.size(), 1u);
  EXPECT_NEAR(now() - t0, 11 * kByte + 3 * 0.1, 1e-6);
}

// A frame that is no reply, then three reply time-outs without a byte: the radio counts as not
// answering, and the set's later attempts put nothing more on the bus.
TEST_F(CivTest, GarbledReplyThenSilenceEndsTheSetWithoutFloodingTheBus) {
  answerNext("FE FE E0 20 FD");
  answerNext(kAck);
  EXPECT_EQ(IC821RadioSetFreq(ctx, 435000000, kAddr, 1, 1), 0);
  EXPECT_EQ(dev->commands.size(), 1u);
  EXPECT_EQ(messages(), 1);
}

TEST_F(CivTest, RejectionsComplainExceptForTheSplitSet) {
  answerAll(kNak);
  IC821RadioSetSplit(ctx, kAddr, 1, 1);
  EXPECT_EQ(messages(), 0);
  IC821RadioCancelSplit(ctx, kAddr, 1, 1);
  EXPECT_EQ(messages(), 1);
  EXPECT_EQ(message(), "Comms. Error during\rIcom CI-V Cancel Split Command");
  EXPECT_EQ(dev->commands.size(), 2u);  // sets other than the frequency make one attempt
}

TEST_F(CivTest, SplitSetComplainsWhenNoFrameCameBack) {
  IC821RadioSetSplit(ctx, kAddr, 1, 1);
  EXPECT_EQ(message(), "Comms. Error during\rIcom CI-V Set Split Command");
}

TEST_F(CivTest, VfoSelectReturnsTheLastStatus) {
  answerNext(kAck);
  EXPECT_EQ(IC706RadioSetVFOA(ctx, kAddr, 1, 1), 1);
  answerAll(kNak);
  EXPECT_EQ(IC706RadioSetVFOB(ctx, kAddr, 1, 1), 2);
  EXPECT_EQ(IC706RadioSetVFOA(ctx, kAddr, 0, 1), 0);  // Bidir 0: nothing read
}

TEST_F(CivTest, BidirZeroReadsNothingAndPausesOneCommandDelayAfterTheFrameLeaves) {
  answerAll(kAck);
  double t0 = now();
  EXPECT_EQ(IC821RadioSetFreq(ctx, 145800000, kAddr, 0, 1), 1);
  EXPECT_NEAR(now() - t0, 11 * kByte + 0.05, 1e-9);
  EXPECT_EQ(dev->commands.size(), 1u);
  EXPECT_EQ(ctx.inCount(1), 6);  // the radio's answer is still waiting, unread
  EXPECT_EQ(messages(), 0);
}

TEST_F(CivTest, HandleZeroDropsWritesAndReadersTimeOut) {
  st.ports.ReplyTimeout[0] = 0.25;
  double t0 = now();
  EXPECT_EQ(IC821RadioReadFrame(ctx, 0), "00:");
  EXPECT_NEAR(now() - t0, 0.25, 1e-9);
  EXPECT_EQ(IC821RadioSetFreq(ctx, 145800000, kAddr, 0, 0), 1);
  EXPECT_EQ(IC821RadioReadFreq(ctx, kAddr, 0), 0);
  EXPECT_TRUE(dev->commands.empty());
}

TEST_F(CivTest, ReadsTakeTheirValueFromTheExpectedReply) {
  answerNext("FE FE E0 20 03 00 00 80 45 01 FD");
  EXPECT_EQ(IC821RadioReadFreq(ctx, kAddr, 1), 145800000);
  answerNext("FE FE E0 20 15 02 02 55 FD");
  EXPECT_EQ(IC706RadioReadRSSI(ctx, kAddr, 1), 255);
  answerNext("FE FE E0 20 02 00 00 00 44 01 2D 00 00 00 48 01 FD");
  auto edges = IC821RadioReadBandLimits(ctx, kAddr, 1);
  EXPECT_EQ(edges[0], 144000000);
  EXPECT_EQ(edges[1], 148000000);
  EXPECT_EQ(messages(), 0);
}

TEST_F(CivTest, ReplyIsTakenTheMomentItsLastByteArrives) {
  // Bus echo of the query, then the frequency reply paced at the baud.
  dev->repeat =
      ScriptedReply{Bytes("FE FE E0 20 03 00 00 80 45 01 FD"), Bytes("FE FE 20 E0 03 FD")};
  double t0 = now();
  EXPECT_EQ(IC821RadioReadFreq(ctx, kAddr, 1), 145800000);
  EXPECT_NEAR(now() - t0, (6 + 11) * kByte, 1e-9);
}

// A read takes the reply with its expected status; an earlier one of another kind (an
// acknowledgement, band edges) is read past within the same wait.
TEST_F(CivTest, ReadsTakeTheReplyWithTheExpectedStatus) {
  answerNext(
      "FE FE E0 20 FB FD FE FE E0 20 02 00 00 00 44 01 2D 00 00 00 48 01 FD "
      "FE FE E0 20 03 00 50 34 12 04 FD");
  EXPECT_EQ(IC821RadioReadFreq(ctx, kAddr, 1), 412345000);
  EXPECT_EQ(dev->commands.size(), 1u);
}

TEST_F(CivTest, FailedReadsReturnTheirDefaultsAndOnlyBandEdgesComplain) {
  EXPECT_EQ(IC821RadioReadFreq(ctx, kAddr, 1), 0);
  EXPECT_EQ(IC706RadioReadRSSI(ctx, kAddr, 1), 0);
  // The first read's first query found the radio silent: nothing more went on the bus.
  EXPECT_EQ(dev->commands.size(), 1u);
  EXPECT_EQ(messages(), 0);
  auto edges = IC821RadioReadBandLimits(ctx, kAddr, 1);
  EXPECT_EQ(edges[0], 0);
  EXPECT_EQ(edges[1], 999999999);
  EXPECT_EQ(message(), "Comms. Error during\rIcom CI-V Read Band Limits");
}

// Against the simulated radio: echo on the bus, state that the commands change.
class CivSimTest : public testing::PortStationTest {
 protected:
  CivSimTest() {
    radio = sim::IcomCivSim::Make("IC-910");
    sim.serial.attach(2, radio);
    openHandle(1, 2, 19200);
    st.ports.CommandDelay[1] = 0.01;
    st.ports.ReplyTimeout[1] = 0.05;
  }
  std::shared_ptr<sim::IcomCivSim> radio;
};

TEST_F(CivSimTest, FrequencySetAndReadBackThroughTheBusEcho) {
  int a = radio->address();
  EXPECT_EQ(IC821RadioSetFreq(ctx, 145912345.5, a, 1, 1), 1);
  EXPECT_EQ(radio->dialHz(), 145912346);
  EXPECT_EQ(IC821RadioReadFreq(ctx, a, 1), 145912346);
  auto edges = IC821RadioReadBandLimits(ctx, a, 1);
  EXPECT_LE(edges[0], 145912346);
  EXPECT_GE(edges[1], 145912346);
  EXPECT_EQ(sim.desktop.beeps, 0);
}

TEST_F(CivSimTest, RadioThatRejectsOrFallsSilentFailsTheSet) {
  int a = radio->address();
  radio->faults.set(sim::DeviceFaults::Mode::Reject);  // refused: said once, not tried again
  EXPECT_EQ(IC821RadioSetFreq(ctx, 145800000, a, 1, 1), kFrequencyRefused);
  EXPECT_EQ(radio->frames().size(), 1u);
  radio->faults.set(sim::DeviceFaults::Mode::Silent);  // found silent: nothing more is sent
  radio->clearFrames();
  EXPECT_EQ(IC821RadioSetFreq(ctx, 145800000, a, 1, 1), 0);
  EXPECT_EQ(radio->frames().size(), 1u);
  radio->faults.set(sim::DeviceFaults::Mode::EchoOnly);
  EXPECT_EQ(IC821RadioReadFreq(ctx, a, 1), 0);
}

}  // namespace
}  // namespace vexo::drivers
