// The wire trace of a simulated device: each frame once, in wire order, with its reading, and
// the device behind it answering exactly as without the trace.
#include "sim/wire_trace.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sim/icom_civ.h"
#include "sim/sim_serial.h"
#include "sim/virtual_time.h"

#include "support/hex_bytes.h"

namespace vexo::sim {
namespace {

using testing::HexBytes;

// A controller on COM1 talking to one traced device.
struct Traced {
  explicit Traced(std::shared_ptr<SimDevice> device)
      : inner(device),
        traced(TraceDevice(device, [this](const WireFrame& f) { seen.push_back(f); })) {
    serial.attach(1, traced);
    port = serial.make(1);
    EXPECT_EQ(0, port->open({9600, 'N', 8, 1}));
  }
  std::string say(const std::string& frame) {
    EXPECT_EQ(0, port->write(frame));
    clock.sleepUntil(clock.now() + 0.5);
    return port->readAll();
  }
  // "> set 145.955000 MHz", "< ok", "= main ..." for each frame seen.
  std::vector<std::string> readings() const {
    std::vector<std::string> out;
    for (const auto& f : seen) out.push_back(std::string(1, f.dir) + " " + f.reading);
    return out;
  }

  VirtualClock clock;
  SimSerialProvider serial{clock};
  std::shared_ptr<SimDevice> inner, traced;
  std::unique_ptr<platform::SerialPort> port;
  std::vector<WireFrame> seen;
};

TEST(WireTrace, CivFramesAnswersAndStateInWireOrder) {
  Traced t(IcomCivSim::Make("IC-910"));
  const std::string set = HexBytes("FE FE 60 E0 05 00 50 95 45 01 FD");
  const std::string heard = t.say(set);
  EXPECT_EQ(heard, set + HexBytes("FE FE E0 60 FB FD")) << "echo and answer as without the trace";
  t.say(HexBytes("FE FE 60 E0 05 00 00 00 67 08 FD"));  // 867 MHz: refused, nothing changes
  t.say(HexBytes("FE FE 60 E0 07 D1 FD"));

  EXPECT_EQ(t.readings(), (std::vector<std::string>{
                              "> set 145.955000 MHz",
                              "< ok",
                              "= main 145.955000 sub 435.800000 sel main",
                              "> set 867.000000 MHz",
                              "< REFUSED",
                              "> select SUB",
                              "< ok",
                              "= main 145.955000 sub 435.800000 sel sub",
                          }));
  // Times on the line's clock: the first frame starts with the write and lasts its wire time.
  const double byte = 10.0 / 9600;
  EXPECT_NEAR(t.seen[0].start, 0, 1e-9);
  EXPECT_NEAR(t.seen[0].seconds, 11 * byte, 1e-9);
  EXPECT_EQ(t.seen[0].bytes, set);
  EXPECT_GE(t.seen[1].start, t.seen[0].start + t.seen[0].seconds);
  EXPECT_NEAR(t.seen[3].start, 0.5, 1e-9);
}

TEST(WireTrace, TextLinesAndYaesuBlocksAreCutAtTheirEnds) {
  struct Case {
    const char* model;
    std::vector<std::string> writes;
    std::vector<std::string> expected;
  } cases[] = {
      {"GS-232", {"W123 045\r", "C2\r"}, {"> ", "= target az 123 el 45", "> ", "< "}},
      {"FT-847",
       {HexBytes("00 00 00 00 00"), HexBytes("00 00 00 00 4E"), HexBytes("14 58 50 00 21"),
        HexBytes("00 00 00 00 23")},
       {"> CAT on", "> satellite on", "= main 145.900000 sat RX 435.800000 TX 145.900000",
        "> set sat TX 145.850000 MHz", "= main 145.900000 sat RX 435.800000 TX 145.850000",
        "> read sat TX", "< frequency 145.850000 MHz"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    Traced t(MakeDevice(c.model));
    for (const auto& w : c.writes) t.say(w);
    EXPECT_EQ(t.readings(), c.expected);
    EXPECT_EQ(t.seen[0].bytes, c.writes[0]);
  }
}

}  // namespace
}  // namespace vexo::sim
