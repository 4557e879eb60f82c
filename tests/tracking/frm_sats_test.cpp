// The satellite frequency table window and the lookup of a satellite change.
#include <gtest/gtest.h>

#include "support/station_fixture.h"
#include "tracking/frm_sats.h"

namespace vexo::testing {
namespace {

// Drives the satellite table window through its controls, then checks both what the controls show
// and what reached the settings store, where entry n has its own section "Sat" plus n. Tests put
// their entries into the store first; the first sats() call then builds the station and loads the
// window. The list is expected to hold the stored entries plus one more number, under which a new
// entry can be saved. The lookup test goes through LookUpSatellite instead and reads the outcome
// from the main window as well.
class SatsTest : public StationFixture {
 protected:
  // The mode texts carry the entry number ("USB2", "LSB2" for n = 2), so a check on a mode field
  // also tells which entry it was loaded from.
  void addEntry(int n, const std::string& name, const std::string& down, const std::string& up,
                const std::string& enabled, const std::string& dir = "0",
                const std::string& rev = "0") {
    std::string s = "Sat" + std::to_string(n);
    put(s, "SatName", name);
    put(s, "SatDownlinkFreq", down);
    put(s, "SatUplinkFreq", up);
    put(s, "SatDownlinkMOde", "USB" + std::to_string(n));
    put(s, "SatUplinkMode", "LSB" + std::to_string(n));
    put(s, "SatSatEnabled", enabled);
    put(s, "SatDirTrack", dir);
    put(s, "SatRevTrack", rev);
  }
  // Called again in mid-test by fieldsEnabled(), so a repeated call must leave the selection and
  // the typed text as they are.
  tracking::FrmSats& sats() {
    station::Station& st = station();
    tracking::EnsureSatsLoaded(st);
    return st.frmSats;
  }
  // Samples five controls that must switch together. A mixed state records a failure and returns
  // false, so a false result alone does not prove that all five are disabled.
  bool fieldsEnabled() {
    tracking::FrmSats& w = sats();
    bool all = w.SatName.enabled() && w.SatUplinkFreq.enabled() && w.SatDownlinkMode.enabled() &&
               w.SatDirTrack.enabled() && w.at("LabelSatIndex").enabled();
    bool none = !w.SatName.enabled() && !w.SatUplinkFreq.enabled() &&
                !w.SatDownlinkMode.enabled() && !w.SatDirTrack.enabled() &&
                !w.at("LabelSatIndex").enabled();
    EXPECT_TRUE(all || none) << "fields enabled unevenly";
    return all;
  }
};

TEST_F(SatsTest, EmptyTableAddsTheFirstEntry) {
  tracking::FrmSats& w = sats();
  EXPECT_EQ(w.SatIndex.items(), (std::vector<std::string>{"1"}));
  EXPECT_FALSE(fieldsEnabled());
  w.SatSatEnabled.click();  // nothing selected: the box does not stay set
  EXPECT_FALSE(w.SatSatEnabled.checked());

  // Number 1 is the free entry here: selecting it shows a blank form that stays disabled until the
  // enable box is set, which now holds because an entry is selected.
  w.SatIndex.setListIndex(0);
  EXPECT_EQ(w.SatName.text(), "");
  EXPECT_FALSE(fieldsEnabled());
  w.SatSatEnabled.click();
  EXPECT_TRUE(fieldsEnabled());
  w.SatName.setText("AO-7");
  w.SatDownlinkFreq.setText("145.95");
  w.SatDownlinkMode.setText("CW");
  w.SatRevTrack.click();
  w.SatSave.click();
  EXPECT_EQ(get("Sat1", "SatName"), "AO-7");
  EXPECT_EQ(get("Sat1", "SatDownlinkFreq"), "145.95");
  EXPECT_EQ(get("Sat1", "SatDownlinkMOde"), "CW");
  // The uplink was never filled in, yet saving stores it as an empty text; a key not written would
  // read "<absent>".
  EXPECT_EQ(get("Sat1", "SatUplinkFreq"), "");
  EXPECT_EQ(get("Sat1", "SatSatEnabled"), "1");
  EXPECT_EQ(get("Sat1", "SatRevTrack"), "1");
  EXPECT_EQ(get("Sat1", "SatDirTrack"), "0");
  EXPECT_EQ(w.SatIndex.items(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(w.SatIndex.text(), "1");
  EXPECT_EQ(w.SatName.text(), "AO-7");
}

TEST_F(SatsTest, SelectingAnEntryLoadsIt) {
  addEntry(1, "AO-7", "145.95", "432.15", "1", "0", "1");
  addEntry(2, "FO-29", "435.85", "145.95", "0");
  tracking::FrmSats& w = sats();
  EXPECT_EQ(w.SatIndex.items(), (std::vector<std::string>{"1", "2", "3"}));
  w.SatIndex.setText("1");
  EXPECT_EQ(w.SatName.text(), "AO-7");
  EXPECT_EQ(w.SatDownlinkMode.text(), "USB1");
  EXPECT_TRUE(w.SatRevTrack.checked());
  EXPECT_TRUE(fieldsEnabled());
  w.SatIndex.setText(" 2");  // typed, leading blank
  EXPECT_EQ(w.SatName.text(), "FO-29");
  EXPECT_FALSE(w.SatRevTrack.checked());
  EXPECT_FALSE(fieldsEnabled());
  // Clearing the number must also empty the form, or FO-29 would stay on show with no entry
  // selected.
  w.SatIndex.setText("");
  EXPECT_EQ(w.SatName.text(), "");
  EXPECT_FALSE(w.SatSatEnabled.checked());
}

TEST_F(SatsTest, TrackingBoxesExcludeEachOther) {
  tracking::FrmSats& w = sats();
  w.SatRevTrack.click();
  w.SatDirTrack.click();
  EXPECT_TRUE(w.SatDirTrack.checked());
  EXPECT_FALSE(w.SatRevTrack.checked());
  w.SatDirTrack.click();  // both may be clear
  EXPECT_FALSE(w.SatDirTrack.checked());
  EXPECT_FALSE(w.SatRevTrack.checked());
}

TEST_F(SatsTest, DeleteLeastRemovesTheHighestEntry) {
  for (int n = 1; n <= 3; ++n) addEntry(n, "S" + std::to_string(n), "1", "2", "1");
  tracking::FrmSats& w = sats();
  w.SatIndex.setText("1");
  // Entry 1 is selected, but entry 3 goes. Two entries remain, so the list shrinks from four
  // numbers to three, and the selection is cleared.
  w.SatDeleteLast.click();
  EXPECT_EQ(get("Sat3", "SatName"), "<absent>");
  EXPECT_EQ(get("Sat1", "SatName"), "S1");
  EXPECT_EQ(w.SatIndex.items(), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(w.SatIndex.text(), "");
  EXPECT_EQ(w.SatName.text(), "");
  EXPECT_FALSE(fieldsEnabled());
}

TEST_F(SatsTest, SaveWritesOnlyWithinTheList) {
  addEntry(1, "AO-7", "145.95", "432.15", "1");
  tracking::FrmSats& w = sats();
  // With one entry stored, only 1 and 2 may be saved. "3" would leave a gap, "1x" must not pass as
  // 1, and "99999999999" does not fit in a 32-bit integer.
  for (const char* index : {"", "3", "0", "abc", "1x", "99999999999"}) {
    w.SatIndex.setText(index);
    // Set after the index, because a change of index reloads the fields and would overwrite the
    // name.
    w.SatName.setText("X");
    w.SatSave.click();
  }
  EXPECT_EQ(get("Sat1", "SatName"), "AO-7");
  EXPECT_EQ(get("Sat3", "SatName"), "<absent>");
  EXPECT_EQ(get("Sat0", "SatName"), "<absent>");
  EXPECT_EQ(get("Satabc", "SatName"), "<absent>");
  w.SatIndex.setText("2");  // N+1 adds an entry
  w.SatName.setText("");
  w.SatSave.click();
  // An empty name is still listed: only an absent name ends the list.
  EXPECT_EQ(get("Sat2", "SatName"), "");
  EXPECT_EQ(w.SatIndex.items(), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(SatsTest, LookUpSelectsTheLastEnabledMatch) {
  addEntry(1, "  ao-10", "145.9", "435.8", "1", "1", "0");
  addEntry(2, "AO-10", "145.95", "435.85", "0");  // disabled: ignored
  addEntry(3, "AO-10 ", "145.8", "435.7", "1");   // trailing blank: another name
  addEntry(4, "Ao-10", "145.81", "435.71", "1", "0", "1");
  station::Station& st = station();
  // Set beforehand so that the lookup has to clear it: entry 4 has direct tracking "0" and reverse
  // tracking "1".
  st.frmMain.TrackDir.setValue(1);
  // Entries 1 and 4 both match despite letter case and leading blanks; the later one supplies the
  // frequencies, modes and tracking boxes.
  tracking::LookUpSatellite(st, " AO-10");
  EXPECT_EQ(st.frmSats.SatIndex.text(), "4");
  EXPECT_EQ(st.frmMain.DownlinkDDEFreq.text(), " 145.81");
  EXPECT_EQ(st.frmMain.UplinkDDEFreq.text(), " 435.71");
  EXPECT_EQ(st.frmMain.DownlinkMode.text(), "USB4");
  EXPECT_EQ(st.frmMain.UplinkMode.text(), "LSB4");
  EXPECT_TRUE(st.frmMain.TrackRev.checked());
  EXPECT_FALSE(st.frmMain.TrackDir.checked());

  // A marker text shows that a failed lookup clears the table's selection but leaves the main
  // window's frequency alone.
  st.frmMain.DownlinkDDEFreq.setText("kept");
  tracking::LookUpSatellite(st, "AO-99");
  EXPECT_EQ(st.frmSats.SatIndex.text(), "");
  EXPECT_EQ(st.frmMain.DownlinkDDEFreq.text(), "kept");
}

}  // namespace
}  // namespace vexo::testing
