// EventLog: gates read live, line format, files that cannot be written, and files that change
// under the open log (deleted, rotated, grown by another writer).
#include "core/event_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "sim/virtual_time.h"

namespace vexo::core {
namespace {

class EventLogTest : public ::testing::Test {
 protected:
  EventLogTest() {
    char tmpl[] = "/tmp/vexodde-log-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~EventLogTest() override { std::filesystem::remove_all(dir); }

  EventLog makeLog(const std::string& where) {
    return EventLog(clock,
                    EventLog::Gates{[this] { return events; }, [this] { return commands; },
                                    [this] { return dde; }},
                    where);
  }
  std::string file(const std::string& name) const {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  sim::VirtualClock clock{18 * 3600 + 3 * 60 + 22};  // 18:03:22
  bool events = true, commands = false, dde = false;
  std::string dir;
};

TEST_F(EventLogTest, EventLinesCarryTheTimeAndCrLf) {
  EventLog log = makeLog(dir);
  log.event("Closing Program, ");
  clock.advanceTo(65);
  log.event("Single-Pass mode detected ");
  EXPECT_EQ(file("Radio_Log.txt"),
            "Closing Program, 18:03:22\r\nSingle-Pass mode detected 18:04:27\r\n");
}

TEST_F(EventLogTest, GatesAreReadAtEachLine) {
  EventLog log = makeLog(dir);
  events = false;
  commands = true;
  log.event("dropped, ");
  log.command("FEh FEh 20h E0h 5h FDh ");  // command lines have no time
  events = true;
  commands = false;
  log.command("also dropped");
  log.event("kept, ");
  log.ddeEvent("not on, ");
  dde = true;
  log.ddeEvent("Configuring Program as DDE Client ");
  EXPECT_EQ(file("Radio_Log.txt"), "FEh FEh 20h E0h 5h FDh \r\nkept, 18:03:22\r\n");
  EXPECT_EQ(file("DDELink_Log.txt"), "Configuring Program as DDE Client 18:03:22\r\n");
}

TEST_F(EventLogTest, RawLinesAppendAfterExistingContent) {
  std::ofstream(dir + "/Radio_Log.txt", std::ios::binary) << "old\r\n";
  EventLog log = makeLog(dir);
  log.rawLines({"Program Started 18:03:22", "Configuration Section: Config:", "Radio_log: 1"});
  EXPECT_EQ(
      file("Radio_Log.txt"),
      "old\r\nProgram Started 18:03:22\r\nConfiguration Section: Config:\r\nRadio_log: 1\r\n");
}

TEST_F(EventLogTest, AnUnwritableLocationDropsLinesAndGoesOn) {
  // A directory that does not exist, and a "directory" that is a plain file: both fail even
  // for a privileged user.
  std::ofstream(dir + "/plain") << "x";
  commands = true;
  dde = true;
  for (const std::string& where : {dir + "/missing", dir + "/plain"}) {
    EventLog log = makeLog(where);
    log.event("lost, ");
    log.command("lost");
    log.ddeEvent("lost ");
    log.rawLines({"lost"});
    EXPECT_FALSE(std::filesystem::exists(where + "/Radio_Log.txt"));
  }
  // The same log object keeps working once the directory appears.
  EventLog log = makeLog(dir + "/later");
  log.event("lost, ");
  std::filesystem::create_directory(dir + "/later");
  log.event("written, ");
  std::ifstream in(dir + "/later/Radio_Log.txt", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(all, "written, 18:03:22\r\n");
}

// The log keeps its files open between lines; whatever happens to the file at the path, the
// lines from the next second on land in the file that is at the path then.
TEST_F(EventLogTest, LinesLandInTheFileAtThePath) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> meddle;
    std::string atPath;  // the file at the path after the second line
  };
  const Case cases[] = {
      {"deleted", [](const std::string& p) { fs::remove(p); }, "second\r\n"},
      {"rotated",
       [](const std::string& p) {
         fs::rename(p, p + ".1");
         std::ofstream(p, std::ios::binary);  // the new, empty file
       },
       "second\r\n"},
      {"grown by another writer",
       [](const std::string& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "x\r\n"; },
       "first\r\nx\r\nsecond\r\n"},
      {"emptied", [](const std::string& p) { std::ofstream(p, std::ios::binary); }, "second\r\n"},
  };
  commands = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string sub = dir + "/case";
    fs::create_directory(sub);
    EventLog log = makeLog(sub);
    log.command("first");
    c.meddle(log.radioLogPath());
    clock.advanceTo(clock.now() + 1);
    log.command("second");
    EXPECT_EQ(file("case/Radio_Log.txt"), c.atPath);
    if (fs::exists(log.radioLogPath() + ".1")) {
      EXPECT_EQ(file("case/Radio_Log.txt.1"), "first\r\n");
    }
    fs::remove_all(sub);
  }
}

// A write that fails (a full disk, here the device that is always full) drops the line; the
// next line is written once the path takes it again.
TEST_F(EventLogTest, AFailedWriteDropsTheLineAndLoggingGoesOn) {
  EventLog log = makeLog(dir);
  std::filesystem::create_symlink("/dev/full", log.radioLogPath());
  log.event("lost, ");
  std::filesystem::remove(log.radioLogPath());
  log.event("written, ");
  EXPECT_EQ(file("Radio_Log.txt"), "written, 18:03:22\r\n");
}

}  // namespace
}  // namespace vexo::core
