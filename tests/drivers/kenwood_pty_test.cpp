// The Kenwood drivers through real pseudo-terminals against vexodde-sim (termios both sides,
// real time), and Hamlib's rigctl of the same model setting and reading the frequency through
// the same simulators.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "drivers/kenwood_tmd700.h"
#include "drivers/kenwood_ts711.h"
#include "drivers/kenwood_ts790.h"
#include "platform/posix/system_clock.h"
#include "support/pty_station.h"
#include "support/sim_process.h"

namespace vexo::drivers {
namespace {

using vexo::testing::SimProcess;

// A station on the real platform whose port object 1 is open on the simulator's terminal.
class KenwoodPtyTest : public vexo::testing::PtyStationTest {
 protected:
  void start(const std::string& model) { PtyStationTest::start(model, 0.02, 0.3); }
};

TEST_F(KenwoodPtyTest, Ts2000SatelliteModeFrequenciesAndMeter) {
  start("TS-2000");
  TS2000RadioCancelSplit(ctx(), 1, 1);
  TS2000RadioSetMain(ctx(), 1, 1);
  TS790RadioSetVFOB(ctx(), 29500000, 1, 1);
  const double t0 = clock_.now();
  TS790RadioSetVFOA(ctx(), 436500000, 1, 0);
  EXPECT_GE(clock_.now() - t0, 0.02);
  EXPECT_EQ(TS790RadioReadVFOA(ctx(), 1), 436500000);
  EXPECT_EQ(TS790RadioReadVFOB(ctx(), 1), 29500000);
  EXPECT_EQ(TS2000RadioReadSubRSSI(ctx(), 1), 0);  // a quiet band: "SM10000;" read as 0
  TS790RadioSetVFOB(ctx(), 436600000, 1, 1);       // refused in satellite mode: "?;"
  EXPECT_EQ(TS790RadioReadVFOB(ctx(), 1), 29500000);
}

TEST_F(KenwoodPtyTest, Ts790SubBandSetAndRead) {
  start("TS-790");
  TS790RadioSetSub(ctx(), 1, 0);
  TS790RadioSetVFOA(ctx(), 435900000, 1, 1);
  TS790RadioSetMode(ctx(), "USB", 1, 1);
  EXPECT_EQ(TS790RadioReadVFOA(ctx(), 1), 435900000);
}

TEST_F(KenwoodPtyTest, Ts811StartModeAndFrequency) {
  start("TS-811");
  const double t0 = clock_.now();
  TS711RadioSetStart(ctx(), 1, 1, false);
  EXPECT_LT(clock_.now() - t0, 11 * 0.3);  // the radio answered "FA;" at once
  TS711RadioSetMode(ctx(), "lsb", 1, "Down", 0, false);
  TS711RadioSetVFOA(ctx(), 435123000, 1);
  EXPECT_DOUBLE_EQ(TS711RadioReadVFOA(ctx(), 1), 435.123);
}

TEST_F(KenwoodPtyTest, TmD700BandAndFrequency) {
  start("TM-D700");
  TMD700RadioSetB(ctx(), 1);
  TMD700RadioSetATX_BRX(ctx(), 1);
  TMD700RadioCancelTone(ctx(), 1);
  TMD700RadioCancelSplit(ctx(), 1);
  TMD700RadioSetFreq(ctx(), 435802600, 1);
  // The radio answers every set with the new setting, and the answers may outlast the command
  // delay: wait for a quiet line before asking, so they do not mix with the answer read here.
  while (ctx().waitReadable(1, clock_.now() + 0.1)) ctx().readAll(1);
  ctx().write(1, "FQ\r");
  std::string got;
  const double deadline = clock_.now() + 0.5;
  while (got.find('\r') == std::string::npos && ctx().waitReadable(1, deadline))
    got += ctx().readAll(1);
  EXPECT_EQ(got, "FQ 00435805000,0\r");
}

// ---- Hamlib -------------------------------------------------------------------------------

std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 256> buf;
  while (fgets(buf.data(), buf.size(), p)) out += buf.data();
  pclose(p);
  return out;
}

struct RigctlCase {
  const char* model;
  int hamlib;  // Hamlib's model number
  const char* hz;
};

void PrintTo(const RigctlCase& c, std::ostream* os) {
  *os << c.model;
}

class KenwoodRigctl : public ::testing::TestWithParam<RigctlCase> {};

// Skipped only where rigctl is not installed; Hamlib knows all six models.
TEST_P(KenwoodRigctl, SetsAndReadsTheFrequency) {
  if (run("command -v rigctl").empty()) GTEST_SKIP() << "rigctl (libhamlib-utils) not installed";
  const RigctlCase& c = GetParam();
  SimProcess sim({c.model});
  ASSERT_EQ(0u, sim.path().rfind("/dev/", 0)) << sim.path();
  const std::string out = run("timeout 30 rigctl -m " + std::to_string(c.hamlib) + " -r " +
                              sim.path() + " -s 9600 F " + c.hz + " f 2>&1");
  EXPECT_EQ(out, std::string(c.hz) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Models, KenwoodRigctl,
                         ::testing::Values(RigctlCase{"TS-790", 2007, "145800000"},
                                           RigctlCase{"TS-2000", 2014, "145800000"},
                                           RigctlCase{"TS-711", 2006, "145800000"},
                                           RigctlCase{"TS-811", 2008, "435000000"},
                                           RigctlCase{"TH-D7", 2017, "145800000"},
                                           RigctlCase{"TM-D700", 2026, "145800000"}),
                         [](const auto& info) {
                           std::string n = info.param.model;
                           std::erase(n, '-');
                           return n;
                         });

}  // namespace
}  // namespace vexo::drivers
