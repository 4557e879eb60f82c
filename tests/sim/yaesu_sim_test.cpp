// The simulated Yaesu radios on the virtual clock: what each model answers, the state its
// commands change, the block timer, and the fault knobs.
#include "sim/yaesu.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "sim/sim_serial.h"
#include "sim/virtual_time.h"

#include "support/hex_bytes.h"

namespace vexo::sim {
namespace {

// A byte takes ten bits on the line, start, eight data and stop, so at 9600 baud it lasts about
// 1.04 ms; this must agree with the settings Line opens the port with.
constexpr double kByte = 10.0 / 9600;

using testing::HexBytes;

// Bytes go through unsigned char because a signed 0xF7 would print as FFFFFFF7; the buffer has
// room for just a space, two digits and the terminating zero.
std::string hex(const std::string& s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%s%02X", out.empty() ? "" : " ", c);
    out += buf;
  }
  return out;
}

// A controller on COM1 with one radio.
struct Line {
  explicit Line(const std::string& model) : radio(MakeYaesuSim(model)) {
    serial.attach(1, radio);
    port = serial.make(1);
    EXPECT_EQ(0, port->open({9600, 'N', 8, 1}));
  }
  // Writes the blocks and returns everything heard during the next `listen` seconds.
  std::string say(const std::string& blocks, double listen = 0.2) {
    // Leftovers from an earlier exchange are thrown away first, so the result holds only bytes
    // read from here on. Empty `blocks` sends nothing and merely listens on.
    port->readAll();
    EXPECT_EQ(0, port->write(HexBytes(blocks)));
    clock.sleepUntil(clock.now() + listen);
    return hex(port->readAll());
  }
  template <class T>
  T& as() {
    return static_cast<T&>(*radio);
  }

  VirtualClock clock;
  SimSerialProvider serial{clock};
  std::shared_ptr<YaesuBlockSim> radio;
  std::unique_ptr<platform::SerialPort> port;
};

struct Exchange {
  const char* name;
  const char* model;
  const char* setup;  // blocks sent first, answers ignored
  const char* query;
  const char* answer;
};

void PrintTo(const Exchange& e, std::ostream* os) {
  *os << e.name;
}

class YaesuAnswers : public ::testing::TestWithParam<Exchange> {};

TEST_P(YaesuAnswers, AsTheRadioDoes) {
  const Exchange& e = GetParam();
  Line line(e.model);
  if (*e.setup) line.say(e.setup);
  EXPECT_EQ(e.answer, line.say(e.query));
}

// Blocks are five bytes with the opcode last, except on the FRG-9600, where it comes first. In
// Ft847MainVfo the all-zero block turns CAT on, 14 59 12 34 01 sets 145.91234 MHz, 88 00 00 00 07
// sets the mode, and the answer joins the two. The FT-100 takes its digit pairs in reverse order
// and answers in binary: 06 F3 C9 00 is 116,640,000 steps of 1.25 Hz, the 145.8 MHz just set.
INSTANTIATE_TEST_SUITE_P(
    Models, YaesuAnswers,
    ::testing::Values(
        Exchange{"Ft847CatOffIgnoresQueries", "FT-847", "", "00 00 00 00 03", ""},
        Exchange{"Ft847MainVfo", "FT-847", "00 00 00 00 00 14 59 12 34 01 88 00 00 00 07",
                 "00 00 00 00 03", "14 59 12 34 88"},
        Exchange{"Ft847SatelliteRx", "FT-847",
                 "00 00 00 00 00 00 00 00 00 4E 43 51 23 45 11 01 00 00 00 17", "00 00 00 00 13",
                 "43 51 23 45 01"},
        Exchange{"Ft847SatelliteTx", "FT-847", "00 00 00 00 00 14 58 00 00 21 00 00 00 00 27",
                 "00 00 00 00 23", "14 58 00 00 00"},
        Exchange{"Ft847CatOffAgain", "FT-847", "00 00 00 00 00 00 00 00 00 80", "00 00 00 00 13",
                 ""},
        Exchange{"Ft736ReadsNothing", "FT-736", "00 00 00 00 00 43 51 23 45 1E", "00 00 00 00 13",
                 ""},
        Exchange{"Ft817Status", "FT-817", "14 58 12 34 01 08 00 00 00 07", "00 00 00 00 03",
                 "14 58 12 34 08"},
        Exchange{"Ft817VfoB", "FT-817", "00 00 00 00 81", "00 00 00 00 03", "43 58 00 00 01"},
        Exchange{"Ft817Receiving", "FT-817", "", "00 00 00 00 F7", "80"},
        Exchange{"Ft817TransmittingByCat", "FT-817", "00 00 00 00 08", "00 00 00 00 F7", "08"},
        Exchange{"Ft817OffListensOnlyForPowerOn", "FT-817", "00 00 00 00 8F", "00 00 00 00 03", ""},
        Exchange{"Ft817WakeUp", "FT-817", "00 00 00 00 8F FF FF FF FF FF 00 00 00 00 0F",
                 "00 00 00 00 03", "14 59 00 00 08"},
        Exchange{"Ft897Eeprom", "FT-897", "00 00 00 00 81", "00 54 00 00 BB", "00 01"},
        Exchange{"Ft100StatusRecords", "FT-100", "00 00 00 01 05 00 00 58 14 0A 00 00 00 02 0C",
                 "00 00 00 00 10",
                 "00 06 F3 C9 00 02 00 00 00 00 00 00 00 00 00 00 "
                 "00 06 F5 01 80 06 00 00 00 00 00 00 00 00 00 00"},
        Exchange{"VrMeter", "VR-5000", "00 00 00 00 00", "00 00 00 00 E7", "00"},
        Exchange{"VrCatOff", "VR-5000", "", "00 00 00 00 E7", ""},
        Exchange{"FrgAnswersNothing", "FRG-9600", "", "0A 14 58 00 00", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(YaesuSim, CommandsChangeTheStateTestsRead) {
  Line ft847("FT-847");
  // Eight packed decimal digits count tens of hertz: 43 58 00 00 is 43,580,000, hence 435,800,000
  // Hz. Opcode 11 sets the receive side, 21 the transmit side, and 4E before them switches
  // satellite mode on.
  ft847.say("00 00 00 00 00 00 00 00 00 4E 43 58 00 00 11 14 59 00 00 21 8A 00 00 00 2A");
  auto& a = ft847.as<Ft847Sim>();
  EXPECT_TRUE(a.satellite);
  EXPECT_EQ(435800000, a.satRx.hz);
  EXPECT_EQ(145900000, a.satTx.hz);
  EXPECT_EQ(0x8A, a.toneTx);

  Line ft736("FT-736");
  ft736.say("00 00 00 00 00 00 00 00 00 0E 14 58 12 34 2E");
  EXPECT_TRUE(ft736.as<Ft847Sim>().satellite);
  EXPECT_EQ(145812340, ft736.as<Ft847Sim>().satTx.hz);

  Line vr("VR-5000");
  // Here the frequency is binary, high byte first, in tens of hertz: 00DE7920 is 14,580,000, hence
  // 145.8 MHz.
  vr.say("00 00 00 00 00 00 DE 79 20 01 88 21 00 00 07");
  EXPECT_EQ(145800000, vr.as<Vr5000Sim>().main.hz);
  EXPECT_EQ(0x88, vr.as<Vr5000Sim>().main.mode);

  Line frg("FRG-9600");
  // After the opcode 0A, 80 51 23 45 gives 80,512,345 tens of hertz; the leading 17 of the second
  // block is itself kept as the mode.
  frg.say("0A 80 51 23 45 17 00 00 00 00");
  EXPECT_EQ(805123450, frg.as<Frg9600Sim>().dial.hz);
  EXPECT_EQ(0x17, frg.as<Frg9600Sim>().dial.mode);

  Line ft817("FT-817");
  ft817.say("00 00 00 00 02 89 00 00 00 09");
  EXPECT_TRUE(ft817.as<Ft817Sim>().split);
  EXPECT_TRUE(ft817.as<Ft817Sim>().repeaterOff);
}

TEST(YaesuSim, PttPressedFromATestShowsInTheTransmitStatus) {
  Line line("FT-817");
  line.as<Ft817Sim>().transmitting = true;
  EXPECT_EQ("08", line.say("00 00 00 00 F7"));
  line.as<Ft817Sim>().transmitting = false;
  EXPECT_EQ("80", line.say("00 00 00 00 F7"));
}

TEST(YaesuSim, AnswerFollowsTheQueryAtWireSpeed) {
  Line line("FT-817");
  line.port->write(HexBytes("00 00 00 00 03"));
  // Read after write(), so the test also requires that writing takes no virtual time. The answer
  // is complete ten byte times later, about 10.4 ms.
  const double t0 = line.clock.now();
  line.clock.sleepUntil(t0 + 10 * kByte - 1e-6);  // five bytes out, five back
  EXPECT_EQ(4, line.port->inBufferCount());
  line.clock.sleepUntil(t0 + 10 * kByte);
  EXPECT_EQ(5, line.port->inBufferCount());
}

TEST(YaesuSim, UnfinishedBlockIsDroppedSoTheNextCommandIsTakenWhole) {
  Line line("FT-817");
  // Without the timer the three zeros and the first two of the next block would form a command of
  // their own, leaving 00 00 03 waiting and the query unanswered.
  line.say("00 00 00", 0.6);  // a block cut short, then the radio's timer runs out
  EXPECT_EQ("14 59 00 00 08", line.say("00 00 00 00 03"));
}

TEST(YaesuSim, Ft100SecondRecordFollowsAfterAPauseUnlessACommandComes) {
  Line line("FT-100");
  line.port->write(HexBytes("00 00 00 00 10"));
  // 21 byte times are the five of the query and the sixteen of the first record; half a gap more
  // is still inside the pause.
  line.clock.sleepUntil(line.clock.now() + 21 * kByte + Ft100Sim::kRecordGap / 2);
  EXPECT_EQ(16, line.port->inBufferCount());  // the first record alone, then a pause
  line.clock.sleepUntil(line.clock.now() + 0.1);
  EXPECT_EQ(32, line.port->inBufferCount());

  line.port->readAll();
  line.port->write(HexBytes("00 00 00 00 10"));
  line.clock.sleepUntil(line.clock.now() + 21 * kByte);
  line.port->write(HexBytes("00 00 00 00 05"));  // the controller moves on
  line.clock.sleepUntil(line.clock.now() + 0.1);
  EXPECT_EQ(16, line.port->inBufferCount());
}

TEST(YaesuSim, FaultsShapeTheAnswer) {
  using Mode = DeviceFaults::Mode;
  Line line("FT-817");
  line.radio->faults.set(Mode::Silent, 2);
  EXPECT_EQ("", line.say("14 58 00 00 01 00 00 00 00 03"));  // both lost
  EXPECT_EQ(145900000, line.as<Ft817Sim>().vfo[0].hz);

  line.radio->faults.set(Mode::Garbled, 1);
  // Garbling flips each byte with 55: 14 becomes 41, 59 becomes 0C, 00 becomes 55 and 08 becomes
  // 5D.
  EXPECT_EQ("41 0C 55 55 5D", line.say("00 00 00 00 03"));
  line.radio->faults.set(Mode::ShortFrame, 1);
  EXPECT_EQ("14 59 00 00", line.say("00 00 00 00 03"));
  line.radio->faults.set(Mode::Late, 1, 0.3);
  // The 0.3 s delay outlasts this 0.2 s of listening; the next call, which sends nothing, reaches
  // 0.4 s and picks the answer up.
  EXPECT_EQ("", line.say("00 00 00 00 03", 0.2));
  EXPECT_EQ("14 59 00 00 08", line.say("", 0.2));
  line.radio->faults.set(Mode::Reject, 1);
  line.say("14 58 00 00 01");
  EXPECT_EQ(145900000, line.as<Ft817Sim>().vfo[0].hz);  // refused: state unchanged
  // Lost and refused blocks are recorded too: two silent, then one each for garbled, short, late
  // and rejected.
  EXPECT_EQ(6u, line.radio->blocks().size());
}

TEST(YaesuSim, EveryModelIsRegistered) {
  for (const char* model :
       {"FT-847", "FT-736", "FT-100", "FT-817", "FT-897", "VR-5000", "FRG-9600"}) {
    auto device = MakeDevice(model);
    ASSERT_NE(nullptr, device) << model;
    EXPECT_EQ(model, device->model());
  }
}

}  // namespace
}  // namespace vexo::sim
