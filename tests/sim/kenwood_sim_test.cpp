// The simulated Kenwood radios on the virtual clock: their answers and the state they keep,
// faults, and one pass per model driven by its driver (activation, Doppler updates, read-back,
// park) through the simulated serial port.
#include "sim/kenwood.h"

#include <gtest/gtest.h>

#include "drivers/kenwood_tmd700.h"
#include "drivers/kenwood_ts711.h"
#include "drivers/kenwood_ts790.h"
#include "drivers/port_test_support.h"

namespace vexo::sim {
namespace {

using namespace vexo::drivers;

class KenwoodSimTest : public testing::PortStationTest {
 protected:
  template <typename Sim>
  std::shared_ptr<Sim> plug(std::shared_ptr<Sim> radio) {
    EXPECT_TRUE(radio);
    sim.serial.attach(1, radio);
    openHandle(1, 1);
    st.ports.CommandDelay[1] = 0.02;
    st.ports.ReplyTimeout[1] = 0.1;
    return radio;
  }
  // Everything the radio answers to `text` within 0.1 s.
  std::string ask(const std::string& text) {
    ctx.readAll(1);
    ctx.write(1, text);
    sim.clock.sleepUntil(now() + 0.1);
    return ctx.readAll(1);
  }
};

TEST_F(KenwoodSimTest, Ts2000AnswersQueriesAndStaysSilentOnSets) {
  allowOutOfBand();  // the refusal of a frequency outside every band is one of the cases
  auto radio = plug(KenwoodTsSim::Make("TS-2000"));
  struct Case {
    const char* command;
    const char* answer;
  } cases[] = {
      {"ID;", "ID019;"},
      {"FA00145800000;", ""},
      {"FA;", "FA00145800000;"},
      {"FB;", "FB00435800000;"},
      {"SA1011000;", ""},
      {"SA;", "SA1011000;"},
      {"FB00145950000;", "?;"},  // satellite mode: not on VFO A's band
      {"FA00000000000;", "?;"},  // outside every band
      {"MD9;", ""},
      {"MD;", "MD9;"},
      {"SM;", "?;"},  // the TS-2000 wants the receiver
      {"XX;", "?;"},
      {"IF;", "IF00145800000    +0000000000090000000;"},
  };
  for (const auto& c : cases) EXPECT_EQ(ask(c.command), c.answer) << c.command;
  radio->meter[1] = 5;
  EXPECT_EQ(ask("SM1;"), "SM10005;");
  EXPECT_EQ(radio->vfoA().hz, 145800000);
}

TEST_F(KenwoodSimTest, Ts790KeepsMainAndSubApart) {
  auto radio = plug(KenwoodTsSim::Make("TS-790"));
  EXPECT_EQ(ask("DC1;FA00435000000;DC0;FA00145850000;"), "");
  EXPECT_EQ(ask("FA00435100000;"), "?;");  // the sub band holds 70 cm
  EXPECT_EQ(radio->rx[0].vfo[0].hz, 145850000);
  EXPECT_EQ(radio->rx[1].vfo[0].hz, 435000000);
  radio->meter[0] = 12;
  EXPECT_EQ(ask("SM;"), "SM0012;");
}

TEST_F(KenwoodSimTest, HandheldsAnswerEveryCommandWithItsSetting) {
  auto radio = plug(KenwoodHandheldSim::Make("TM-D700"));
  struct Case {
    const char* command;
    const char* answer;
  } cases[] = {
      {"ID\r", "ID TM-D700\r"},
      {"BC 1,0\r", "BC 1,0\r"},
      {"FQ 00435850000,0\r", "FQ 00435850000,0\r"},
      {"FQ 00145800000,0\r", "N\r"},  // band B is the UHF band
      {"DTB 2\r", "DTB 2\r"},
      {"ARO 0\r", "ARO 0\r"},
      {"CT 0\r", "CT 0\r"},
      {"XYZ\r", "?\r"},
  };
  for (const auto& c : cases) EXPECT_EQ(ask(c.command), c.answer) << c.command;
  EXPECT_EQ(radio->band[1].hz, 435850000);
  EXPECT_EQ(radio->control, 1);
  EXPECT_EQ(radio->dtb, 2);
}

TEST_F(KenwoodSimTest, FaultsSilenceRejectOrCorruptTheAnswer) {
  auto radio = plug(KenwoodTsSim::Make("TS-711"));
  radio->faults.set(DeviceFaults::Mode::Silent, 1);
  EXPECT_EQ(ask("FA;"), "");
  radio->faults.set(DeviceFaults::Mode::Reject, 1);
  EXPECT_EQ(ask("FA00145000000;"), "?;");
  EXPECT_EQ(radio->vfoA().hz, 145900000);  // a rejected set changes nothing
  radio->faults.set(DeviceFaults::Mode::Garbled, 1);
  EXPECT_EQ(TS790RadioReadVFOA(ctx, 1), 0);
  radio->faults.set(DeviceFaults::Mode::Late, 1, 0.5);
  EXPECT_EQ(TS790RadioReadVFOA(ctx, 1), 0);  // later than the reply time-out
  sim.clock.sleepUntil(now() + 0.5);         // the late answer arrives and is flushed
  EXPECT_EQ(TS790RadioReadVFOA(ctx, 1), 145900000);
}

TEST_F(KenwoodSimTest, AnswerTakesTheWireTimeAtTheBaud) {
  auto radio = plug(KenwoodTsSim::Make("TS-2000"));
  radio->turnaroundSeconds = 0;
  const double t0 = now();
  EXPECT_EQ(TS790RadioReadVFOA(ctx, 1), 145900000);
  EXPECT_NEAR(now() - t0, (3 + 14) * 10.0 / 9600, 1.5 * 10.0 / 9600);
}

// A downlink TS-2000 as the station drives it: satellite mode, VFO-B moved off the new
// downlink's band, VFO A set and read back, the sub meter, and an uplink on VFO B.
TEST_F(KenwoodSimTest, Ts2000PassThroughItsDriver) {
  auto radio = plug(KenwoodTsSim::Make("TS-2000"));
  for (int bidir : {1, 0}) {
    SCOPED_TRACE(bidir);
    TS2000RadioCancelSplit(ctx, 1, bidir);
    TS2000RadioSetMain(ctx, 1, bidir);
    EXPECT_TRUE(radio->satellite());
    EXPECT_EQ(TS790RadioReadVFOB(ctx, 1), 435800000);
    TS790RadioSetVFOB(ctx, 29500000, 1, bidir);  // out of the way of 436.5 MHz
    for (double hz : {436500000.0, 436501200.0, 436502400.0}) {
      TS790RadioSetVFOA(ctx, hz, 1, bidir);
      EXPECT_EQ(TS790RadioReadVFOA(ctx, 1), hz);
    }
    TS790RadioSetMode(ctx, "USB", 1, bidir);
    TS790RadioSetVFOB(ctx, 145900000, 1, bidir);
    EXPECT_EQ(TS790RadioReadVFOB(ctx, 1), 145900000);
    radio->meter[1] = 7;
    EXPECT_EQ(TS2000RadioReadSubRSSI(ctx, 1), 119);
    EXPECT_EQ(radio->vfoA().mode, 2);
    EXPECT_EQ(radio->rx[0].txVfo, 1);
    radio->vfoB().hz = 435800000;
  }
}

TEST_F(KenwoodSimTest, Ts790PassThroughItsDriver) {
  auto radio = plug(KenwoodTsSim::Make("TS-790"));
  TS790RadioSetSub(ctx, 1, 1);  // downlink on the sub band
  EXPECT_EQ(TS790RadioReadVFOA(ctx, 1), 435800000);
  TS790RadioSetVFOA(ctx, 435801000, 1, 1);
  TS790RadioSetMode(ctx, "lsb", 1, 1);
  TS790RadioSetMain(ctx, 1, 1);  // uplink on the main band
  TS790RadioSetVFOA(ctx, 145899000, 1, 1);
  TS790RadioSetMode(ctx, "cw", 1, 1);
  TS790RadioSetSub(ctx, 1, 1);
  radio->meter[1] = 3;
  EXPECT_EQ(TS790RadioReadSubRSSI(ctx, 1), 51);
  EXPECT_EQ(TS790RadioReadVFOA(ctx, 1), 435801000);
  EXPECT_EQ(radio->rx[1].vfo[0].mode, 1);
  EXPECT_EQ(radio->rx[0].vfo[0].hz, 145899000);
  EXPECT_EQ(radio->rx[0].vfo[0].mode, 3);
}

TEST_F(KenwoodSimTest, Ts711UplinkAndDownlinkOnOnePort) {
  auto radio = plug(KenwoodTsSim::Make("TS-711"));
  TS711RadioSetStart(ctx, 1, 1, true);
  TS711RadioSetMode(ctx, "lsb", 1, "Down", 1, true);
  TS711RadioSetVFOA(ctx, 145950000, 1);
  TS711RadioSetMode(ctx, "usb", 1, "Up", 1, true);
  TS711RadioSetVFOB(ctx, 145850000, 1);
  sim.clock.sleepUntil(now() + 0.2);  // these operations leave their text on the wire
  EXPECT_DOUBLE_EQ(TS711RadioReadVFOA(ctx, 1), 145.95);
  EXPECT_EQ(TS790RadioReadVFOA(ctx, 1), 145950000);  // the station's read-back operation
  EXPECT_EQ(TS790RadioReadVFOB(ctx, 1), 145850000);
  EXPECT_TRUE(radio->split);
  EXPECT_EQ(radio->rx[0].vfo[0].mode, 1);
  EXPECT_EQ(radio->rx[0].vfo[1].mode, 2);
  EXPECT_EQ(radio->rx[0].rxVfo, 0);
}

TEST_F(KenwoodSimTest, HandheldBandChoicesAroundThreeHundredMegahertz) {
  for (const char* model : {"TM-D700", "TH-D7"}) {
    SCOPED_TRACE(model);
    auto radio = plug(KenwoodHandheldSim::Make(model));
    // downlink 435.8 MHz on band B, band A transmits
    TMD700RadioSetB(ctx, 1);
    TMD700RadioSetATX_BRX(ctx, 1);
    TMD700RadioCancelTone(ctx, 1);
    TMD700RadioCancelSplit(ctx, 1);
    for (double hz : {435802400.0, 435804000.0}) TMD700RadioSetFreq(ctx, hz, 1);
    // uplink 145.9 MHz on band A
    TMD700RadioSetA(ctx, 1);
    TMD700RadioSetFreq(ctx, 145902600, 1);
    EXPECT_EQ(radio->band[1].hz, 435805000);
    EXPECT_EQ(radio->band[0].hz, 145905000);
    EXPECT_EQ(radio->dtb, 2);
    EXPECT_EQ(radio->aro + radio->sft + radio->ct + radio->to, 0);
    EXPECT_EQ(radio->control, 0);
    EXPECT_EQ(radio->transmit, 1);
    st.ports.byHandle(1)->close();
  }
}

}  // namespace
}  // namespace vexo::sim
