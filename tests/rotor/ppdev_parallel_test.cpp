// The Linux ppdev parallel port: device map, refusals and failure reporting. (No parallel
// hardware is needed: every case here is a failure path or the map.)
#include "platform/posix/ppdev_parallel.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "sim/memory_settings.h"

namespace vexo::posix {
namespace {

// Puts the ppdev-backed parallel port through its failure paths and checks the errno values it
// returns, the lines it logs and the device map it builds from settings. The port tests give it a
// callback that appends to a line list, so they can count reports as well as read them. That
// callback holds a pointer to its Logged object, so the log must be declared before the port and
// must not be moved or copied away.
struct Logged {
  std::vector<std::string> lines;
  PpdevParallelPort::Log fn() {
    return [this](const std::string& l) { lines.push_back(l); };
  }
};

TEST(PpdevParallelPort, MissingDeviceFailsWithOneLogLine) {
  Logged log;
  PpdevParallelPort port({{0x378, "/nonexistent/parport9"}}, log.fn());
  EXPECT_EQ(ENOENT, port.writeByte(0x378, 1));
  // Another register of the same base fails the same way but adds no second line.
  EXPECT_EQ(ENOENT, port.writeByte(0x37A, 3));
  ASSERT_EQ(1u, log.lines.size());
  EXPECT_NE(std::string::npos, log.lines[0].find("378h"));
  EXPECT_NE(std::string::npos, log.lines[0].find("/nonexistent/parport9"));
  EXPECT_NE(std::string::npos, log.lines[0].find("cannot open"));
}

TEST(PpdevParallelPort, DeviceThatIsNotAParallelPortCannotBeClaimed) {
  Logged log;
  PpdevParallelPort port({{0x278, "/dev/null"}}, log.fn());
  // /dev/null does open, so the failure comes from the claim step; the test requires some error,
  // not a particular one.
  EXPECT_NE(0, port.writeByte(0x278, 1));
  ASSERT_EQ(1u, log.lines.size());
  EXPECT_NE(std::string::npos, log.lines[0].find("cannot claim"));
}

TEST(PpdevParallelPort, OnlyDataAndControlRegistersOfConfiguredBasesAreWritable) {
  Logged log;
  PpdevParallelPort port({{0x378, "/nonexistent/parport9"}}, log.fn());
  for (std::uint16_t address : {0x379, 0x377, 0x37B, 0x278, 0x3BC, 0x0}) {
    EXPECT_EQ(ENXIO, port.writeByte(address, 1)) << address;
  }
  EXPECT_EQ(ENXIO, port.writeByte(0x379, 2));  // refused again, logged once
  // Seven refused writes went to six distinct addresses, hence six lines.
  ASSERT_EQ(6u, log.lines.size());
  for (const auto& line : log.lines) EXPECT_NE(std::string::npos, line.find("refused")) << line;
  // No device was touched for a refused address.
  EXPECT_EQ(ENOENT, port.writeByte(0x378, 1));
  EXPECT_NE(std::string::npos, log.lines.back().find("cannot open"));
}

TEST(PpdevParallelPort, SettingsOverrideOrRemoveTheDefaultDevices) {
  sim::MemorySettings settings;
  settings.write("Vexo_DDE_Client", "Ports", "LPT2", "/dev/parport5");
  // The lower-case key still matches LPT3, and "None" drops it from the map, while the empty LPT1
  // entry keeps its default device.
  settings.write("Vexo_DDE_Client", "Ports", "lpt3", "None");
  settings.write("Vexo_DDE_Client", "Ports", "LPT1", "");
  auto map = PpdevParallelPort::MapFromSettings(settings, "Vexo_DDE_Client");
  ASSERT_EQ(2u, map.size());
  EXPECT_EQ(0x378, map[0].base);
  EXPECT_EQ("/dev/parport0", map[0].device);
  EXPECT_EQ(0x278, map[1].base);
  EXPECT_EQ("/dev/parport5", map[1].device);
}

}  // namespace
}  // namespace vexo::posix
