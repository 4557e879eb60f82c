// Exact output of the position-only rotor interfaces: GS-232, EASYCOMM-I, FODTrack, IF-100,
// and the parallel-port byte routine.
#include "rotor/rotor_protocols.h"

#include <gtest/gtest.h>

#include "ports/parallel_byte.h"
#include "rotor/rotor_io.h"

#include "rotor/rotor_positioning.h"
#include "rotor_fixture.h"

namespace vexo::rotor {
namespace {

using ports::WritePortByte;
using testing::RotorFixture;

// Checks the exact bytes and port writes produced for GS-232, EASYCOMM-I, FODTrack and IF-100
// rotors. The first tests call the pure command and sequence builders with angles and compare
// their output; the fixture tests then go through UpdateRotor and look at what the recording
// parallel port or a simulated serial controller received, including timing on the simulated
// clock. The parallel builders return writes as register offsets, which the station turns into
// addresses from the selected LPT base.
struct TextCase {
  double az, el;
  bool az450;
  std::string expected;
};

TEST(Gs232Command, ZeroPaddedWholeDegreesAnd450Scaling) {
  // Scaling by 0.8 maps 0..450 onto 0..360 before rounding, so 100 is sent as 080.
  const TextCase cases[] = {
      {123, 45, false, "W123 045\r"},  {5.5, 0, false, "W006 000\r"},  // 5.5 rounds to the even 6
      {4.5, 0.5, false, "W004 000\r"},                                 // halves to even
      {450, 180, true, "W360 180\r"},                                  // 450 x 0.8
      {100, 10, true, "W080 010\r"},   {360, 90, false, "W360 090\r"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, Gs232Command(c.az, c.el, c.az450)) << c.az << " " << c.el;
}

TEST(EasycommCommand, TenthsWithoutLeadingOrTrailingZeros) {
  // Angles are rounded in whole tenths, halves to even: 10.15 is 101.5 tenths, giving 102 and
  // "10.2". A zero before the point is dropped, and so is a zero tenth.
  const TextCase cases[] = {
      {123.45, 45.0, false, "AZ123.4 EL45 \r\n"},  // 1234.5 rounds to 1234
      {0.05, 10, false, "AZ0 EL10 \r\n"},          // 0.5 rounds to 0
      {0.5, 0.25, false, "AZ.5 EL.2 \r\n"},        // 2.5 rounds to 2
      {359.96, 180, false, "AZ360 EL180 \r\n"},   {10.15, 0.35, false, "AZ10.2 EL.4 \r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, EasycommCommand(c.az, c.el)) << c.az;
}

// Builds the expected IF-100 writes for a 16-bit word, highest bit first. Each bit takes three
// writes to the data register, holding the bit steady in the lowest position while the value 2 is
// raised and dropped: 9, 11, 9 for a one and 8, 10, 8 for a zero. A closing 8 makes 16 x 3 + 1 =
// 49 writes.
std::vector<PortWrite8> ifGroups(unsigned word) {
  std::vector<PortWrite8> w;
  for (int bit = 15; bit >= 0; --bit) {
    std::uint8_t d = (word >> bit) & 1u;
    w.insert(w.end(),
             {{0, std::uint8_t(8 | d)}, {0, std::uint8_t(10 | d)}, {0, std::uint8_t(8 | d)}});
  }
  w.push_back({0, 8});
  return w;
}

TEST(ParallelSequences, FodTrackStrobesAzimuthThenElevation) {
  ParallelSequence s = FodTrackSequence(180, 90, false);  // 127.4994 and 127.494
  // Offset 2 is the control register and offset 0 the data register; each count is written between
  // two control values, azimuth first.
  EXPECT_EQ((std::vector<PortWrite8>{{2, 3}, {0, 127}, {2, 2}, {2, 1}, {0, 127}, {2, 0}}),
            s.writes);
  EXPECT_EQ(255, FodTrackSequence(360, 180, false).azCount);
  EXPECT_EQ(255, FodTrackSequence(450, 0, true).azCount);  // 450 x 0.56667
  EXPECT_EQ(255, FodTrackSequence(0, 180, false).elCount);
}

TEST(ParallelSequences, If100ClocksSixteenBitsMsbFirstElevationHigh) {
  EXPECT_EQ(ifGroups(0), If100Sequence(0, 0, false).writes);
  EXPECT_EQ(ifGroups(0xFFFF), If100Sequence(360, 180, false).writes);
  ParallelSequence s = If100Sequence(90, 45, false);  // 63.75 -> 64, 63.747 -> 64
  // Elevation fills the high byte and azimuth the low one, so the counts must each stay within
  // 255.
  EXPECT_EQ(ifGroups(64 * 256 + 64), s.writes);
  EXPECT_EQ(49u, s.writes.size());
}

TEST(ParallelSequences, If100AzimuthAbove255IsClampedNotSpilledIntoElevation) {
  ParallelSequence s = If100Sequence(450, 0, true);  // (450 + 45) x 0.56667 = 280.50165
  // 281 is 0x119; packed unclamped, its ninth bit would add 1 to the elevation. The raw count is
  // kept so the caller can report it.
  EXPECT_EQ(281, s.rawAzCount);
  EXPECT_EQ(255, s.azCount);
  EXPECT_EQ(ifGroups(0x00FF), s.writes);  // elevation byte stays 0
}

class ParallelRotorTest : public RotorFixture {};

TEST_F(ParallelRotorTest, FodTrackWritesTheBaseAndShowsTheRawAzimuth) {
  configure("FODTrack", "LPT1 (378)");
  UpdateRotor(st(), 180, 90);
  EXPECT_EQ((std::vector<sim::ParallelWrite>{
                {0x37A, 3}, {0x378, 127}, {0x37A, 2}, {0x37A, 1}, {0x378, 127}, {0x37A, 0}}),
            sim_.parallel.writes());
  EXPECT_EQ((sim::RotorCounts{127, 127}), sim_.parallel.lastFodTrack(0x378));
  EXPECT_EQ("127", st().frmMain.AzRaw.text());

  st().frmRotor.Rotor450Deg.setValue(1);  // raw box only for the 360-degree count
  // Emptied first, so the 127 from the previous update cannot be mistaken for a new value.
  st().frmMain.AzRaw.setText("");
  UpdateRotor(st(), 450, 0);
  EXPECT_EQ((sim::RotorCounts{255, 0}), sim_.parallel.lastFodTrack(0x378));
  EXPECT_EQ("", st().frmMain.AzRaw.text());
}

TEST_F(ParallelRotorTest, If100OnEachLptBaseAndClampIsLogged) {
  const std::pair<const char*, std::uint16_t> ports[] = {
      {"LPT1 (378)", 0x378}, {"LPT2 (278)", 0x278}, {"LPT3 (3BC)", 0x3BC}};
  for (auto [text, base] : ports) {
    configure("IF-100", text);
    UpdateRotor(st(), 90, 45);
    EXPECT_EQ((sim::RotorCounts{64, 64}), sim_.parallel.lastIf100(base)) << text;
  }
  st().frmRotor.Rotor450Deg.setValue(1);
  UpdateRotor(st(), 450, 90);
  // The loop ended on LPT3, so this update goes to 3BC; 90 degrees of elevation gives 127.494,
  // hence 127.
  EXPECT_EQ((sim::RotorCounts{255, 127}), sim_.parallel.lastIf100(0x3BC));
  EXPECT_TRUE(logHas("IF-100 azimuth count 281 out of range, sent as 255"));
}

TEST_F(ParallelRotorTest, ParallelTypeWithoutAnLptPortWritesNothing) {
  // "LPT1" without its bracketed address is not accepted as a parallel port either.
  for (const char* port : {"COM1", "None", "", "LPT1"}) {
    configure("FODTrack", port);
    UpdateRotor(st(), 10, 10);
    configure("IF-100", port);
    UpdateRotor(st(), 10, 10);
  }
  EXPECT_TRUE(sim_.parallel.writes().empty());
}

TEST_F(ParallelRotorTest, WritePortByteRefusesWhatWouldBeTruncated) {
  st();
  EXPECT_EQ(0, WritePortByte(st(), 0x378, 255));
  EXPECT_NE(0, WritePortByte(st(), 0x10378, 1));  // would alias 0x378 if narrowed
  EXPECT_NE(0, WritePortByte(st(), 0x378, 256));
  EXPECT_NE(0, WritePortByte(st(), -1, 0));
  EXPECT_NE(0, WritePortByte(st(), 0x300, 1));  // not a parallel port here
  // The full list shows that only the first call reached the port; 0x10378 is the 66424 named in
  // the log.
  EXPECT_EQ((std::vector<sim::ParallelWrite>{{0x378, 255}}), sim_.parallel.writes());
  EXPECT_TRUE(logHas("Parallel port write refused, address 66424 value 1"));
}

}  // namespace
}  // namespace vexo::rotor

namespace vexo::rotor {
namespace {

class SerialRotorTest : public testing::RotorFixture {};

TEST_F(SerialRotorTest, EasycommIsPacedPerCharacterThenPausesForTheTimeOut) {
  auto easy = attach<sim::EasycommSim>(1);
  configure("EASYCOMM-I", "COM1");
  st().frmRotor.RotorPaceDelay.setText("0.01");
  rotor::OpenRotorPort(st());
  const double start = now();
  UpdateRotor(st(), 123.4, 45);
  // Thirteen visible characters and spaces plus CR LF make 15 paced bytes, so 0.15 s of pacing and
  // the 0.2 s time-out add up to 0.35 s.
  EXPECT_NEAR(15 * 0.01 + 0.2, now() - start, 1e-6);  // "AZ123.4 EL45 " CR LF
  ASSERT_EQ(15u, easy->byteTimes().size());
  for (std::size_t i = 1; i < easy->byteTimes().size(); ++i)
    EXPECT_NEAR(0.01, easy->byteTimes()[i] - easy->byteTimes()[i - 1], 1e-6) << i;
  EXPECT_DOUBLE_EQ(123.4, easy->mount.targetAz());
}

TEST_F(SerialRotorTest, Gs232GoesOutInOnePieceThenPausesForTheTimeOut) {
  auto gs = attach<sim::Gs232Sim>(2);
  configure("GS-232", "COM2");
  st().frmRotor.RotorPaceDelay.setText("0.05");  // not used by GS-232
  rotor::OpenRotorPort(st());
  const double start = now();
  UpdateRotor(st(), 5.5, 0);
  // Pacing the nine bytes at 0.05 s would have added 0.45 s.
  EXPECT_NEAR(0.2, now() - start, 1e-6);
  EXPECT_EQ("W006 000\r", gs->received());
}

// With "Az. 450deg." checked the station sends the azimuth scaled to 0..360; a controller
// that takes that form turns the antenna to the azimuth the station commanded, and the
// station keeps the commanded degrees for its status line.
TEST_F(SerialRotorTest, Gs232With450BoxPointsTheScaledRotorWhereTheStationBelieves) {
  std::shared_ptr<sim::SimDevice> device = sim::MakeDevice("GS-232-450");
  ASSERT_NE(nullptr, device);
  // The reference does not own the simulator; the shared pointer keeps it alive while the test
  // reads the mount.
  auto& gs = static_cast<sim::Gs232Sim&>(*device);
  sim_.serial.attach(2, device);
  configure("GS-232", "COM2");
  st().frmRotor.Rotor450Deg.setValue(1);
  rotor::OpenRotorPort(st());
  for (double az : {354.0, 90.0, 400.0, 450.0, 0.0}) {
    UpdateRotor(st(), az, 10);
    sim_.loop.runFor(100);                                            // slewed there
    // One degree on the wire is 1.25 degrees of antenna, so rounding may miss by up to 0.625. For
    // 354, 283.2 is sent as 283, which points to 353.75.
    EXPECT_NEAR(az, gs.mount.azimuth(now()), 0.5 * 450 / 360) << az;  // one wire step
    EXPECT_EQ(az, st().rotor.CommandedAz);
  }
  EXPECT_EQ("W283 010", gs.commands().front());
}

}  // namespace
}  // namespace vexo::rotor
