// SettingsStore: key matching, numbered lists, the start-up dump and value conversions.
#include "core/settings_store.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/memory_settings.h"

namespace vexo::core {
namespace {

// Each test starts with an empty in-memory backend. Tests write through the store, and go to the
// backend directly only to place or check a value under another application's name.
class SettingsStoreTest : public ::testing::Test {
 protected:
  // Collects what dump() hands to its callback, one entry per line in the order given, so a test
  // can compare the whole dump at once.
  std::vector<std::string> dumpLines() const {
    std::vector<std::string> lines;
    store.dump([&](const std::string& l) { lines.push_back(l); });
    return lines;
  }

  // Must stay declared before the store, which is built on it: members are constructed in
  // declaration order and destroyed in reverse.
  sim::MemorySettings backend;
  SettingsStore store{backend};
};

TEST_F(SettingsStoreTest, KeysMatchWithoutRegardToCase) {
  store.write("Rig1", "Radio_Control_delay", "150");
  store.write("Sat1", "SatDownlinkMOde", "USB");
  // The default differs from the stored value, so a lookup that missed the other spelling would
  // give "0.2" instead of "150".
  EXPECT_EQ(store.read("Rig1", "Radio_Control_Delay", "0.2"), "150");
  EXPECT_EQ(store.read("sat1", "SatDownlinkMode", ""), "USB");
  // Rewriting under another spelling replaces the value in place, no second key.
  store.write("RIG1", "RADIO_CONTROL_DELAY", "300");
  // Stops the test here if the list is empty, since the next line indexes its first entry.
  ASSERT_EQ(store.list("Rig1").size(), 1u);
  EXPECT_EQ(store.list("Rig1")[0].second, "300");
}

TEST_F(SettingsStoreTest, ReadGivesTheDefaultOnlyWhenAbsent) {
  EXPECT_EQ(store.read("Config", "Dde_source", "GSC"), "GSC");
  // An empty string is a stored value, so the read gives "" and not the default "0".
  store.write("Config", "Rotor_AzPark", "");
  EXPECT_EQ(store.read("Config", "Rotor_AzPark", "0"), "");
  // The application name is fixed: values of other applications are not seen.
  backend.write("OtherApp", "Config", "Dde_source", "X");
  EXPECT_EQ(store.read("Config", "Dde_source", "GSC"), "GSC");
}

TEST_F(SettingsStoreTest, ListKeepsCreationOrder) {
  store.write("Config", "b", "1");
  store.write("Config", "a", "2");
  // Matches the existing "b": its value goes from 1 to 3, while the entry keeps its first place
  // and its first spelling.
  store.write("Config", "B", "3");
  const auto pairs = store.list("Config");
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"b", "3"}));
  EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"a", "2"}));
  EXPECT_TRUE(store.list("Nowhere").empty());
}

TEST_F(SettingsStoreTest, NumberedListsEndAtTheFirstMissingName) {
  EXPECT_EQ(store.radioCount(), 0);
  EXPECT_EQ(store.satelliteCount(), 0);
  store.write("Rig1", "Radio_model", "IC-821");
  store.write("Rig2", "Radio_model", "None");
  store.write("Rig4", "Radio_model", "FT-847");  // after a gap: never reached
  store.write("Rig3", "Radio_enable", "1");      // a section without its name key ends the list
  // Rig1 and Rig2 count, as the model text "None" is a name like any other. Rig3 exists but has no
  // Radio_model, so counting stops at 2.
  EXPECT_EQ(store.radioCount(), 2);
  store.write("Sat1", "SatName", "");  // an empty name still counts; only absence ends it
  store.write("Sat2", "SatName", "AO-7");
  EXPECT_EQ(store.satelliteCount(), 2);
  store.deleteSection(SettingsStore::sat(2));
  EXPECT_EQ(store.satelliteCount(), 1);
}

TEST_F(SettingsStoreTest, DumpListsConfigRadiosAndSatellitesUpToAnEmptyName) {
  store.write("Config", "Radio_log", "1");
  store.write("Config", "Radio_log_commands", "0");
  store.write("Rig1", "Radio_model", "IC-821");
  store.write("Rig1", "Radio_enable", "1");
  store.write("Sat1", "SatName", "AO-7");
  store.write("Sat2", "SatName", "");  // ends the dump, though the satellite list goes on
  store.write("Sat3", "SatName", "FO-29");
  // Sat2 leaves no trace, not even its heading. Only the Config heading ends in a colon.
  const std::vector<std::string> want = {
      "Program Started",       "Configuration Section: Config:", "Radio_log: 1",
      "Radio_log_commands: 0", "Configuration Section: Rig1",    "Radio_model: IC-821",
      "Radio_enable: 1",       "Configuration Section: Sat1",    "SatName: AO-7",
  };
  EXPECT_EQ(dumpLines(), want);
}

TEST_F(SettingsStoreTest, DumpWithoutRadiosOrSatellitesHasOnlyConfig) {
  store.write("Config", "Radio_log", "1");
  store.write("Config", "Radio_log_commands", "1");
  const std::vector<std::string> want = {
      "Program Started", "Configuration Section: Config:", "Radio_log: 1", "Radio_log_commands: 1"};
  EXPECT_EQ(dumpLines(), want);
}

TEST_F(SettingsStoreTest, DeleteAllRemovesOnlyThisApplication) {
  store.write("Config", "Rotor_Auto", "0");
  store.write("Rig1", "Radio_model", "TS-2000");
  // Uses the same section name as the store's own, so a deletion that ignored the application name
  // would show.
  backend.write("OtherApp", "Config", "k", "v");
  store.deleteAll();
  // "0" was stored, so getting the default "1" proves the key is gone.
  EXPECT_EQ(store.read("Config", "Rotor_Auto", "1"), "1");
  EXPECT_EQ(store.radioCount(), 0);
  EXPECT_EQ(backend.read("OtherApp", "Config", "k"), "v");
}

// The whole text must be one integer, with a sign and surrounding blanks allowed. "1x" and "1.5"
// give no value rather than 1, and 99999999999, too large for a 32-bit int, gives none rather than
// a wrapped number.
TEST(SettingsConversions, CheckBoxIsAStrictInteger) {
  const std::vector<std::pair<std::string, std::optional<int>>> cases = {
      {"1", 1},
      {"0", 0},
      {" 1 ", 1},
      {"-1", -1},
      {"+1", 1},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"1.5", std::nullopt},
      {"1x", std::nullopt},
      {"-", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(CheckBoxValue(text), want) << "'" << text << "'";
}

// Case is ignored but blanks are not: " 1" has no value here, though CheckBoxValue takes " 1 " as
// 1. Unknown words give nullopt, which keeps them distinct from a stored False.
TEST(SettingsConversions, OptionIsTrueOrFalseInAnyOfItsSpellings) {
  const std::vector<std::pair<std::string, std::optional<bool>>> cases = {
      {"True", true},       {"TRUE", true},       {"False", false},       {"false", false},
      {"1", true},          {"0", false},         {"yes", true},          {"YES", true},
      {"No", false},        {"", std::nullopt},   {"2", std::nullopt},    {"y", std::nullopt},
      {" 1", std::nullopt}, {"-1", std::nullopt}, {"yess", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(OptionValue(text), want) << "'" << text << "'";
}

}  // namespace
}  // namespace vexo::core
