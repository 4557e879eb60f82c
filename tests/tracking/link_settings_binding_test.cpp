// The link window and the satellite table turned into the typed link settings.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tracking/link_settings_binding.h"

namespace vexo::tracking {
namespace {

// Edits window fields through setText and reads the typed settings straight afterwards, with no
// call in between, so the binding has to convert during the edit itself. It is declared last
// because members are built in declaration order and it is given the other three, and it is
// destroyed first for the same reason.
class LinkSettingsBindingTest : public ::testing::Test {
 protected:
  FrmDdelink link;
  FrmSats sats;
  core::LinkSettings settings;
  LinkSettingsBinding binding{link, sats, settings};
};

// The two Hamlib fields lose blanks and tabs at both ends, while the blank inside "alice, bob"
// stays.
TEST_F(LinkSettingsBindingTest, LinkFieldsBecomeSettingsAsTheyAreEdited) {
  link.DDEFormat.setText("Nova");
  link.SourceApplication.setText("NFW32");
  link.Topic.setText("NFW_DATA");
  link.Item.setText("NFW_SERVER");
  link.HamlibAddress.setText(" \t10.0.0.2 ");
  link.HamlibAllow.setText("  alice, bob\t");
  EXPECT_EQ(settings.format, "Nova");
  EXPECT_EQ(settings.service, "NFW32");
  EXPECT_EQ(settings.topic, "NFW_DATA");
  EXPECT_EQ(settings.item, "NFW_SERVER");
  EXPECT_EQ(settings.hamlib.address, "10.0.0.2");
  EXPECT_EQ(settings.hamlib.allowedUsers, "alice, bob");
  link.HamlibAllow.setText("   ");
  EXPECT_EQ(settings.hamlib.allowedUsers, "") << "blank: the station's own user";
}

// Reading stops at the first character that does not fit: "1,5" with "." gives 1, and text with no
// leading number gives 0. "-2" comes through unclamped, and &H marks hexadecimal.
TEST_F(LinkSettingsBindingTest, IntervalReadWithTheSeparatorOfTheMoment) {
  struct Case {
    const char* interval;
    const char* separator;
    double seconds;
  } cases[] = {
      {"3", ".", 3},     {"2.5", ".", 2.5}, {"2,5", ",", 2.5}, {"1,5", ".", 1},
      {"", ".", 0},      {"abc", ".", 0},   {" 0 ", ".", 0},   {"-2", ".", -2},
      {"&H10", ".", 16}, {"2.5", ",", 2.5},  // "." stays a point with ","
  };
  for (const Case& c : cases) {
    link.Decimal.setText(c.separator);
    link.Interval.setText(c.interval);
    EXPECT_EQ(settings.decimalSeparator.symbol, c.separator);
    EXPECT_DOUBLE_EQ(settings.intervalSeconds, c.seconds)
        << "'" << c.interval << "' with '" << c.separator << "'";
  }
}

// Ends are trimmed, then the whole text must be digits from 1 to 65535. "4,5" is refused outright,
// where the interval would be cut at the comma.
TEST_F(LinkSettingsBindingTest, PortNumbersArePlainDigitsInRange) {
  struct Case {
    const char* text;
    int port;                   // rig and rotator port
    // Blank text means no port was given, while unusable text is present with the value 0, so the
    // two stay distinguishable.
    std::optional<int> uplink;  // the optional uplink rig port
  } cases[] = {
      {"4532", 4532, 4532},
      {" 4600\t", 4600, 4600},
      {"1", 1, 1},
      {"65535", 65535, 65535},
      {"0", 0, 0},
      {"65536", 0, 0},
      {"-4532", 0, 0},
      {"45x", 0, 0},
      {"4,5", 0, 0},
      {"", 0, std::nullopt},
      {" \t", 0, std::nullopt},
  };
  // The rows share one fixture, so a refused text must also replace the previous port: "0" after
  // "65535" has to give 0.
  for (const Case& c : cases) {
    link.HamlibRigPort.setText(c.text);
    link.HamlibRotPort.setText(c.text);
    link.HamlibUplinkRigPort.setText(c.text);
    EXPECT_EQ(settings.hamlib.rigPort, c.port) << "'" << c.text << "'";
    EXPECT_EQ(settings.hamlib.rotPort, c.port) << "'" << c.text << "'";
    EXPECT_EQ(settings.hamlib.uplinkRigPort, c.uplink) << "'" << c.text << "'";
  }
}

TEST_F(LinkSettingsBindingTest, SatelliteEntryFollowsTheTableWindow) {
  EXPECT_FALSE(settings.satelliteEntry.selected);
  sats.SatIndex.setText("2");
  sats.SatDownlinkFreq.setText("435.795");
  sats.SatUplinkFreq.setText("");
  sats.SatDownlinkMode.setText("USB");
  sats.SatRevTrack.setValue(1);
  // A reference, so the checks below see the live settings and not a copy.
  const core::SatelliteTableEntry& e = settings.satelliteEntry;
  EXPECT_TRUE(e.selected);
  EXPECT_DOUBLE_EQ(e.downlinkMHz, 435.795);
  EXPECT_DOUBLE_EQ(e.uplinkMHz, 0) << "an empty field reads 0, as the station always read it";
  EXPECT_EQ(e.downlinkMode, "USB");
  EXPECT_TRUE(e.reverseTracking);
  EXPECT_FALSE(e.directTracking);
  // Only the index is cleared; an empty index alone ends the selection, though the frequency
  // fields still hold text.
  sats.SatIndex.setText("");
  EXPECT_FALSE(settings.satelliteEntry.selected);
}

TEST_F(LinkSettingsBindingTest, ANewSeparatorReReadsBothWindowsAtOnce) {
  link.Interval.setText("1,5");
  sats.SatDownlinkFreq.setText("145,9");
  EXPECT_DOUBLE_EQ(settings.intervalSeconds, 1);
  EXPECT_DOUBLE_EQ(settings.satelliteEntry.downlinkMHz, 145);
  // Neither number field is edited here, so the new values can only come from reading the stored
  // texts again.
  link.Decimal.setText(",");
  EXPECT_DOUBLE_EQ(settings.intervalSeconds, 1.5);
  EXPECT_DOUBLE_EQ(settings.satelliteEntry.downlinkMHz, 145.9);
}

}  // namespace
}  // namespace vexo::tracking
