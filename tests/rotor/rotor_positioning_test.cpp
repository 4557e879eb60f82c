// The angle pipeline: flip detection and transform, step rounding, south stop, offsets,
// range, the "Auto update" gate, the dispatch per interface type and the "Update rotor"
// button, checked on what the simulated controllers receive.
#include "rotor/rotor_positioning.h"

#include <gtest/gtest.h>

#include "rotor_fixture.h"
#include "sim/icom_civ.h"

namespace vexo::rotor {
namespace {

using testing::RotorFixture;

// Feeds angles into the rotor pipeline and checks the command text that reaches simulated
// EASYCOMM-I and GS-232 controllers, which the constructor attaches to COM1 and COM2. Tests mainly
// enter by one of three routes: reading() fills the main form's angle boxes and runs the tracking
// path with its flip and step stages, UpdateRotor takes angles directly, and
// SendShownAnglesToRotor acts as the button. The form and rotor state persist between calls within
// a test, so each test sets the fields it depends on before sending.
class PositioningTest : public RotorFixture {
 protected:
  PositioningTest() {
    easy_ = attach<sim::EasycommSim>(1);
    gs_ = attach<sim::Gs232Sim>(2);
  }
  // Switches the rotor to `type` on its simulated COM port.
  void use(const std::string& type) {
    // The old port is closed and its handle zeroed first, so a leftover number cannot satisfy the
    // non-zero check in open().
    if (st().ports.RotorHandle != 0) {
      ports::ClosePort(st(), st().ports.RotorHandle);
      st().ports.RotorHandle = 0;
    }
    open(type, type == "GS-232" ? "COM2" : "COM1");
  }
  // The last command line each controller took ("" when none).
  std::string lastEasy() const { return easy_->lines().empty() ? "" : easy_->lines().back(); }
  std::string lastGs() const { return gs_->commands().empty() ? "" : gs_->commands().back(); }
  // Counts both controllers, so zero proves that neither port carried a command.
  std::size_t sent() const { return easy_->lines().size() + gs_->commands().size(); }
  void reading(const std::string& az, const std::string& el) {
    st().frmMain.Azimuth.setText(az);
    st().frmMain.Elevation.setText(el);
    TrackingAnglesToRotor(st());
  }

  std::shared_ptr<sim::EasycommSim> easy_;
  std::shared_ptr<sim::Gs232Sim> gs_;
};

struct RangeCase {
  const char* type;
  bool south, az450;
  // Offsets are the text typed on the form, which lets the table cover empty and non-numeric
  // input: "abc" counts as 0, so 12.34 goes out as 12.3.
  const char *azOffset, *elOffset;
  double az, el;
  const char* expected;  // the command line the controller received
};

TEST_F(PositioningTest, SouthStopOffsetsWrapAndClamp) {
  // The offset is added, the azimuth wrapped by at most one turn, then clamped. With -400 on 0,
  // one turn gives -40, which clamps to 0; with 400 on 350, 750 becomes 390 and clamps to 360.
  // With the 450-degree box set, 380 is in range and is not wrapped.
  const RangeCase cases[] = {
      {"EASYCOMM-I", true, false, "", "", 10, 0, "AZ190 EL0 "},
      {"EASYCOMM-I", true, false, "", "", 200, 0, "AZ20 EL0 "},
      {"GS-232", true, false, "", "", 10, 0, "W010 000"},  // GS-232 takes it unshifted
      {"EASYCOMM-I", false, false, "-20", "", 5, 0, "AZ345 EL0 "},
      {"EASYCOMM-I", false, false, "30", "", 350, 0, "AZ20 EL0 "},
      {"EASYCOMM-I", false, true, "30", "", 350, 0, "AZ380 EL0 "},
      {"GS-232", false, true, "30", "", 350, 0, "W304 000"},       // 380 x 0.8
      {"EASYCOMM-I", false, false, "", "", 360, 0, "AZ360 EL0 "},  // not above the range
      {"EASYCOMM-I", false, false, "-400", "", 0, 0, "AZ0 EL0 "},  // one wrap, then clamp
      {"EASYCOMM-I", false, false, "400", "", 350, 0, "AZ360 EL0 "},
      {"EASYCOMM-I", false, false, "", "20", 0, 170, "AZ0 EL180 "},
      {"EASYCOMM-I", false, false, "abc", "-10", 12.34, 5, "AZ12.3 EL0 "},
  };
  for (const auto& c : cases) {
    use(c.type);
    FrmRotor& f = st().frmRotor;
    // All four settings are written for every case because the same form serves the whole loop.
    f.RotorSouth.setValue(c.south);
    f.Rotor450Deg.setValue(c.az450);
    f.RotorAzOffset.setText(c.azOffset);
    f.RotorElOffset.setText(c.elOffset);
    UpdateRotor(st(), c.az, c.el);
    EXPECT_EQ(c.expected, std::string(c.type) == "GS-232" ? lastGs() : lastEasy())
        << c.type << " az " << c.az << " offset " << c.azOffset;
  }
}

TEST_F(PositioningTest, NothingPassesTheGateWithoutAutoUpdateOrWhileNotReady) {
  use("EASYCOMM-I");
  st().frmRotor.RotorAzPark.setText("90");
  st().frmMain.RotorAuto.setValue(0);
  // The tracking path, the button and the direct call are each tried; none may get past the
  // cleared check box.
  reading("100", "10");
  SendShownAnglesToRotor(st());
  UpdateRotor(st(), 100, 10);
  EXPECT_EQ(0u, sent());

  st().frmMain.RotorAuto.setValue(1);
  st().rotor.RotorReady = false;  // a TrakBox exchange is under way
  UpdateRotor(st(), 100, 10);
  EXPECT_EQ(0u, sent());
  st().rotor.RotorReady = true;
  // Repeats the angles that were just held back, so a blocked call must not be remembered as
  // already sent.
  UpdateRotor(st(), 100, 10);
  EXPECT_EQ("AZ100 EL10 ", lastEasy());
}

TEST_F(PositioningTest, FlipModeTurnsTheAntennaOverAndCaptionsTheFrame) {
  use("EASYCOMM-I");
  // A countdown of -1 means no detection is pending, so the flip flag set by hand stays in force.
  // Flipping adds 180 to the azimuth and takes the elevation from 180: 30/30 becomes 210/150, and
  // 200/10 becomes 380, wrapped to 20, with elevation 170.
  st().rotor.FlipCountdown = -1;
  st().rotor.RotorFlipped = true;
  reading("30", "30");
  EXPECT_EQ("AZ210 EL150 ", lastEasy());
  EXPECT_EQ("Rotor (Flipped)", st().frmMain.Frame1.text());
  reading("200", "10");
  EXPECT_EQ("AZ20 EL170 ", lastEasy());

  st().rotor.RotorFlipped = false;
  reading("30", "30");
  EXPECT_EQ("AZ30 EL30 ", lastEasy());
  EXPECT_EQ("Rotor", st().frmMain.Frame1.text());
}

TEST_F(PositioningTest, NoRotorTypeMeansNoPipelineAtAll) {
  use("EASYCOMM-I");
  st().frmRotor.RotorType.setText("");
  st().frmMain.Frame1.setText("untouched");
  // A pending countdown that stays at 2 shows that the reading did not even reach flip detection.
  st().rotor.FlipCountdown = 2;
  reading("30", "30");
  EXPECT_EQ(2, st().rotor.FlipCountdown);
  EXPECT_EQ("untouched", st().frmMain.Frame1.text());
  EXPECT_EQ(0u, sent());
}

// A tracker that has sent no angles yet (frequencies and a name only) gives the rotor no
// position: it is not sent to 0° azimuth, 0° elevation, which an empty angle field once read as.
TEST_F(PositioningTest, NoAnglesYetSendNothing) {
  use("GS-232");
  // One angle alone is not a position, so a half-filled pair is held back just like an empty one.
  for (const auto& [az, el] : {std::pair{"", ""}, {"120", ""}, {"", "30"}}) {
    reading(az, el);
    EXPECT_EQ(0u, sent()) << "'" << az << "' / '" << el << "'";
  }
  reading("120", "30");
  EXPECT_EQ("W120 030", lastGs());
}

struct FlipCase {
  float a0, d;
  bool south, flipped;
};

TEST(FlipDecision, TowardsTheStopFlipsAndTheHalfBoundariesNever) {
  // Moving up from 300 flips with the north stop, moving down from 100 likewise; the south stop
  // reverses both. No movement is treated as upward movement, so 300 with 0 gives the same answer
  // as 300 with 5. Starting at exactly 0, 180 or 360 gives no flip in either setting.
  const FlipCase cases[] = {
      {300, 5, false, true},  {300, -5, false, false}, {100, 0, false, true},
      {100, 5, false, false}, {100, -5, false, true},  {300, 0, false, true},
      {300, -5, true, true},  {300, 5, true, false},   {300, 0, true, false},
      {100, 5, true, true},   {100, 0, true, true},    {100, -5, true, false},
      {0, 5, false, false},   {0, -5, true, false},    {180, 0, false, false},
      {180, 5, true, false},  {360, 0, false, false},  {360, -1, true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.flipped, FlipDecision(c.a0, c.d, c.south))
        << "a0 " << c.a0 << " d " << c.d << " south " << c.south;
}

TEST_F(PositioningTest, AutoFlipWaitsThreeReadingsThenDecidesForThePass) {
  use("EASYCOMM-I");
  st().frmRotor.RotorAutoFlip.setValue(1);
  // The starting azimuth must be on the form before the reset, since the later readings are judged
  // against a pass that begins here.
  st().frmMain.Azimuth.setText("300");
  ResetFlipDetection(st());
  reading("301", "1");
  reading("302", "2");
  reading("303", "3");
  EXPECT_EQ(0u, sent());
  reading("304", "4");  // rising from the west half towards the north stop
  EXPECT_TRUE(st().rotor.RotorFlipped);
  // 304 + 180 - 360 = 124 and 180 - 4 = 176.
  EXPECT_EQ("AZ124 EL176 ", lastEasy());
  reading("10", "20");  // the decision holds for the rest of the pass
  EXPECT_EQ("AZ190 EL160 ", lastEasy());

  // With automatic flipping off, the reset clears the earlier decision and leaves no countdown
  // running.
  st().frmRotor.RotorAutoFlip.setValue(0);
  ResetFlipDetection(st());
  EXPECT_FALSE(st().rotor.RotorFlipped);
  EXPECT_EQ(-1, st().rotor.FlipCountdown);
}

TEST(RoundToStep, NearestMultipleWithHalvesToEvenAndRefusal) {
  struct Case {
    double x, step;
    std::optional<double> expected;
  };
  // The quotient is rounded half to even and multiplied back: 122.5 / 5 = 24.5 gives 24, so 120,
  // while 25.5 gives 26, so 130. A zero step returns the angle unchanged. The rounded quotient
  // must fit a signed 16-bit integer, otherwise there is no result: 32767.5 rounds to 32768 and is
  // refused, whereas -32768.5 rounds to -32768 and just fits.
  const Case cases[] = {
      {122.5, 5, 120},  {127.5, 5, 130},  {122.5, 0, 122.5},     {-7.5, 5, -10}, {44, 2.5, 45},
      {123, 0.001, {}}, {32767.5, 1, {}}, {-32768.5, 1, -32768}, {10, -5, 10},   {1, 1e-300, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, RoundToStep(c.x, c.step)) << c.x << "/" << c.step;
}

TEST_F(PositioningTest, StepAppliesOnTheTrackingPathAndATooSmallStepIsLogged) {
  use("EASYCOMM-I");
  st().rotor.FlipCountdown = -1;
  st().frmRotor.RotorStep.setText("5");
  reading("122.5", "127.5");
  EXPECT_EQ("AZ120 EL130 ", lastEasy());

  // 122.5 / 0.001 is 122500, beyond the 16-bit limit, so the azimuth goes out unrounded and is
  // logged. The elevation's quotient of 10000 still fits.
  st().frmRotor.RotorStep.setText("0.001");
  reading("122.5", "10");
  EXPECT_EQ("AZ122.5 EL10 ", lastEasy());
  EXPECT_TRUE(logHas("Rotor step .001 too small for angle 122.5, not rounded"));
}

TEST_F(PositioningTest, CivRotorGetsElevationTimesThousandPlusAzimuthAtDD) {
  auto civ = sim::IcomCivSim::Make("CI-V");
  sim_.serial.attach(3, civ);
  open("CI-V", "COM3");
  UpdateRotor(st(), 123, 45);
  EXPECT_EQ(123, civ->azimuth());
  EXPECT_EQ(45, civ->elevation());
  ASSERT_FALSE(civ->frames().empty());
  // Index 2 is the destination address, after the two preamble bytes. Without the cast, a signed
  // char would compare as a negative number.
  EXPECT_EQ(0xDD, static_cast<unsigned char>(civ->frames().back()[2]));
}

TEST_F(PositioningTest, ButtonOpensSendsOnceAndClosesALonePort) {
  configure("EASYCOMM-I", "COM1");
  // The button sends whole degrees with halves to even, so 20.5 becomes 20. A step of 7 would have
  // given 7 and 21, and the flip an azimuth near 190.
  st().frmMain.Azimuth.setText("10.4");
  st().frmMain.Elevation.setText("20.5");
  st().frmRotor.RotorStep.setText("7");  // the button neither steps nor flips
  st().rotor.RotorFlipped = true;
  SendShownAnglesToRotor(st());
  EXPECT_EQ((std::vector<std::string>{"AZ10 EL20 "}), easy_->lines());
  EXPECT_EQ(0, st().ports.RotorHandle);
  EXPECT_FALSE(sim_.serial.isOpen(1));
}

TEST_F(PositioningTest, ButtonLeavesAnOpenOrSharedPortOpen) {
  open("EASYCOMM-I", "COM1");
  const int handle = st().ports.RotorHandle;
  SendShownAnglesToRotor(st());
  EXPECT_EQ(handle, st().ports.RotorHandle);
  EXPECT_TRUE(sim_.serial.isOpen(1));

  // A downlink radio holds COM2's port object: the button borrows it and leaves it open.
  ports::MSComm& comm = st().ports.comm[1];
  // Handle 2 corresponds to comm[1], as the array counts from zero.
  comm.CommPort = 2;
  ASSERT_EQ(0, comm.open(sim_.serial));
  st().DownlinkChannel.Handle = 2;
  st().DownlinkChannel.ComPort = 2;
  // The rotor's own port is closed and its handle cleared, so the button has to find COM2 through
  // the radio's channel.
  ports::ClosePort(st(), handle);
  st().ports.RotorHandle = 0;
  configure("GS-232", "COM2");
  st().frmMain.Azimuth.setText("45");
  st().frmMain.Elevation.setText("5");
  SendShownAnglesToRotor(st());
  EXPECT_EQ("W045 005", lastGs());
  EXPECT_EQ(0, st().ports.RotorHandle);
  EXPECT_TRUE(sim_.serial.isOpen(2));
}

TEST_F(PositioningTest, LostLinkParksTheRotorAtTheParkPosition) {
  configure("GS-232", "COM2");
  st().frmRotor.RotorAzPark.setText("180");
  st().frmRotor.RotorElPark.setText("");  // empty counts as 0
  st().frmMain.Satellite.setText("AO-51");
  // No rotor call is made here: changing the satellite text to this value is what triggers
  // parking, so the park fields must be filled in beforehand.
  st().frmMain.Satellite.setText("No DDE Link");
  EXPECT_EQ("W180 000", lastGs());
  EXPECT_FALSE(sim_.serial.isOpen(2));  // opened for the one command
}

}  // namespace
}  // namespace vexo::rotor
