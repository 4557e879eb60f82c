// The band guard's source: every simulated radio family notes a set-frequency command outside
// the model's bands (SimDevice::outOfBand), refuses or ignores it as the radio does, and tunes
// an in-band one without a note. Also the guard's report in vexodde-sim.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <sstream>

#include "sim/aor_receivers.h"
#include "sim/icom_civ.h"
#include "sim/icom_pcr.h"
#include "sim/kenwood.h"
#include "sim/sim_serial.h"
#include "sim/virtual_time.h"
#include "sim/yaesu.h"
#include "support/sim_process.h"

#include "support/hex_bytes.h"

namespace vexo::sim {
namespace {

using testing::HexBytes;

// Builds a whole CI-V set-frequency frame: two FE bytes, the radio's address, E0 for the
// controller, command 05, the encoded frequency and the closing FD. The address has to match the
// model under test, as 0x60 does for the IC-910.
std::string civSet(std::uint8_t address, long long hz) {
  return std::string{'\xFE', '\xFE', static_cast<char>(address), '\xE0', '\x05'} + CivEncodeHz(hz) +
         '\xFD';
}

// The cast is unchecked, so a dial function may be paired only with models whose device really is
// a T; a wrong pairing in the table is undefined behaviour, not a test failure.
template <class T>
T& as(SimDevice& d) {
  return static_cast<T&>(d);
}

struct BandCase {
  const char* model;
  std::string setup;  // sent first: CAT or power on
  std::string inBand;
  long long inHz;  // what the radio tunes to on `inBand`
  std::string outOfBand;
  long long outHz;                // what the radio notes for `outOfBand`
  long long (*dial)(SimDevice&);  // the frequency the set commands act on
};

void PrintTo(const BandCase& c, std::ostream* os) {
  *os << c.model;
}

class RadioBands : public ::testing::TestWithParam<BandCase> {};

// The in-band set comes first: it proves that the command form works and leaves no note, so a dial
// that stands still afterwards means the second command was turned down and not that the radio
// hears nothing.
TEST_P(RadioBands, OutOfBandSetIsNotedAndNotTuned) {
  const BandCase& c = GetParam();
  VirtualClock clock;
  SimSerialProvider serial{clock};
  std::shared_ptr<SimDevice> radio = MakeDevice(c.model);
  ASSERT_TRUE(radio);
  serial.attach(1, radio);
  auto port = serial.make(1);
  ASSERT_EQ(0, port->open({9600, 'N', 8, 1}));
  // An ASSERT inside this lambda leaves only the lambda, so a failed write is reported while the
  // test body carries on with the next step.
  auto say = [&](const std::string& text) {
    ASSERT_EQ(0, port->write(text));
    clock.sleepUntil(clock.now() + 0.6);  // past the Yaesu block timer as well
  };
  say(c.setup);
  say(c.inBand);
  EXPECT_EQ(c.inHz, c.dial(*radio));
  EXPECT_TRUE(radio->outOfBand().empty());
  say(c.outOfBand);
  EXPECT_EQ(c.inHz, c.dial(*radio));  // refused or ignored: the radio stays where it was
  // Compares the complete list, so a frequency noted twice, or a late note for the in-band one,
  // fails as well.
  EXPECT_EQ(std::vector<long long>{c.outHz}, radio->outOfBand());
}

long long civDial(SimDevice& d) {
  return as<IcomCivSim>(d).dialHz();
}
long long ft847Dial(SimDevice& d) {
  return as<Ft847Sim>(d).main.hz;
}
long long ft817Dial(SimDevice& d) {
  return as<Ft817Sim>(d).operating().hz;
}
long long tsDial(SimDevice& d) {
  return std::llround(as<KenwoodTsSim>(d).vfoA().hz);
}
// Set commands act on the band that has control, so the dial is looked up through `control` and
// not fixed to one band.
long long handheldDial(SimDevice& d) {
  auto& h = as<KenwoodHandheldSim>(d);
  return std::llround(h.band[h.control].hz);
}
long long aorDial(SimDevice& d) {
  return as<AorReceiverSim>(d).hz;
}

const std::string kCatOn = HexBytes("00 00 00 00 00");

// Each row gives the same frequency in the radio's own encoding and in hertz. For the FT-847, 43
// 59 50 00 are decimal digits in tens of hertz, 43595000 x 10 = 435950000; the FT-100 takes such
// digits last byte first, and the VR-5000 a binary count, 0x00DEB3B8 = 14595000 tens of hertz. The
// PCR-1000 is powered on in its setup because it ignores tuning while off.
INSTANTIATE_TEST_SUITE_P(
    EachFamily, RadioBands,
    ::testing::Values(
        BandCase{"IC-910", "", civSet(0x60, 145950000), 145950000, civSet(0x60, 867440582),
                 867440582, civDial},
        BandCase{"IC-746", "", civSet(0x56, 28500000), 28500000, civSet(0x56, 100000000), 100000000,
                 civDial},
        BandCase{"IC-R8500", "", civSet(0x4A, 1500000000), 1500000000, civSet(0x4A, 2100000000),
                 2100000000, civDial},
        BandCase{"FT-847", kCatOn, HexBytes("43 59 50 00 01"), 435950000,
                 HexBytes("30 00 00 00 01"), 300000000, ft847Dial},
        BandCase{"FT-736", kCatOn, HexBytes("14 59 50 00 01"), 145950000,
                 HexBytes("90 00 00 00 01"), 900000000, ft847Dial},
        BandCase{"FT-100", "", HexBytes("00 50 59 14 0A"), 145950000, HexBytes("00 00 00 30 0A"),
                 300000000, [](SimDevice& d) { return as<Ft100Sim>(d).operating().hz; }},
        BandCase{"FT-817", "", HexBytes("14 59 50 00 01"), 145950000, HexBytes("30 00 00 00 01"),
                 300000000, ft817Dial},
        BandCase{"FT-897", "", HexBytes("02 81 00 00 01"), 28100000, HexBytes("10 00 00 00 01"),
                 100000000, ft817Dial},
        BandCase{"VR-5000", kCatOn, HexBytes("00 DE B3 B8 01"), 145950000,
                 HexBytes("10 17 DF 80 01"), 2700000000,
                 [](SimDevice& d) { return as<Vr5000Sim>(d).main.hz; }},
        BandCase{"FRG-9600", "", HexBytes("0A 14 59 50 00"), 145950000, HexBytes("0A 95 00 00 00"),
                 950000000, [](SimDevice& d) { return as<Frg9600Sim>(d).dial.hz; }},
        BandCase{"TS-790", "", "FA00145950000;", 145950000, "FA00300000000;", 300000000, tsDial},
        BandCase{"TS-2000", "", "FA00050100000;", 50100000, "FA00300000000;", 300000000, tsDial},
        BandCase{"TS-711", "", "FA00145950000;", 145950000, "FA00435000000;", 435000000, tsDial},
        BandCase{"TS-811", "", "FA00435950000;", 435950000, "FA00145950000;", 145950000, tsDial},
        BandCase{"TM-D700", "", "FQ 00145950000,0\r", 145950000, "FQ 00300000000,0\r", 300000000,
                 handheldDial},
        BandCase{"TH-D7", "", "FQ 00145950000,0\r", 145950000, "FQ 00080000000,0\r", 80000000,
                 handheldDial},
        BandCase{"AR-8000", "", "RF0145950000\r", 145950000, "RF1950000000\r", 1950000000, aorDial},
        BandCase{"AR-5000", "", "RF2500000000\r", 2500000000, "RF2700000000\r", 2700000000,
                 aorDial},
        BandCase{"PCR-1000", "H101\n", "K00145950000050200\n", 145950000, "K01400000000050200\n",
                 1400000000, [](SimDevice& d) { return as<PcrSim>(d).hz; }}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so IC-910 becomes IC_910.
      std::string name = info.param.model;
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

// vexodde-sim reports each out-of-band frequency on its standard error, where a test fixture
// reads it back.
TEST(VexoddeSimBands, ReportsOutOfBandFrequencies) {
  testing::SimProcess sim({"TS-2000"});
  ASSERT_EQ(0u, sim.path().rfind("/dev/", 0)) << sim.path();
  const int tty = ::open(sim.path().c_str(), O_WRONLY | O_NOCTTY);
  ASSERT_GE(tty, 0);
  // The first frequency is in band for the TS-2000 and must not be reported; the other two try VFO
  // A and VFO B, so exactly two reports are due.
  const std::string commands = "FA00145950000;FA00300000000;FB00070000000;";
  EXPECT_EQ(static_cast<ssize_t>(commands.size()), ::write(tty, commands.data(), commands.size()));
  std::vector<long long> seen;
  // The simulator is a separate process whose reports come after an unknown delay, so this polls:
  // up to 100 turns of 20 ms, about 2 s, ending early once both are in.
  for (int n = 0; n < 100 && seen.size() < 2; ++n) {
    usleep(20000);
    seen = sim.outOfBand();
  }
  ::close(tty);
  EXPECT_EQ((std::vector<long long>{300000000, 70000000}), seen);
  EXPECT_NE(std::string::npos,
            sim.errorOutput().find("vexodde-sim: out of band: 300000000 Hz (TS-2000)"));
}

}  // namespace
}  // namespace vexo::sim
