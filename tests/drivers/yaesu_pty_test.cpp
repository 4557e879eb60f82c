// The Yaesu drivers through real pseudo-terminals: the station's termios port code on one
// side, vexodde-sim serving the simulated radio on the other, in real time. Hamlib's rigctl,
// a client written independently of this station, checks that each simulator answers the way
// the radio's protocol expects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "drivers/yaesu_ft817.h"
#include "drivers/yaesu_ft847.h"
#include "drivers/yaesu_receivers.h"
#include "platform/posix/system_clock.h"
#include "radio/radio_channels.h"
#include "support/pty_station.h"
#include "support/sim_process.h"

namespace vexo::drivers {
namespace {

using vexo::testing::SimProcess;

// A station on the real platform whose port object 1 is open on the simulator's terminal.
class YaesuPtyTest : public vexo::testing::PtyStationTest {
 protected:
  void start(const std::string& model) { PtyStationTest::start(model, 0.02, 0.2); }
};

TEST_F(YaesuPtyTest, Ft847SatelliteVfosSetAndReadBack) {
  start("FT-847");
  FT847RadioCATOn(ctx(), 1);
  FT847RadioSatOn(ctx(), 1);
  FT847RadioSetRXFreq(ctx(), 435812349, 1);
  FT847RadioSetRXMode(ctx(), "USB", 1);
  FT847RadioSetTXFreq(ctx(), 145912340, 1);
  EXPECT_EQ(435812340, FT847RadioReadRXFreq(ctx(), 1));
  EXPECT_EQ(145912340, FT847RadioReadTXFreq(ctx(), 1));
  FT847RadioCATOff(ctx(), 1);
  EXPECT_EQ(0, FT847RadioReadRXFreq(ctx(), 1));  // CAT off: the radio no longer answers
}

TEST_F(YaesuPtyTest, Ft817WakeUpFrequencyAndTransmitStatus) {
  start("FT-817");
  FT817RadioWakeUp(ctx(), 1);
  FT817RadioSetSplitOn(ctx(), 1);
  FT817RadioSetFreq(ctx(), 145812349, 1);
  FT817RadioSetMode(ctx(), "fm", 1);
  EXPECT_EQ(145812340, FT817RadioReadFreq(ctx(), 1));
  EXPECT_EQ("OFF", FT817RadioReadPTT(ctx(), 1));
}

TEST_F(YaesuPtyTest, Ft100FrequencyReadFromTheFirstStatusRecord) {
  start("FT-100");
  FT100RadioSetVFOB(ctx(), 1);
  FT100RadioSetFreq(ctx(), 435800005, 1);
  EXPECT_EQ(435800000, FT100RadioReadFreq(ctx(), 1));
  FT100RadioSetVFOA(ctx(), 1);  // after the second record: the next read is clean again
  EXPECT_EQ(145900000, FT100RadioReadFreq(ctx(), 1));
}

TEST_F(YaesuPtyTest, Vr5000MeterFrameAfterCatOn) {
  start("VR-5000");
  VR5000RadioCATOn(ctx(), 1);
  VR5000RadioSetMainFreq(ctx(), 145800000, 1);
  VR5000RadioSetMainMode(ctx(), "fm-n", 1);
  ctx().readAll(1);
  ctx().write(1, std::string("\0\0\0\0\xE7", 5));
  EXPECT_EQ("40: 0", VR5000RadioReadFrame(ctx(), 1));
}

// ---- Hamlib's rigctl as the client -------------------------------------------------------

// Runs rigctl on `path` with `commands`; its standard output, or nullopt when it failed.
std::optional<std::string> Rigctl(int model, const std::string& path, const std::string& commands) {
  const std::string cmd = "rigctl -m " + std::to_string(model) + " -r " + path + " -s 4800 " +
                          commands + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return std::nullopt;
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  if (pclose(p) != 0) return std::nullopt;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

bool HamlibKnows(int model) {
  FILE* p = popen("rigctl -l 2>/dev/null", "r");
  if (!p) return false;
  bool found = false;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) found = found || std::atoi(buf) == model;
  pclose(p);
  return found;
}

struct RigctlCase {
  const char* model;
  int hamlib;     // rigctl model number
  bool readBack;  // Hamlib reads the frequency from the radio (else from its own record)
};

void PrintTo(const RigctlCase& c, std::ostream* os) {
  *os << c.model;
}

class YaesuRigctl : public ::testing::TestWithParam<RigctlCase> {};

TEST_P(YaesuRigctl, SetsAndReadsTheFrequencyThroughVexoddeSim) {
  const RigctlCase& c = GetParam();
  // Skipped only where Hamlib's rigctl (libhamlib-utils) is missing or lacks the model.
  if (access("/usr/bin/rigctl", X_OK) != 0 && access("/usr/local/bin/rigctl", X_OK) != 0)
    GTEST_SKIP() << "rigctl is not installed";
  if (!HamlibKnows(c.hamlib)) GTEST_SKIP() << "Hamlib has no model " << c.hamlib;
  SimProcess sim({c.model});
  ASSERT_EQ(0u, sim.path().rfind("/dev/", 0)) << sim.path();
  if (c.readBack) {
    // Two runs: the second rigctl has no memory of the first, so the value comes from the
    // simulated radio.
    ASSERT_TRUE(Rigctl(c.hamlib, sim.path(), "F 145900000"));
    EXPECT_EQ("145900000", Rigctl(c.hamlib, sim.path(), "f").value_or("failed"));
    ASSERT_TRUE(Rigctl(c.hamlib, sim.path(), "F 435123450"));
    EXPECT_EQ("435123450", Rigctl(c.hamlib, sim.path(), "f").value_or("failed"));
  } else {
    EXPECT_EQ("145900000", Rigctl(c.hamlib, sim.path(), "F 145900000 f").value_or("failed"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Models, YaesuRigctl,
    ::testing::Values(RigctlCase{"FT-847", 1001, true}, RigctlCase{"FT-736", 1010, false},
                      RigctlCase{"FT-100", 1021, true}, RigctlCase{"FT-817", 1020, true},
                      RigctlCase{"FT-897", 1023, true}, RigctlCase{"VR-5000", 1026, false},
                      RigctlCase{"FRG-9600", 1018, false}),
    [](const auto& info) {
      std::string name = info.param.model;
      name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
      return name;
    });

}  // namespace
}  // namespace vexo::drivers
