// The Kenwood drivers (TS-790/TS-2000, TS-711/TS-811, TM-D700/TH-D7): command text of every
// operation, the frequency fields, the reply classification, the waits for ';', the reply
// reader of the TS-711 and failures (silent, garbled, short replies), on the virtual clock.
#include <gtest/gtest.h>

#include <functional>

#include "drivers/kenwood_tmd700.h"
#include "drivers/kenwood_ts711.h"
#include "drivers/kenwood_ts790.h"
#include "drivers/port_test_support.h"

namespace vexo::drivers {
namespace {

using testing::ScriptedReply;

// Table rows pair a driver call with the bytes it must send or the value it must return. The
// fixture opens handle 1 on COM 1, where a scripted device cuts the incoming bytes at its
// terminator and answers each complete command with the next queued reply, or stays silent when
// none is left. So a test queues replies first, then calls the driver through ctx, checks the
// elapsed simulated time, and last calls heard(), which itself moves the clock. The field,
// classification, port number and channel functions are pure and are tested without the fixture.
constexpr double kByte = 10.0 / 9600;  // seconds per byte at 9600 baud
// Shorter than kTimeout, so an elapsed time tells whether an operation paused or waited for a
// reply.
constexpr double kDelay = 0.05;        // CommandDelay of handle 1
constexpr double kTimeout = 0.2;       // ReplyTimeout of handle 1

// The base class supplies the simulated station, ctx and now(), and its band guard looks at the
// simulated radios in TearDown.
class KenwoodTest : public testing::PortStationTest {
 protected:
  void SetUp() override { use(';'); }
  // The terminator must match the one the tested driver ends its commands with; otherwise the
  // device never sees a complete command and never takes a reply from the script.
  void use(char terminator) {
    dev = attach(1, terminator);
    // openHandle uses ASSERT_EQ, which on failure leaves only that helper. The lines below still
    // run, and gtest then skips the test body because SetUp had a fatal failure.
    openHandle(1, 1);
    st.ports.CommandDelay[1] = kDelay;
    st.ports.ReplyTimeout[1] = kTimeout;
  }
  // Lets bytes still on the wire arrive, then returns all the radio received and forgets it.
  std::string heard() {
    // 0.2 s is room for 192 bytes at 9600 baud, more than any command text here. The sleep moves
    // the clock, so elapsed time has to be checked before this call.
    sim.clock.sleepUntil(now() + 0.2);
    std::string r = dev->received();
    dev->clearReceived();
    return r;
  }
  // One entry answers one terminated command, not one driver call: an operation that sends three
  // ';' takes up to three entries. The delay counts from the arrival of the terminator.
  void answerNext(const std::string& text, double delay = 0) {
    dev->script.push_back(ScriptedReply{text, "", delay});
  }

  // Shared with the simulated port, so the tests can queue replies and look at received bytes
  // while the port is open.
  std::shared_ptr<testing::ScriptedDevice> dev;
};

// The sent text is compared with everything the radio received since the last heard(), so an extra
// byte fails as surely as a missing one.
struct OpCase {
  const char* name;
  std::function<void(const DriverContext&)> call;
  const char* sent;
};

// ---- TS-790 / TS-2000 --------------------------------------------------------------------

TEST(KenwoodFrequencyField, ElevenDigitsOfWholeHertz) {
  // Halves go to the even neighbour: 0.5 gives 0 and 1.5 gives 2. Values outside the field are
  // clamped, so -3 becomes all zeros and 1e12 eleven nines, and the width never changes.
  struct Case {
    double hz;
    const char* field;
  } cases[] = {
      {145800000, "00145800000"},   {435799999.6, "00435800000"}, {0.5, "00000000000"},
      {1.5, "00000000002"},         {-3, "00000000000"},          {1e12, "99999999999"},
      {10368100000, "10368100000"},
  };
  for (const Case& c : cases) EXPECT_EQ(KenwoodFrequencyField(c.hz), c.field) << c.hz;
}

TEST(Ts790ReplyText, ClassifiesInTheOrderOfItsTests) {
  // The number before the colon is the kind of reply, and "00:" means nothing usable. Length
  // matters: a frequency reply has 14 characters, "SM0012;" has 7 and gives 40, while meter
  // replies of 8 give 41 or 42 according to the digit after SM.
  struct Case {
    const char* received;
    const char* text;
  } cases[] = {
      {"FA00145800000;", "10: 145800000"},
      {"FB00435800000;", "11: 435800000"},
      {"xFA00145800000;", "00:"},  // a stray character: 15 long
      {"FA00145800000", "00:"},    // no ';' before the time-out
      {"", "00:"},
      {"FA;", "01:"},
      {"FB;", "01:"},
      {"?;", "02:"},
      {"FA0014?800000;", "02:"},  // an error mark wins over the frequency
      {"O;", "02:"},
      {"o;", "02:"},
      {"E;", "03:"},
      {"e;", "03:"},
      {"SM0012;", "40: 12"},  // TS-790
      {"SM00010;", "41: 10"},
      {"SM10005;", "42: 5"},
      {"SM0012", "00:"},
      {"SM001;", "00:"},  // ';' too early for any meter
      {"ID019;", "00:"},
      // Garbled fields are no value: a sign, blanks or letters among the digits.
      {"FA-0000000005;", "00:"},
      {"FB00 4358000;", "00:"},
      {"FA001458e0000;", "00:"},
      {"SM0-012;", "00:"},
      {"SM01E99;", "00:"},
      {"FA00000000000;", "10: 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ts790ReplyText(c.received), c.text) << c.received;
}

TEST_F(KenwoodTest, Ts790SetOperationsSendTheirTextAndPauseWithoutBidir) {
  const OpCase cases[] = {
      {"Main", [](auto& c) { TS790RadioSetMain(c, 1, 0); }, "DC0;"},
      {"Sub", [](auto& c) { TS790RadioSetSub(c, 1, 0); }, "DC1;"},
      {"VFOA", [](auto& c) { TS790RadioSetVFOA(c, 145800000, 1, 0); }, "FA00145800000;"},
      {"VFOB", [](auto& c) { TS790RadioSetVFOB(c, 435799999.6, 1, 0); }, "FB00435800000;"},
      {"CancelSplit", [](auto& c) { TS790RadioCancelSplit(c, 1, 0); }, "SP0;"},
      {"CancelScan", [](auto& c) { TS790RadioCancelScan(c, 1, 0); }, "SC0;"},
      {"SelectVFOA", [](auto& c) { TS790RadioSelectVFOA(c, 1, 0); }, "FN0;"},
      {"SelectVFOB", [](auto& c) { TS790RadioSelectVFOB(c, 1, 0); }, "FN1;"},
      {"SelectMEM", [](auto& c) { TS790RadioSelectMEM(c, 1, 0); }, "FN2;"},
      {"2000CancelSplit", [](auto& c) { TS2000RadioCancelSplit(c, 1, 0); }, "FT1;"},
      {"2000Main", [](auto& c) { TS2000RadioSetMain(c, 1, 0); }, "SA1010000;"},
      {"2000Sub", [](auto& c) { TS2000RadioSetSub(c, 1, 0); }, "SA1011000;"},
      {"2000SatOn", [](auto& c) { TS2000RadioSatOn(c, 1, 0); }, "SA1010000;"},
      {"2000SatOff", [](auto& c) { TS2000RadioSatOff(c, 1, 0); }, "SA0000000;"},
      {"Sync", [](auto& c) { TS790RadioSendSync(c, 1); }, ";;;;"},
  };
  for (const OpCase& c : cases) {
    SCOPED_TRACE(c.name);
    const double t0 = now();
    c.call(ctx);
    // The pause is the same for a 4-byte and a 14-byte command, so wire time is not added to it.
    EXPECT_NEAR(now() - t0, kDelay, 1e-9);
    EXPECT_EQ(heard(), c.sent);
  }
}

TEST_F(KenwoodTest, Ts790ModeDigitsByLowerCaseNameAndNothingForOtherModes) {
  // Several names share a digit: AM goes out as LSB's 1, and all three FM names as 4. An unknown
  // or empty name must send no bytes at all, not a default mode.
  struct Case {
    const char* mode;
    const char* sent;
  } cases[] = {{"LSB", "MD1;"},  {"am", "MD1;"},   {"Usb", "MD2;"},  {"cw", "MD3;"}, {"FM", "MD4;"},
               {"fm-n", "MD4;"}, {"FM-W", "MD4;"}, {"cw-n", "MD7;"}, {"cw-r", ""},   {"", ""}};
  for (const Case& c : cases) {
    TS790RadioSetMode(ctx, c.mode, 1, 0);
    EXPECT_EQ(heard(), c.sent) << c.mode;
  }
}

TEST_F(KenwoodTest, BidirectionalSetGoesOnWhenTheRadioSendsItsSemicolon) {
  answerNext("?;", 0.03);
  double t0 = now();
  // The last argument, 1, replaces the fixed pause by a wait for the radio's ';'. Here that is
  // about 14.6 + 30 + 2.1 ms, less than the 50 ms command delay.
  TS790RadioSetVFOA(ctx, 145800000, 1, 1);
  // the command's wire time, the radio's pause, its two characters; no command delay
  EXPECT_NEAR(now() - t0, 14 * kByte + 0.03 + 2 * kByte, 1e-6);
  EXPECT_EQ(ctx.inCount(1), 0);  // flushed after the wait

  // A reply trickling in keeps the wait going as long as each byte comes within the time-out.
  answerNext("xxxxxxxx;", 0.15);
  t0 = now();
  TS790RadioSetMain(ctx, 1, 1);
  EXPECT_NEAR(now() - t0, 4 * kByte + 0.15 + 9 * kByte, 1e-6);

  // A silent radio costs one reply time-out from the moment the command was written.
  t0 = now();
  // The script is used up by now, so the device does not answer.
  TS790RadioSetMain(ctx, 1, 1);
  EXPECT_NEAR(now() - t0, kTimeout, 1e-6);
}

TEST_F(KenwoodTest, WaitAckKeepsTheFirstFortyCharacters) {
  // 46 bytes arrive, and the result holds neither the last five x nor the closing ';'.
  answerNext(std::string(45, 'x') + ";");
  ctx.write(1, "FA;");
  EXPECT_EQ(TS790RadioWaitAck(ctx, 1), std::string(40, 'x'));
}

TEST_F(KenwoodTest, Ts790ReadsAskAndScaleTheirReplies) {
  // Meter values grow by 17 a step for the TS-790 and the TS-2000 sub receiver (12 gives 204, 5
  // gives 85) and by 8.5 for the main one, where 5 gives 42.5, returned as 42. 9999 * 17 would be
  // 169983 and is held at 32767. The garbled literal is split because a hex escape would swallow
  // the letters "eedd" after it.
  struct Case {
    const char* name;
    std::function<double()> call;
    const char* query;
    const char* reply;
    double result;
  } cases[] = {
      {"VFOA", [&] { return TS790RadioReadVFOA(ctx, 1); }, "FA;", "FA00145800000;", 145800000},
      {"VFOB", [&] { return TS790RadioReadVFOB(ctx, 1); }, "FB;", "FB00435800000;", 435800000},
      {"VFOB given A", [&] { return TS790RadioReadVFOB(ctx, 1); }, "FB;", "FA00145800000;", 0},
      {"790 meter", [&] { return TS790RadioReadSubRSSI(ctx, 1); }, "SM;", "SM0012;", 204},
      {"2000 sub", [&] { return TS2000RadioReadSubRSSI(ctx, 1); }, "SM1;", "SM10005;", 85},
      {"2000 main", [&] { return TS2000RadioReadMainRSSI(ctx, 1); }, "SM0;", "SM00010;", 85},
      {"main half", [&] { return TS2000RadioReadMainRSSI(ctx, 1); }, "SM0;", "SM00005;", 42},
      {"overflow", [&] { return TS790RadioReadSubRSSI(ctx, 1); }, "SM;", "SM9999;", 32767},
      {"rejected", [&] { return TS790RadioReadVFOA(ctx, 1); }, "FA;", "?;", 0},
      {"short", [&] { return TS790RadioReadVFOA(ctx, 1); }, "FA;", "FA0014580;", 0},
      {"garbled", [&] { return TS790RadioReadVFOA(ctx, 1); }, "FA;",
       "\x13\x14"
       "eedd`;",
       0},
      {"unterminated", [&] { return TS790RadioReadVFOA(ctx, 1); }, "FA;", "FA00145800000", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answerNext(c.reply);
    // Exact comparison is right here: the expected results are whole numbers that a double holds
    // exactly.
    EXPECT_EQ(c.call(), c.result);
    EXPECT_EQ(heard(), c.query);
  }
}

TEST_F(KenwoodTest, ReaderStopsAtTheFirstSemicolonOrAfterOneTimeOut) {
  answerNext("FA00145800000;", 0.01);
  ctx.write(1, "FA;");
  double t0 = now();
  EXPECT_EQ(TS790RadioReadFrame(ctx, 1), "10: 145800000");
  // The reader returns with the ';', well before the 0.2 s time-out: 3 bytes out, 10 ms of silence
  // and 14 bytes back take about 28 ms.
  EXPECT_NEAR(now() - t0, 3 * kByte + 0.01 + 14 * kByte, 1e-6);

  // The clock is not restarted by data: a reply still coming at the time-out is lost.
  answerNext("FA00145800000;", kTimeout - 5 * kByte);
  // The query takes 3 byte times and the reply starts 5 byte times short of the time-out after
  // that, so only about two of its 14 characters can arrive in time.
  ctx.write(1, "FA;");
  t0 = now();
  EXPECT_EQ(TS790RadioReadFrame(ctx, 1), "00:");
  EXPECT_NEAR(now() - t0, kTimeout, 1e-6);

  st.ports.ReplyTimeout[0] = 0.1;  // handle 0: nothing to read, the time-out passes
  EXPECT_EQ(TS790RadioReadVFOA(ctx, 0), 0);
}

// ---- TS-711 / TS-811 ---------------------------------------------------------------------

TEST(Ts711PortNumber, NumberAfterTheFirstThreeCharacters) {
  EXPECT_EQ(Ts711PortNumber("COM2"), 2);
  EXPECT_EQ(Ts711PortNumber("COM11"), 11);
  // The whole number counts, not just its first digit; otherwise two different ports would pass
  // for one shared port.
  EXPECT_NE(Ts711PortNumber("COM1"), Ts711PortNumber("COM11"));
  EXPECT_EQ(Ts711PortNumber("None"), 0);
  // Text shorter than the three-character prefix must give 0 as well, not read past its end.
  EXPECT_EQ(Ts711PortNumber("CO"), 0);
  EXPECT_EQ(Ts711PortNumber("COM1E300"), 0);  // no number an int can hold
  EXPECT_EQ(Ts711PortNumber("COM-3000000000"), 0);
}

TEST_F(KenwoodTest, Ts711OperationsOnlyWrite) {
  // The last argument tells whether both directions share the port. If so, an uplink mode is set
  // between FN1 and FN0, so the radio ends on the VFO it started from, and SP1 closes the sequence
  // instead of SP0. "am" still sends the start sequence but no MD, while an empty mode sends
  // nothing. The downlink row that passes 1 before the flag shows that setting a mode does not
  // read even then.
  const OpCase cases[] = {
      {"start", [](auto& c) { TS711RadioSetStart(c, 1, 0, false); }, "FN0;FN1;FN0;SP0;"},
      {"start shared", [](auto& c) { TS711RadioSetStart(c, 1, 0, true); }, "FN0;FN1;FN0;SP1;"},
      {"uplink shared", [](auto& c) { TS711RadioSetMode(c, "usb", 1, "Up", 0, true); },
       "FN0;FN1;FN0;FN1;MD2;FN0;SP1;"},
      {"uplink own port", [](auto& c) { TS711RadioSetMode(c, "usb", 1, "Up", 0, false); },
       "FN0;FN1;FN0;FN0;MD2;SP0;"},
      {"downlink shared", [](auto& c) { TS711RadioSetMode(c, "LSB", 1, "Down", 1, true); },
       "FN0;FN1;FN0;FN0;MD1;SP1;"},
      {"cw", [](auto& c) { TS711RadioSetMode(c, "Cw", 1, "Down", 0, false); },
       "FN0;FN1;FN0;FN0;MD3;SP0;"},
      {"fm-n", [](auto& c) { TS711RadioSetMode(c, "fm-n", 1, "Up", 0, true); },
       "FN0;FN1;FN0;FN1;MD4;FN0;SP1;"},
      {"am", [](auto& c) { TS711RadioSetMode(c, "am", 1, "Up", 0, true); }, "FN0;FN1;FN0;SP1;"},
      {"no mode", [](auto& c) { TS711RadioSetMode(c, "", 1, "Up", 0, true); }, ""},
      {"VFOA", [](auto& c) { TS711RadioSetVFOA(c, 145800000.5, 1); }, "FA00145800000;"},
      {"VFOB", [](auto& c) { TS711RadioSetVFOB(c, 435800001, 1); }, "FB00435800001;"},
  };
  for (const OpCase& c : cases) {
    SCOPED_TRACE(c.name);
    const double t0 = now();
    c.call(ctx);
    // Compared exactly, since the clock must not have moved at all.
    EXPECT_EQ(now(), t0);  // no flush, no pause
    EXPECT_EQ(heard(), c.sent);
  }
}

TEST_F(KenwoodTest, Ts711StartReadsUntilAReplyOfSixCharactersOrElevenTimeOuts) {
  // Nothing is scripted, so all eleven reads run out: 11 * 0.2 = 2.2 s. The SP command is still
  // sent afterwards, and FA; replaces the FN sequence used without reading.
  double t0 = now();
  TS711RadioSetStart(ctx, 1, 1, false);
  EXPECT_NEAR(now() - t0, 11 * kTimeout, 1e-6);
  EXPECT_EQ(heard(), "FA;SP0;");

  answerNext("FA00145800000;");
  t0 = now();
  TS711RadioSetStart(ctx, 1, 1, true);
  // The 14-character reply is in after about 18 ms, yet the read lasts its full time-out: this
  // reader does not stop at a ';'.
  EXPECT_NEAR(now() - t0, kTimeout, 1e-6);
  EXPECT_EQ(heard(), "FA;SP1;");
}

TEST_F(KenwoodTest, Ts711ReplyReaderReturnsTheLastReply) {
  // Because reading goes on past the first ';', two replies can be collected, and only the text
  // after the last but one ';' counts. An unclosed tail gives an empty result rather than the
  // complete reply before it.
  struct Case {
    const char* arrived;
    const char* reply;
  } cases[] = {
      {"FA00145800000;FB00435800000;", "FB00435800000;"},
      {"FA00145800000;", "FA00145800000;"},
      {"FA00145800000;FB0043", ""},  // the last one is not closed
      {";", ";"},
  };
  for (const Case& c : cases) {
    answerNext(c.arrived);
    ctx.write(1, "FA;");
    EXPECT_EQ(TS711RadioReadReply(ctx, 1), c.reply) << c.arrived;
  }
  const double t0 = now();
  EXPECT_EQ(TS711RadioReadReply(ctx, 1), "");  // nothing came: one whole time-out
  EXPECT_NEAR(now() - t0, kTimeout, 1e-6);
}

TEST_F(KenwoodTest, Ts711ReadsReturnMegahertz) {
  answerNext("FA00145800000;");
  // The radio reports hertz, so 145800000 is divided down to 145.8; the TS-790 reads return hertz
  // unscaled.
  EXPECT_DOUBLE_EQ(TS711RadioReadVFOA(ctx, 1), 145.8);
  answerNext("FB00435800000;");
  EXPECT_DOUBLE_EQ(TS711RadioReadVFOB(ctx, 1), 435.8);
  EXPECT_EQ(heard(), "FA;FB;");
  answerNext("?;");
  // A rejection, silence and a garbled field all give 0, so a caller cannot tell them apart by the
  // value.
  EXPECT_EQ(TS711RadioReadVFOA(ctx, 1), 0);
  EXPECT_EQ(TS711RadioReadVFOB(ctx, 1), 0);  // silent
  answerNext("FA-0000000005;");              // garbled: no frequency, never a negative one
  EXPECT_EQ(TS711RadioReadVFOA(ctx, 1), 0);
}

// ---- TM-D700 / TH-D7 ---------------------------------------------------------------------

TEST(Tmd700ChannelHz, RoundsToFiveKilohertzStepsHalvesToEven) {
  // 145802500 is 29160.5 steps and goes down to 29160, while 145807500 is 29161.5 and goes up to
  // 29162. With 145802500.6 the fraction of a hertz decides, so it must not be dropped before the
  // division. Negative input gives 0.
  struct Case {
    double hz;
    long long channel;
  } cases[] = {{145802400, 145800000}, {145802600, 145805000},   {145807500, 145810000},
               {145802500, 145800000}, {145802500.6, 145805000}, {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(Tmd700ChannelHz(c.hz), c.channel) << c.hz;
}

class Tmd700Test : public KenwoodTest {
 protected:
  // Replaces the base SetUp rather than adding to it, so only one device is attached, and it ends
  // commands at CR.
  void SetUp() override { use('\r'); }
};

TEST_F(Tmd700Test, EveryOperationWritesItsLinesThenPausesOnce) {
  // CancelSplit and CancelTone send two lines but pause once, after both. In the BUF lines the
  // first field is 0 for receive and 1 for transmit, and the last is 1 for AM; "usb" gives 0
  // there, although SetMode refuses it.
  const OpCase cases[] = {
      {"A", [](auto& c) { TMD700RadioSetA(c, 1); }, "BC 0,1\r"},
      {"B", [](auto& c) { TMD700RadioSetB(c, 1); }, "BC 1,0\r"},
      {"CancelSplit", [](auto& c) { TMD700RadioCancelSplit(c, 1); }, "ARO 0\rSFT 0\r"},
      {"CancelTone", [](auto& c) { TMD700RadioCancelTone(c, 1); }, "CT 0\rTO 0\r"},
      {"ATX_BRX", [](auto& c) { TMD700RadioSetATX_BRX(c, 1); }, "DTB 2\r"},
      {"BTX_ARX", [](auto& c) { TMD700RadioSetBTX_ARX(c, 1); }, "DTB 3\r"},
      {"Dual", [](auto& c) { TMD700RadioSetDual(c, 1); }, "DTB 3\r"},
      {"Freq", [](auto& c) { TMD700RadioSetFreq(c, 145802400, 1); }, "FQ 00145800000,0\r"},
      {"Freq up", [](auto& c) { TMD700RadioSetFreq(c, 145802600, 1); }, "FQ 00145805000,0\r"},
      {"Mode fm-w", [](auto& c) { TMD700RadioSetMode(c, "FM-W", 1); }, "MD 0\r"},
      {"Mode am", [](auto& c) { TMD700RadioSetMode(c, "AM", 1); }, "MD 1\r"},
      {"RX", [](auto& c) { TMD700RadioSetRX(c, 145800000.4, "usb", 1); },
       "BUF 0, 00145800000, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0\r"},
      {"TX", [](auto& c) { TMD700RadioSetTX(c, 435800000, "Am", 1); },
       "BUF 1, 00435800000, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1\r"},
  };
  for (const OpCase& c : cases) {
    SCOPED_TRACE(c.name);
    const double t0 = now();
    c.call(ctx);
    EXPECT_NEAR(now() - t0, kDelay, 1e-9);
    EXPECT_EQ(heard(), c.sent);
  }
  const double t0 = now();
  TMD700RadioSetMode(ctx, "usb", 1);  // not a mode of these radios: nothing, no pause
  EXPECT_EQ(now(), t0);
  EXPECT_EQ(heard(), "");
}

TEST_F(Tmd700Test, AnswersAreFlushedAndNeverRead) {
  // Unlike the script, this answer is never used up, so both commands below get one.
  dev->repeat = ScriptedReply{"BC 0,1\r"};
  TMD700RadioSetA(ctx, 1);
  sim.clock.sleepUntil(now() + 0.1);  // the answer arrives after the operation
  // All seven bytes of "BC 0,1" with its CR are still waiting, which shows that the operation did
  // not read them.
  EXPECT_EQ(ctx.inCount(1), 7);
  TMD700RadioSetB(ctx, 1);  // flushes what was waiting first
  EXPECT_EQ(dev->commands.size(), 2u);
}

}  // namespace
}  // namespace vexo::drivers
