/*
 * Takes the station through start-up and shut-down on simulated settings, desktop and event loop,
 * and checks the command-line parser on its own. Tests of start-up write settings first, because
 * StartUp() is what carries them into the windows, and then compare the windows' fields; shut-down
 * and Save go the other way, from changed windows back into the store. The loops over window
 * geometry build a fresh store and Station for every case, so nothing carries over from one to the
 * next.
 */
#include "station/lifecycle.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "support/station_fixture.h"

namespace vexo::station {
namespace {

using core::FrmMain;
using posix::HelpFile;
using station::CommandLine;
using station::ParseCommandLine;
using station::ShutDown;
using station::StartUp;
using station::Station;
using vexo::testing::StationFixture;

struct ArgsCase {
  std::vector<std::string> args;
  bool singlePass, deleteAll;
  std::string config;
  std::size_t errors;
};

TEST(CommandLine, LettersAnywhereButNeverInsideOwnLongOptions) {
  // An r asks for deletion and an s for a single pass, with or without a dash, and -S counts like
  // s. Words starting with two dashes and the path after --config are exempt, so rs.ini and the
  // letters inside --version set nothing. A missing value, an unwanted one or an unknown long
  // option gives one error each.
  const ArgsCase cases[] = {
      {{}, false, false, "", 0},
      {{"-rs"}, true, true, "", 0},
      {{"-S"}, true, false, "", 0},
      {{"r"}, false, true, "", 0},
      {{"/tmp/pass"}, true, false, "", 0},  // an "s" for another reason still counts
      {{"--config", "/home/user/rs.ini"}, false, false, "/home/user/rs.ini", 0},
      {{"--config=/srv/radios.ini", "-s"}, true, false, "/srv/radios.ini", 0},
      {{"--demo"}, false, false, "", 0},
      {{"--version"}, false, false, "", 0},
      {{"--version=1"}, false, false, "", 1},
      {{"--config"}, false, false, "", 1},
      {{"--verbose"}, false, false, "", 1},
  };
  for (const auto& c : cases) {
    CommandLine cl = ParseCommandLine(c.args);
    std::string label = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(cl.singlePass, c.singlePass) << label;
    EXPECT_EQ(cl.deleteAll, c.deleteAll) << label;
    EXPECT_EQ(cl.configPath, c.config) << label;
    EXPECT_EQ(cl.errors.size(), c.errors) << label;
  }
  EXPECT_TRUE(ParseCommandLine({"--version"}).version);
  EXPECT_FALSE(ParseCommandLine({"-rs"}).version);
}

class LifecycleTest : public StationFixture {
 protected:
  void start(std::vector<std::string> args = {}) { StartUp(station(), ParseCommandLine(args)); }
};

TEST_F(LifecycleTest, EmptyStoreOpensWithDefaults) {
  start();
  FrmMain& w = station().frmMain;
  EXPECT_EQ(w.left, 0);
  EXPECT_EQ(w.top, 0);
  EXPECT_EQ(w.width, 5700);
  EXPECT_EQ(w.height, 6100);
  EXPECT_EQ(w.RotorAuto.value(), 1);
  EXPECT_EQ(w.SliderDownlink.value(), 1);
  EXPECT_EQ(w.SliderUplink.value(), 0);
  EXPECT_TRUE(w.TrackRev.checked());
  EXPECT_FALSE(w.TrackDir.checked());
  EXPECT_EQ(w.DownlinkIndex.items(), (std::vector<std::string>{"None", "1"}));
  EXPECT_EQ(w.UplinkIndex.items(), (std::vector<std::string>{"None", "1"}));
  EXPECT_EQ(w.caption(), std::string("Vexo DDE Client V.") + core::kVersion);
  EXPECT_TRUE(w.RadioControlLoopTimer.enabled());
  EXPECT_EQ(w.RadioControlLoopTimer.interval(), 1000);
  EXPECT_FALSE(w.SliderTimer.enabled());
  EXPECT_FALSE(w.DownlinkRSSI.enabled());
  EXPECT_EQ(w.DownlinkRSSI.max(), 255);
  EXPECT_EQ(station().SinglePassState, 0);
  // Without a stored Dde_format no link is opened, so the text says so and polling stays off.
  EXPECT_EQ(w.Satellite.text(), "No DDE Link");
  EXPECT_FALSE(w.DDEPollTimer.enabled());
  EXPECT_TRUE(w.visible());
  EXPECT_TRUE(logLines().empty());  // logging is off without "Radio_log"
}

TEST_F(LifecycleTest, DashRsLogsSinglePassBeforeRemovalAndDeletesEverything) {
  put("Config", "Radio_log", "1");
  put("Config", "WindowWidth", "9000");
  put("Rig1", "Radio_model", "IC-910");
  start({"-rs"});
  EXPECT_EQ(station().frmMain.caption(), "VexoDDE (SINGLE PASS)");
  EXPECT_EQ(station().SinglePassState, 2);
  // Both keys are gone from the store, yet the log lines below still show the width of 9000, so
  // the listing has to come before the removal.
  EXPECT_EQ(get("Config", "WindowWidth"), "<absent>");
  EXPECT_EQ(get("Rig1", "Radio_model"), "<absent>");
  EXPECT_EQ(station().frmMain.width, 5700);            // later steps saw only defaults
  EXPECT_TRUE(station().frmRadio.CheckLog.checked());  // the radio window keeps what it read

  auto lines = logLines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0].rfind("Program Started ", 0), 0u);
  EXPECT_EQ(lines[1], "Configuration Section: Config:");
  EXPECT_EQ(lines[2], "Radio_log: 1");
  EXPECT_EQ(lines[3], "WindowWidth: 9000");
  EXPECT_EQ(lines[4], "Configuration Section: Rig1");
  auto single = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("Single-Pass mode detected ", 0) == 0;
  });
  auto removing = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("Removing All Registry Information, ", 0) == 0;
  });
  ASSERT_NE(single, lines.end());
  // Needed before the order check: a missing removal line would leave end(), which any found line
  // precedes, and the comparison would pass.
  ASSERT_NE(removing, lines.end());
  EXPECT_LT(single, removing);
}

struct GeometryCase {
  const char* left;
  const char* top;
  int wantLeft, wantTop;
};

TEST_F(LifecycleTest, OffScreenPositionsAreResetToZero) {
  // Each coordinate is judged by itself: with 1200 and -15 the left edge is kept and only the top
  // becomes 0.
  const GeometryCase cases[] = {
      {"1200", "900", 1200, 900},
      {"99999999", "900", 0, 900},
      {"1200", "-15", 1200, 0},
      {"-1", "99999999", 0, 0},
  };
  for (const auto& c : cases) {
    sim::SimServices sim;
    sim.settings.write("Vexo_DDE_Client", "Config", "WindowPositionLeft", c.left);
    sim.settings.write("Vexo_DDE_Client", "Config", "WindowPositionTop", c.top);
    Station st(sim.services(), dir_);
    StartUp(st, {});
    EXPECT_EQ(st.frmMain.left, c.wantLeft) << c.left;
    EXPECT_EQ(st.frmMain.top, c.wantTop) << c.top;
  }
}

TEST_F(LifecycleTest, UnreadableChoiceLeavesTheBoxAsDesigned) {
  // Text that is no number differs from a missing key: an empty store gives RotorAuto 1, while
  // "yes" leaves the box at 0.
  put("Config", "Rotor_Auto", "yes");
  put("Config", "Slider_Uplink", "1");
  put("Config", "Track_Dir", "True");
  put("Config", "Track_Rev", "False");
  start();
  EXPECT_EQ(station().frmMain.RotorAuto.value(), 0);
  EXPECT_EQ(station().frmMain.SliderUplink.value(), 1);
  EXPECT_TRUE(station().frmMain.TrackDir.checked());
  EXPECT_FALSE(station().frmMain.TrackRev.checked());
}

TEST_F(LifecycleTest, SeparatorIsAppliedLast) {
  put("Config", "Decimal_Separator", ",");
  // Read with the point in force, "4000,7" stops at the comma and gives 4000. The comma takes over
  // only after the width is read, and from then on "4000,5" means 4000.5.
  put("Config", "WindowWidth", "4000,7");
  start();
  EXPECT_EQ(station().frmMain.width, 4000);  // parsed while the field still held "."
  EXPECT_EQ(station().frmDdelink.Decimal.text(), ",");
  EXPECT_DOUBLE_EQ(station().ParseNumber("4000,5"), 4000.5);
}

TEST_F(LifecycleTest, PollPeriodWithCommaParsesBeforeTheSeparatorIsApplied) {
  // A stored format opens the link, which is why the satellite text ends up empty instead of "No
  // DDE Link".
  put("Config", "Dde_format", "Vexo");
  put("Config", "Dde_period", "0,5");
  put("Config", "Decimal_Separator", ",");
  start();
  // At start-up "0,5" is read with "." and gives 0: the tracking program paces updates.
  EXPECT_FALSE(station().frmMain.DDEPollTimer.enabled());
  EXPECT_EQ(station().frmDdelink.Interval.text(), "0,5");
  EXPECT_EQ(station().frmMain.Satellite.text(), "");
  // Saving the link window later applies 500 ms.
  station().frmDdelink.Command1.click();
  EXPECT_TRUE(station().frmMain.DDEPollTimer.enabled());
  EXPECT_EQ(station().frmMain.DDEPollTimer.interval(), 500);
}

TEST_F(LifecycleTest, ShutDownSavesChoicesAndOnScreenGeometryThenEnds) {
  start();
  FrmMain& w = station().frmMain;
  // Start-up left SliderUplink at 0 and TrackRev chosen, so both clicks change a value; choosing
  // TrackDir also clears TrackRev.
  w.SliderUplink.click();
  w.TrackDir.click();
  w.left = 1500;
  w.top = 1200;
  w.width = 4000;
  w.height = 6000;
  ShutDown(station());
  // Check boxes are stored as 0 or 1, the two tracking options as True or False.
  EXPECT_EQ(get("Config", "Rotor_Auto"), "1");
  EXPECT_EQ(get("Config", "Slider_Uplink"), "1");
  EXPECT_EQ(get("Config", "Track_Rev"), "False");
  EXPECT_EQ(get("Config", "Track_Dir"), "True");
  EXPECT_EQ(get("Config", "WindowPositionLeft"), "1500");
  EXPECT_EQ(get("Config", "WindowWidth"), "4000");
  EXPECT_TRUE(station().ended());
  EXPECT_TRUE(sim_.loop.quitRequested());
}

// The window is remembered wherever it is on the screen, its origin included; a window
// outside the screen is not.
TEST_F(LifecycleTest, GeometryIsSavedWheneverTheWindowIsOnTheScreen) {
  struct Case {
    int left, top;
    const char* saved;
  } cases[] = {{0, 0, "0"}, {1500, 0, "1500"}, {-15, 300, "<absent>"}, {999999, 300, "<absent>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    // The new store is empty, so "<absent>" proves that this shut-down saved nothing under the
    // key.
    sim::SimServices sim;
    Station st(sim.services(), dir_);
    StartUp(st, {});
    // Set after StartUp(), which sets the window's geometry itself.
    st.frmMain.left = c.left;
    st.frmMain.top = c.top;
    st.frmMain.width = 4000;
    ShutDown(st);
    auto read = [&sim](const char* key) {
      return sim.settings.read("Vexo_DDE_Client", "Config", key).value_or("<absent>");
    };
    EXPECT_EQ(c.saved, read("WindowPositionLeft"));
    // Size and position are saved together or not at all, so an off-screen left edge also keeps
    // the width out of the store.
    EXPECT_EQ(std::string(c.saved) == "<absent>" ? "<absent>" : "4000", read("WindowWidth"));
  }
}

// A kill during a Save must never leave a window's keys half old, half new: each Save, and
// the shut-down save, hands the store all its changes as one batch (one write of the file).
TEST_F(LifecycleTest, EachSaveIsOneBatchOfTheStore) {
  start();
  Station& st = station();
  st.frmRadio.RadioIndex.setText("1");
  st.frmRadio.RadioModel.setText("IC-910");
  st.frmSats.SatIndex.setText("1");
  st.frmSats.SatName.setText("AO-7");
  struct Case {
    const char* what;
    std::function<void()> save;
  } cases[] = {
      {"radio window", [&] { st.frmRadio.RadioSave.click(); }},
      {"auto-selection window", [&] { st.frmAutoSel.AutoSelSave.click(); }},
      {"rotor window", [&] { st.frmRotor.Save.click(); }},
      {"link window", [&] { st.frmDdelink.Command1.click(); }},
      {"satellite window", [&] { st.frmSats.SatSave.click(); }},
      {"shut-down", [&] { ShutDown(st); }},
  };
  // The cases share one station, so the shut-down has to come last.
  for (const Case& c : cases) {
    // These counters run on through all cases, so each save is measured against its own starting
    // values.
    int outside = sim_.settings.writesOutsideBatch, batches = sim_.settings.batches,
        writes = sim_.settings.writes;
    c.save();
    // At least two writes are required, since a single one would say nothing about batching.
    EXPECT_GT(sim_.settings.writes, writes + 1) << c.what;
    EXPECT_EQ(sim_.settings.writesOutsideBatch, outside) << c.what;
    EXPECT_EQ(sim_.settings.batches, batches + 1) << c.what;
  }
}

TEST_F(LifecycleTest, AHelpFileThatIsNotThereSaysSo) {
  start();
  // Makes the simulated desktop report that the file does not exist; it must be set before the
  // click that opens the file.
  sim_.desktop.openResult = ENOENT;
  station().frmMain.MenuHelpFile.click();
  EXPECT_TRUE(station().frmMessage.visible());
  EXPECT_EQ(station().frmMessage.Label1.text(),
            "Help file readme.txt not found\r(vexodde --help shows where it is looked for)");
}

TEST_F(LifecycleTest, HelpMenusOpenTheHelpFilesOfTheWorkingDirectoryOrTheShippedOnes) {
  start();
  station().frmMain.MenuHelpFile.click();
  station().frmMain.MenuHelpFileSpanish.click();
  // Must hold before the two entries are indexed; there is one per menu click, in click order.
  ASSERT_EQ(sim_.desktop.opened.size(), 2u);
  // Tests run in the build directory, which has no help files of its own: the copies the
  // build keeps beside its programs are used.
  const std::filesystem::path shipped = std::filesystem::path(VEXO_BUILD_DIR) / "share/vexodde";
  // Compares the files themselves, not the spelling of their paths, so a relative or linked path
  // to the same file passes.
  EXPECT_TRUE(std::filesystem::equivalent(sim_.desktop.opened[0], shipped / "readme.txt"))
      << sim_.desktop.opened[0];
  EXPECT_TRUE(std::filesystem::equivalent(sim_.desktop.opened[1], shipped / "leeme.txt"))
      << sim_.desktop.opened[1];
  EXPECT_EQ(HelpFile("readme.txt", {dir_}), "readme.txt");  // none there either: the plain name
}

}  // namespace
}  // namespace vexo::station
