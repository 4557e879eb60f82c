// The simulated CI-V radios on the virtual clock, through the simulated serial port.
#include "sim/icom_civ.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "sim/sim_serial.h"
#include "sim/virtual_time.h"

#include "support/hex_bytes.h"

namespace vexo::sim {
namespace {

using testing::HexBytes;

// Joins the bytes as two-digit hex with single blanks and none in front, so results compare
// directly with the literals in the tests. Reading each byte as unsigned char keeps FE from being
// sign-extended to FFFFFFFE; buf holds a blank, two digits and the terminator.
std::string hex(const std::string& s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%s%02X", out.empty() ? "" : " ", c);
    out += buf;
  }
  return out;
}

// A controller on COM1 with one radio on the bus.
struct Bus {
  // The radio must be attached before make(1), because make returns null for a port number with
  // nothing attached. With 8 data bits, no parity and one stop bit, a byte costs 10 bit times
  // including the start bit, which the wire-time tests rely on.
  explicit Bus(const std::string& model, long baud = 9600) : radio(IcomCivSim::Make(model)) {
    serial.attach(1, radio);
    port = serial.make(1);
    EXPECT_EQ(0, port->open({baud, 'N', 8, 1}));
  }
  // Writes `frame` and returns everything heard during the next `listen` seconds.
  std::string say(const std::string& frame, double listen = 0.5) {
    // Nothing moves on the simulated wire until the clock advances, so the sleep is what delivers
    // the frame, the echo and the reply. At 9600 baud the default half second has room for about
    // 480 bytes, far more than a command and its answer.
    EXPECT_EQ(0, port->write(frame));
    clock.sleepUntil(clock.now() + listen);
    return port->readAll();
  }
  // Same, without the bus echo of the frame.
  std::string answer(const std::string& frame) {
    std::string heard = say(frame);
    EXPECT_EQ(hex(frame), hex(heard.substr(0, frame.size()))) << "echo first";
    // The size check matters when the echo is missing or cut short: substr would throw if it
    // started past the end, so an empty answer is returned and the echo check above reports the
    // failure.
    return heard.size() > frame.size() ? heard.substr(frame.size()) : "";
  }

  // Declaration order counts here: the provider is built on a reference to the clock, and the
  // port, declared last, is destroyed first, while the clock and provider still exist.
  VirtualClock clock;
  SimSerialProvider serial{clock};
  std::shared_ptr<IcomCivSim> radio;
  std::unique_ptr<platform::SerialPort> port;
};

// 145800000 Hz is padded to ten digits, 01 45 80 00 00, and the pairs are sent in reverse order.
// Decoding reports a nibble that is not a decimal digit as -1 rather than as some wrong frequency.
TEST(CivEncoding, FrequencyIsFiveBcdBytesLeastSignificantFirst) {
  EXPECT_EQ("00 00 80 45 01", hex(CivEncodeHz(145800000)));
  EXPECT_EQ(145800000, CivDecodeBcd(HexBytes("00 00 80 45 01")));
  EXPECT_EQ(-1, CivDecodeBcd(HexBytes("00 0A 80 45 01")));  // a nibble above 9
}

// One command and its expected answer, both as hex text. A frame reads FE FE, destination address,
// sender address, command, data, FD; in the reply the two addresses are swapped, and FB means
// accepted while FA means refused.
struct FrameCase {
  const char* name;
  const char* model;
  const char* command;  // the controller's frame
  const char* reply;    // the radio's answer after the echo ("" = none)
};

// GoogleTest finds this through argument-dependent lookup and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const FrameCase& c, std::ostream* os) {
  *os << c.name;
}

class CivFrames : public ::testing::TestWithParam<FrameCase> {};

// A new bus for each case means that every command meets the power-on state, so the cases can run
// in any order. Since answer() also checks the echo, cases with an empty reply still prove that
// the frame was heard on the wire.
TEST_P(CivFrames, AnswersLikeTheRadio) {
  const auto& c = GetParam();
  Bus bus(c.model);
  EXPECT_EQ(c.reply, hex(bus.answer(HexBytes(c.command))));
}

// Power-on state: main 145.9 MHz, sub 435.8 MHz; IC-910 at 60, IC-706 at 48, IC-R8500 at 4A.
INSTANTIATE_TEST_SUITE_P(
    Civ, CivFrames,
    ::testing::Values(
        FrameCase{"ReadFrequency", "IC-910", "FE FE 60 E0 03 FD",
                  "FE FE E0 60 03 00 00 90 45 01 FD"},
        FrameCase{"BandEdgesOfTheMainBand", "IC-910", "FE FE 60 E0 02 FD",
                  "FE FE E0 60 02 00 00 00 44 01 2D 00 00 00 48 01 FD"},
        FrameCase{"SetFrequencyInBand", "IC-910", "FE FE 60 E0 05 00 00 80 45 01 FD",
                  "FE FE E0 60 FB FD"},
        FrameCase{"SetFrequencyOutsideEveryBand", "IC-910", "FE FE 60 E0 05 00 00 00 00 01 FD",
                  "FE FE E0 60 FA FD"},
        FrameCase{"MainCannotTakeTheSubBand", "IC-910", "FE FE 60 E0 05 00 00 00 36 04 FD",
                  "FE FE E0 60 FA FD"},
        FrameCase{"BcdWithAHexNibble", "IC-910", "FE FE 60 E0 05 00 00 8A 45 01 FD",
                  "FE FE E0 60 FA FD"},
        FrameCase{"SetMode", "IC-910", "FE FE 60 E0 06 05 FD", "FE FE E0 60 FB FD"},
        FrameCase{"SelectSub", "IC-910", "FE FE 60 E0 07 D1 FD", "FE FE E0 60 FB FD"},
        FrameCase{"MainSubOnAVfoRadio", "IC-706", "FE FE 48 E0 07 D0 FD", "FE FE E0 48 FA FD"},
        FrameCase{"SplitOn", "IC-706", "FE FE 48 E0 0F 01 FD", "FE FE E0 48 FB FD"},
        FrameCase{"ReceiverHasNoSplit", "IC-R8500", "FE FE 4A E0 0F 01 FD", "FE FE E0 4A FA FD"},
        FrameCase{"ReceiverTwoByteMode", "IC-R8500", "FE FE 4A E0 06 05 02 FD",
                  "FE FE E0 4A FB FD"},
        // What a Hamlib client of the IC-910 asks: satellite mode and transmit state.
        FrameCase{"SatelliteModeRead", "IC-910", "FE FE 60 E0 1A 07 FD", "FE FE E0 60 1A 07 00 FD"},
        FrameCase{"SatelliteModeSet", "IC-910", "FE FE 60 E0 1A 07 01 FD", "FE FE E0 60 FB FD"},
        FrameCase{"SatelliteModeBadValue", "IC-910", "FE FE 60 E0 1A 07 02 FD",
                  "FE FE E0 60 FA FD"},
        FrameCase{"TransmitStateRead", "IC-910", "FE FE 60 E0 1C 00 FD", "FE FE E0 60 1C 00 00 FD"},
        FrameCase{"TransmitSet", "IC-910", "FE FE 60 E0 1C 00 01 FD", "FE FE E0 60 FB FD"},
        FrameCase{"NoSatelliteModeOnTheIc706", "IC-706", "FE FE 48 E0 1A 07 FD",
                  "FE FE E0 48 FA FD"},
        FrameCase{"UnknownCommand", "IC-910", "FE FE 60 E0 0C FD", "FE FE E0 60 FA FD"},
        FrameCase{"AnotherRadiosFrame", "IC-910", "FE FE 48 E0 03 FD", ""},
        FrameCase{"BroadcastIsObeyedSilently", "IC-910", "FE FE 00 E0 06 05 FD", ""},
        FrameCase{"AnswersToTheSender", "IC-910", "FE FE 60 E1 07 FD", "FE FE E1 60 FB FD"}),
    [](const auto& info) { return std::string(info.param.name); });

// The set commands are only acknowledged, so the test looks at the radio's state directly and then
// reads both values back over the bus, where the last data byte is now 01 instead of the power-on
// 00.
TEST(CivRadio, Ic910KeepsSatelliteModeAndTransmitState) {
  Bus bus("IC-910");
  bus.answer(HexBytes("FE FE 60 E0 1A 07 01 FD"));
  bus.answer(HexBytes("FE FE 60 E0 1C 00 01 FD"));
  EXPECT_TRUE(bus.radio->state.satelliteMode);
  EXPECT_TRUE(bus.radio->state.transmitting);
  EXPECT_EQ("FE FE E0 60 1A 07 01 FD", hex(bus.answer(HexBytes("FE FE 60 E0 1A 07 FD"))));
  EXPECT_EQ("FE FE E0 60 1C 00 01 FD", hex(bus.answer(HexBytes("FE FE 60 E0 1C 00 FD"))));
}

// The level 123 is padded to 0123 and sent as 01 23, the reverse of the byte order used for
// frequencies.
TEST(CivRadio, SMeterIsFourBcdDigitsMostSignificantFirst) {
  Bus bus("IC-706");
  bus.radio->state.sMeter = 123;
  EXPECT_EQ("FE FE E0 48 15 02 01 23 FD", hex(bus.answer(HexBytes("FE FE 48 E0 15 02 FD"))));
}

TEST(CivRadio, MainSubSelectionAndExchange) {
  Bus bus("IC-821");
  // Selecting the sub receiver first directs the following frequency command to it; receiver 0
  // must keep its 145.9 MHz.
  bus.answer(HexBytes("FE FE 4C E0 07 D1 FD"));              // sub
  bus.answer(HexBytes("FE FE 4C E0 05 00 00 50 37 04 FD"));  // 437.5 MHz on the sub
  EXPECT_EQ(437500000, bus.radio->state.receivers[1].active().hz);
  EXPECT_EQ(145900000, bus.radio->state.receivers[0].active().hz);
  bus.answer(HexBytes("FE FE 4C E0 07 B0 FD"));  // exchange main and sub
  EXPECT_EQ(437500000, bus.radio->state.receivers[0].active().hz);
  // Main is selected explicitly before the read, so the expected 437.5 MHz does not depend on
  // which receiver is selected after the exchange.
  bus.answer(HexBytes("FE FE 4C E0 07 D0 FD"));  // main
  EXPECT_EQ("FE FE E0 4C 03 00 00 50 37 04 FD", hex(bus.answer(HexBytes("FE FE 4C E0 03 FD"))));
}

TEST(CivRadio, VfoBAndSplitOnASingleReceiver) {
  Bus bus("IC-275");
  bus.answer(HexBytes("FE FE 10 E0 07 01 FD"));              // VFO B
  bus.answer(HexBytes("FE FE 10 E0 05 00 00 00 45 01 FD"));  // 145.0 MHz
  bus.answer(HexBytes("FE FE 10 E0 0F 01 FD"));              // split on
  auto& rx = bus.radio->state.receivers[0];
  EXPECT_EQ(145000000, rx.vfo[1].hz);
  EXPECT_EQ(145900000, rx.vfo[0].hz);
  EXPECT_TRUE(bus.radio->state.split);
  bus.answer(HexBytes("FE FE 10 E0 08 FD"));  // memory mode
  EXPECT_TRUE(bus.radio->state.memoryMode);
  bus.answer(HexBytes("FE FE 10 E0 07 FD"));  // back to VFO mode
  EXPECT_FALSE(bus.radio->state.memoryMode);
}

// While switched off, the radio leaves the frequency read unanswered, though its echo is still
// heard because answer() checks for it. The power-on command is the one that must still be
// acknowledged.
TEST(CivRadio, ReceiverSwitchedOffListensOnlyForPowerOn) {
  Bus bus("IC-R8500");
  EXPECT_EQ("FE FE E0 4A FB FD", hex(bus.answer(HexBytes("FE FE 4A E0 18 00 FD"))));
  EXPECT_EQ("", hex(bus.answer(HexBytes("FE FE 4A E0 03 FD"))));
  EXPECT_EQ("FE FE E0 4A FB FD", hex(bus.answer(HexBytes("FE FE 4A E0 18 01 FD"))));
  EXPECT_TRUE(bus.radio->state.powered);
}

// Both angles travel in one frequency command: 45 * 1000 + 123 = 45123, padded to 00 00 04 51 23
// and sent in reverse byte order as 23 51 04 00 00.
TEST(CivRadio, RotorInterfaceTakesElevationTimesThousandPlusAzimuth) {
  Bus bus("CI-V");
  bus.answer(HexBytes("FE FE DD E0 05 23 51 04 00 00 FD"));  // 45123
  EXPECT_EQ(123, bus.radio->azimuth());
  EXPECT_EQ(45, bus.radio->elevation());
}

TEST(CivRadio, DialMovedByTheOperatorIsWhatTheRadioReports) {
  Bus bus("IC-910");
  // dialHz() gives access to the stored frequency itself, so the assignment changes the radio
  // without any bus traffic. The next read must return 145912340 Hz as 40 23 91 45 01.
  bus.radio->dialHz() = 145912340;
  EXPECT_EQ("FE FE E0 60 03 40 23 91 45 01 FD", hex(bus.answer(HexBytes("FE FE 60 E0 03 FD"))));
}

TEST(CivRadio, LogsEveryByteReceivedAndEveryFrameForIt) {
  Bus bus("IC-910");
  // One write carries a stray byte, a frame for address 48 and a frame for this radio at 60. The
  // raw log keeps all of it, while the frame log holds only the last, which also shows that the
  // parser recovers after bytes it has no use for.
  bus.say(HexBytes("00 FE FE 48 E0 03 FD FE FE 60 E0 03 FD"));
  EXPECT_EQ("00 FE FE 48 E0 03 FD FE FE 60 E0 03 FD", hex(bus.radio->received()));
  ASSERT_EQ(1u, bus.radio->frames().size());
  EXPECT_EQ("FE FE 60 E0 03 FD", hex(bus.radio->frames()[0]));
}

// Faults: what the controller hears after sending one set-mode frame.
struct FaultCase {
  const char* name;
  DeviceFaults::Mode mode;
  const char* heard;  // everything, echo included
  // Whether the mode change took effect in the radio, which cannot be told from the reply alone:
  // Garbled carries out the command and spoils only the answer, while Reject answers FA and leaves
  // the mode as it was.
  bool executed;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class CivFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CivFaults, ShapeWhatComesBack) {
  const auto& c = GetParam();
  Bus bus("IC-910");
  // The count of 1 limits the fault to the next command, which the final check in this test
  // depends on.
  bus.radio->faults.set(c.mode, 1);
  // This uses say() rather than answer(), because the Silent fault suppresses the echo too and
  // answer() would report that as a failure.
  EXPECT_EQ(c.heard, hex(bus.say(HexBytes("FE FE 60 E0 06 05 FD"))));
  // The comparison works because the radio does not start in mode 05; otherwise the cases that are
  // not executed could not be told from the others.
  EXPECT_EQ(c.executed, bus.radio->state.receivers[0].active().mode == 0x05);
  // The fault was for one command only: the next one is answered normally.
  EXPECT_EQ("FE FE 60 E0 07 FD FE FE E0 60 FB FD", hex(bus.say(HexBytes("FE FE 60 E0 07 FD"))));
}

// In the Garbled case the bytes of the reply change, for example FE to AB and FB to AE, but the
// closing FD stays, so the controller still sees where the frame ends.
INSTANTIATE_TEST_SUITE_P(
    Civ, CivFaults,
    ::testing::Values(
        FaultCase{"None", DeviceFaults::Mode::None, "FE FE 60 E0 06 05 FD FE FE E0 60 FB FD", true},
        FaultCase{"Silent", DeviceFaults::Mode::Silent, "", false},
        FaultCase{"EchoOnly", DeviceFaults::Mode::EchoOnly, "FE FE 60 E0 06 05 FD", false},
        FaultCase{"Reject", DeviceFaults::Mode::Reject, "FE FE 60 E0 06 05 FD FE FE E0 60 FA FD",
                  false},
        FaultCase{"Garbled", DeviceFaults::Mode::Garbled, "FE FE 60 E0 06 05 FD AB AB B5 35 AE FD",
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CivFaultsLate, ReplyComesLateBySecondsAfterTheCommand) {
  Bus bus("IC-910");
  const double byte = 10.0 / 9600;
  bus.radio->faults.set(DeviceFaults::Mode::Late, -1, 2.0);
  ASSERT_EQ(0, bus.port->write(HexBytes("FE FE 60 E0 07 FD")));
  bus.clock.sleepUntil(1.0);
  EXPECT_EQ(6u, bus.port->readAll().size());  // the echo comes at once
  // Deadlines are points on the clock, not durations: this waits from 1.0 to 1.9 s, still before
  // the reply.
  EXPECT_FALSE(bus.port->waitReadable(1.9));
  EXPECT_TRUE(bus.port->waitReadable(10.0));
  // The six command bytes take 6.25 ms, the delay adds 2 s and the first reply byte one more byte
  // time, so the wait ends at about 2.0073 s, not at its deadline of 10 s.
  EXPECT_DOUBLE_EQ(6 * byte + 2.0 + byte, bus.clock.now());
}

// Wire time: the frame takes 10 bits per byte to reach the radio, the echo arrives with each
// byte, the reply follows at the same pace.
class CivWireTime : public ::testing::TestWithParam<long> {};

TEST_P(CivWireTime, EveryByteTakesTenBitTimesBothWays) {
  const long baud = GetParam();
  const double byte = 10.0 / static_cast<double>(baud);
  Bus bus("IC-910", baud);
  const std::string frame = HexBytes("FE FE 60 E0 07 00 FD");
  ASSERT_EQ(0, bus.port->write(frame));
  // No time has passed since the write, so all seven bytes are still queued and the radio has seen
  // none of them.
  EXPECT_EQ(7, bus.port->outBufferCount());
  EXPECT_TRUE(bus.radio->received().empty());

  EXPECT_TRUE(bus.port->waitReadable(10.0));  // first echo byte
  EXPECT_DOUBLE_EQ(byte, bus.clock.now());
  EXPECT_EQ(6, bus.port->outBufferCount());

  // The last byte leaves after seven byte times. The echo byte awaited above was not read, so it
  // still counts among the seven in the input buffer.
  EXPECT_TRUE(bus.port->waitDrained(10.0));
  EXPECT_DOUBLE_EQ(7 * byte, bus.clock.now());
  EXPECT_EQ(frame, bus.radio->received());
  EXPECT_EQ(7, bus.port->inBufferCount());  // the echo, nothing of the reply yet

  // A wait can end after a single byte, so the pieces are collected until all 13 are there, 7 of
  // echo and 6 of reply. If bytes are missing, the wait times out and the loop ends. The reply
  // starts without a gap after the frame, giving 13 byte times in all, about 13.5 ms at 9600 baud.
  std::string heard;
  while (heard.size() < 13 && bus.port->waitReadable(10.0)) heard += bus.port->readAll();
  EXPECT_EQ("FE FE 60 E0 07 00 FD FE FE E0 60 FB FD", hex(heard));
  EXPECT_DOUBLE_EQ(13 * byte, bus.clock.now());
}

INSTANTIATE_TEST_SUITE_P(Bauds, CivWireTime, ::testing::Values(1200L, 9600L, 19200L),
                         [](const auto& info) { return std::to_string(info.param) + "Baud"; });

// With the echo and reply suppressed there is nothing to wake the wait, so the virtual clock must
// land exactly on the deadline. Code that loops until a timeout relies on this to make progress.
TEST(SimSerial, WaitsForNothingEndAtTheDeadline) {
  Bus bus("IC-910");
  bus.radio->faults.set(DeviceFaults::Mode::Silent);
  bus.say(HexBytes("FE FE 60 E0 03 FD"), 0.1);
  const double start = bus.clock.now();
  EXPECT_FALSE(bus.port->waitReadable(start + 1.5));
  EXPECT_DOUBLE_EQ(start + 1.5, bus.clock.now());
}

TEST(SimSerial, OpeningIsExclusiveAndFollowsTheDevice) {
  VirtualClock clock;
  SimSerialProvider serial{clock};
  auto radio = IcomCivSim::Make("IC-910");
  serial.attach(2, radio);
  EXPECT_EQ(nullptr, serial.make(5));  // nothing attached

  // Making a port claims nothing, so two objects may exist for one number; it is open() that takes
  // the device. A second open fails with EBUSY even on the object that already holds it, until
  // close() frees it.
  auto first = serial.make(2), second = serial.make(2);
  EXPECT_EQ("sim:IC-910", first->describe());
  ASSERT_EQ(0, first->open({9600}));
  EXPECT_EQ(EBUSY, first->open({9600}));
  EXPECT_EQ(EBUSY, second->open({9600}));
  first->close();
  EXPECT_EQ(0, second->open({9600}));
  second->close();

  radio->setPlugged(false);
  // An absent device gives ENOENT on opening, whereas a port that was open when the device went
  // away gives EIO.
  EXPECT_EQ(ENOENT, first->open({9600}));
  radio->setPlugged(true);
  ASSERT_EQ(0, first->open({9600}));
  ASSERT_EQ(0, first->write(HexBytes("FE FE 60 E0 03 FD")));
  radio->setPlugged(false);  // pulled out mid-command
  EXPECT_EQ(EIO, first->write(HexBytes("FE FE 60 E0 03 FD")));
  // The reply to the first command is lost with the device, so the wait fails and nothing is left
  // to read.
  EXPECT_FALSE(first->waitReadable(clock.now() + 1.0));
  EXPECT_EQ("", first->readAll());
  EXPECT_TRUE(first->vanished());

  // Plugged in again: the old port stays dead, as a tty of a re-enumerated adapter does, and
  // taken down and opened again it reaches the device.
  radio->setPlugged(true);
  EXPECT_TRUE(first->vanished());
  EXPECT_EQ(EIO, first->write(HexBytes("FE FE 60 E0 03 FD")));
  first->close();
  ASSERT_EQ(0, first->open({9600}));
  EXPECT_FALSE(first->vanished());
  EXPECT_EQ(0, first->write(HexBytes("FE FE 60 E0 03 FD")));
  EXPECT_TRUE(first->waitReadable(clock.now() + 1.0));
}

// The bytes already written still reach the radio after the close, but the echo and the reply are
// dropped, not kept for the next open. A reopened port therefore starts with an empty buffer.
TEST(SimSerial, ReplyToAClosedPortIsLost) {
  Bus bus("IC-910");
  ASSERT_EQ(0, bus.port->write(HexBytes("FE FE 60 E0 03 FD")));
  bus.port->close();
  bus.clock.sleepUntil(1.0);
  ASSERT_EQ(0, bus.port->open({9600}));
  EXPECT_EQ(0, bus.port->inBufferCount());
  EXPECT_EQ(6u, bus.radio->received().size());  // the frame still reached the radio
}

TEST(DeviceRegistry, FindsEveryCivModelByNameWithoutRegardToCase) {
  auto names = KnownDevices();
  for (const char* m : {"IC-821", "IC-970", "IC-910", "IC-275", "IC-475", "IC-746", "IC-706",
                        "IC-R7000", "IC-R8500", "CI-V"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), m), names.end()) << m;
  }
  // The lookup accepts lower case, yet the device reports its model in the registered spelling.
  // The option replaces the model's default address, and an unknown name gives null instead of a
  // device.
  auto device = MakeDevice("ic-r7000", DeviceOptions{0x12});
  ASSERT_NE(nullptr, device);
  EXPECT_EQ("IC-R7000", device->model());
  EXPECT_EQ(0x12, static_cast<IcomCivSim&>(*device).address());
  EXPECT_EQ(nullptr, MakeDevice("IC-9999"));
}

}  // namespace
}  // namespace vexo::sim
