// The port map: COM numbers to device paths or simulated devices.
#include "platform/posix/port_map.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/posix/system_clock.h"
#include "sim/memory_settings.h"
#include "sim/pty_device.h"

namespace vexo::posix {
namespace {

// PortMapSerialProvider turns a COM number into a device: target() gives its name, and make()
// gives a port object, asking a factory when the entry names a simulated model. The tests put
// entries into in-memory settings through map() and compare names, ports and the factory's calls.
// Listing runs on a made-up device tree, so the machine's own hardware does not matter. The last
// test goes all the way through, exchanging bytes with a simulated radio over a pseudo-terminal.
struct PortMap : ::testing::Test {
  void map(int com, const std::string& value) {
    settings.write("Vexo_DDE_Client", "Ports", "COM" + std::to_string(com), value);
  }
  sim::MemorySettings settings;
  SystemClock clock;
};

struct TargetCase {
  int com;
  const char* entry;  // nullptr: no key
  const char* target;
};

TEST_F(PortMap, TargetsFromEntriesAndDefaults) {
  // Without a key, COMn falls back to ttyS(n-1), so 20 gives /dev/ttyS19, while 0 and -1 give
  // nothing. A key that is present but empty, or says None, switches the port off instead of
  // bringing the default back.
  const TargetCase cases[] = {
      {1, nullptr, "/dev/ttyS0"},
      {20, nullptr, "/dev/ttyS19"},
      {3, "/dev/ttyUSB0", "/dev/ttyUSB0"},
      {4, " /dev/serial/by-id/usb-FTDI_FT232R-if00-port0 ",
       "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"},
      {5, "sim:IC-910", "sim:IC-910"},
      {6, "", ""},
      {7, "None", ""},
      {0, nullptr, ""},
      {-1, nullptr, ""},
  };
  for (const auto& c : cases) {
    // A null entry writes no key at all, unlike "", which stores an empty value.
    if (c.entry) map(c.com, c.entry);
    PortMapSerialProvider provider(settings, clock);
    EXPECT_EQ(c.target, provider.target(c.com)) << "COM" << c.com;
  }
  settings.write("Vexo_DDE_Client", "ports", "com8", "/dev/ttyACM0");  // names in any case
  EXPECT_EQ("/dev/ttyACM0", PortMapSerialProvider(settings, clock).target(8));
}

TEST_F(PortMap, MakesTermiosPortsForPathsAndAsksTheFactoryForSimulators) {
  std::vector<std::pair<int, std::string>> asked;
  // The factory only records what it was asked and returns null, which make() passes on.
  PortMapSerialProvider provider(settings, clock, [&](int com, const std::string& model) {
    asked.emplace_back(com, model);
    return std::unique_ptr<platform::SerialPort>();
  });
  // These entries are written after the provider was built and still count, so it reads the
  // settings when asked.
  map(3, "/dev/ttyUSB0");
  map(5, "SIM: IC-706");
  map(6, "");

  // Making a port does not need the device to exist; opening it is a separate step.
  auto port = provider.make(3);
  ASSERT_NE(nullptr, port);
  EXPECT_EQ("/dev/ttyUSB0", port->describe());
  EXPECT_EQ("/dev/ttyS1", provider.make(2)->describe());
  EXPECT_EQ(nullptr, provider.make(5));
  // A single call shows that COM3 and COM2 went past the factory. The prefix matched in capitals,
  // and the blank before the model was dropped.
  ASSERT_EQ(1u, asked.size());
  EXPECT_EQ(5, asked[0].first);
  EXPECT_EQ("IC-706", asked[0].second);
  EXPECT_EQ(nullptr, provider.make(6));
  EXPECT_EQ(nullptr, provider.make(0));

  PortMapSerialProvider noFactory(settings, clock);
  EXPECT_EQ(nullptr, noFactory.make(5));
}

// A fake /dev and /sys: stable by-id names first, USB and ACM devices in number order, and
// only the UARTs the kernel gives a type; the simulated models last.
TEST_F(PortMap, ListsTheSerialDevicesPresentThenTheSimulatedModels) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time apart; the removal clears what an
  // earlier process with the same id may have left.
  const fs::path root = fs::temp_directory_path() / ("vexo_devs_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "dev/serial/by-id");
  auto touch = [](const fs::path& p, const char* text = "") { std::ofstream(p) << text; };
  // ttyUSB10 stands before ttyUSB2 in text order, so the expected list proves sorting by number.
  // ttyUSB without a number, tty0 and null must not be listed.
  for (const char* f :
       {"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "ttyS1", "ttyS2", "tty0", "ttyUSB", "null"})
    touch(root / "dev" / f);
  touch(root / "dev/serial/by-id/usb-FTDI_A-if00-port0");
  // ttyS0 has a non-zero type, ttyS1 has type 0 and ttyS2 gets no type file, so only ttyS0 may
  // appear.
  for (auto [uart, type] : {std::pair{"ttyS0", "4\n"}, {"ttyS1", "0\n"}}) {
    fs::create_directories(root / "sys/class/tty" / uart);
    touch(root / "sys/class/tty" / uart / "type", type);
  }
  const std::string dev = (root / "dev").string() + "/";
  PortMapSerialProvider provider(settings, clock, {}, {"IC-910"},
                                 DeviceFolders{root / "dev", root / "sys"});
  EXPECT_EQ(
      (std::vector<std::string>{dev + "serial/by-id/usb-FTDI_A-if00-port0", dev + "ttyUSB2",
                                dev + "ttyUSB10", dev + "ttyACM0", dev + "ttyS0", "sim:IC-910"}),
      provider.devicesPresent());
  // Folders that do not exist add no devices and cause no failure; the models are still listed.
  EXPECT_EQ((std::vector<std::string>{"sim:IC-910"}),
            PortMapSerialProvider(settings, clock, {}, {"IC-910"},
                                  DeviceFolders{root / "none", root / "none"})
                .devicesPresent());
  fs::remove_all(root);
}

TEST_F(PortMap, TypedPathsOpenAsTerminalsAndOtherTextsNameNoDevice) {
  PortMapSerialProvider provider(settings, clock);
  auto port = provider.makeDevice("/dev/ttyUSB7");
  ASSERT_NE(nullptr, port);
  EXPECT_EQ("/dev/ttyUSB7", port->describe());
  EXPECT_EQ(nullptr, provider.makeDevice("ttyUSB7"));
  EXPECT_EQ(nullptr, provider.makeDevice(""));
}

TEST_F(PortMap, SimulatedRadioOnAPseudoTerminalKeepsItsStateAcrossPortObjects) {
  sim::PtySimFactory factory(clock);
  // std::ref lets the provider call this very factory rather than a copy of it.
  PortMapSerialProvider provider(settings, clock, std::ref(factory));
  map(5, "sim:IC-910");
  map(6, "sim:IC-9999");
  EXPECT_EQ(nullptr, provider.make(6));

  // Each call makes a new port and drops it on return, so whatever lasts from one call to the next
  // is held on the simulator's side. The sent frame comes back ahead of the reply: for the first
  // call 11 + 6 = 17 bytes are awaited and the first 11 cut off.
  auto exchange = [&](const std::string& frame, std::size_t replyBytes) {
    auto port = provider.make(5);
    EXPECT_NE(nullptr, port);
    if (!port || port->open({9600}) != 0) return std::string("open failed");
    EXPECT_EQ(0, port->write(frame));
    std::string got;
    // One deadline covers the whole exchange, however many reads it takes; a late reply ends as a
    // short string that fails the comparison.
    const double deadline = clock.now() + 2.0;
    while (got.size() < frame.size() + replyBytes && port->waitReadable(deadline))
      got += port->readAll();
    // The min keeps substr from throwing when fewer bytes arrived than were sent.
    return got.substr(std::min(got.size(), frame.size()));
  };
  EXPECT_EQ(std::string("\xFE\xFE\xE0\x60\xFB\xFD", 6),
            exchange(std::string("\xFE\xFE\x60\xE0\x05\x00\x00\x80\x45\x01\xFD", 11), 6));
  // The five bytes before the closing FD are those the first frame sent, now read back through
  // another port object.
  EXPECT_EQ(std::string("\xFE\xFE\xE0\x60\x03\x00\x00\x80\x45\x01\xFD", 11),
            exchange(std::string("\xFE\xFE\x60\xE0\x03\xFD", 6), 11));
}

}  // namespace
}  // namespace vexo::posix
