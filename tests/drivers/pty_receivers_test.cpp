// The receiver drivers through real pseudo-terminals against vexodde-sim, in real time, and a
// Hamlib rigctl of the same model setting and reading the frequency through the simulator.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "drivers/aor_receivers.h"
#include "drivers/icom_pcr.h"
#include "platform/posix/system_clock.h"
#include "support/pty_station.h"
#include "support/sim_process.h"

namespace vexo::drivers {
namespace {

using vexo::testing::SimProcess;

// A station on the real platform with port object 1 open on the simulator's terminal.
class PtyReceiverTest : public vexo::testing::PtyStationTest {
 protected:
  void start(const std::string& model) { PtyStationTest::start(model, 0.1, 0.0); }
  // Writes `text` and returns everything that comes back within `seconds`.
  std::string ask(const std::string& text, double seconds = 0.3) {
    ctx().readAll(1);
    ctx().write(1, text);
    std::string got;
    const double deadline = clock_.now() + seconds;
    while (ctx().waitReadable(1, deadline)) got += ctx().readAll(1);
    return got;
  }
};

TEST_F(PtyReceiverTest, Ar8000TunesAndLeavesRemoteControl) {
  start("AR-8000");
  AR8000RadioOn(ctx(), 1);
  AR8000RadioSetFreq(ctx(), 145825000, 1);
  AR8000RadioSetMode(ctx(), "fm-n", 1);
  EXPECT_EQ("VA RF0145825000 ST000050 AU0 MD1 AT0\r\n", ask("RX\r"));
  AR8000RadioOff(ctx(), 1);
}

TEST_F(PtyReceiverTest, Ar5000TakesItsOwnModeAndBandwidth) {
  start("AR-5000");
  AR8000RadioOn(ctx(), 1);
  AR8000RadioSetFreq(ctx(), 437100000, 1);
  AR5000RadioSetMode(ctx(), "LSB", 1);
  AR5000RadioSetBW(ctx(), 12, 1);
  EXPECT_EQ("VA RF0437100000 ST000050 AU0 MD2 BW3 AT0\r\n", ask("RX\r"));
}

TEST_F(PtyReceiverTest, Pcr1000SwitchesOnTunesAndReportsTheSignal) {
  start("PCR-1000");
  EXPECT_EQ(0, ICPCRRadioReadRSSI(ctx(), 1)) << "off: no answer";
  ICPCRRadioOn(ctx(), 1);
  ICPCRRadioSet(ctx(), 145825000, "fm", 15, 1);
  ICPCRRadioSetVol(ctx(), 64, 1);
  EXPECT_EQ(0x40, ICPCRRadioReadRSSI(ctx(), 1));
  EXPECT_EQ("\nG001\r\n", ask("K00145825000070200\r\n")) << "a bad mode is refused";
  ICPCRRadioOff(ctx(), 1);
  EXPECT_EQ("\nH100\r\n", ask("H1?\r\n"));
}

// Runs `command` through the shell; its standard output and exit status.
std::pair<std::string, int> run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {"", -1};
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  const int status = pclose(p);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

struct RigctlCase {
  const char* model;
  int hamlibModel;
};
void PrintTo(const RigctlCase& c, std::ostream* os) {
  *os << c.model;
}

class RigctlReceiver : public ::testing::TestWithParam<RigctlCase> {};

// Hamlib drives all three receivers (AR8000 5002, AR5000 5004, IC-PCR1000 4001); the test
// is skipped only on a machine without rigctl.
TEST_P(RigctlReceiver, SetsAndReadsTheFrequencyThroughTheSimulator) {
  if (run("command -v rigctl >/dev/null 2>&1").second != 0) GTEST_SKIP() << "rigctl missing";
  SimProcess sim({GetParam().model});
  ASSERT_EQ(0u, sim.path().rfind("/dev/", 0)) << sim.path();
  const std::string rig =
      "rigctl -m " + std::to_string(GetParam().hamlibModel) + " -r " + sim.path() + " -s 9600 ";
  auto [out, status] = run(rig + "F 436512300 f 2>/dev/null");
  EXPECT_EQ(0, status);
  EXPECT_EQ("436512300\n", out);
  // The AOR sets report their dial, so a new session reads it back from the receiver; Hamlib
  // answers the PCR-1000's frequency from what it last set itself.
  if (std::string(GetParam().model) != "PCR-1000") {
    std::tie(out, status) = run(rig + "f 2>/dev/null");
    EXPECT_EQ("436512300\n", out);
  }
}

INSTANTIATE_TEST_SUITE_P(Models, RigctlReceiver,
                         ::testing::Values(RigctlCase{"AR-8000", 5002}, RigctlCase{"AR-5000", 5004},
                                           RigctlCase{"PCR-1000", 4001}),
                         [](const auto& info) {
                           std::string name = info.param.model;
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

}  // namespace
}  // namespace vexo::drivers
