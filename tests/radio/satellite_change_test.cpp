// Satellite change: auto-selection rules, single pass, radio changes with parking, port
// release and accessory bytes.
#include "station/satellite_change.h"
#include "radio/radio_selection.h"

#include <gtest/gtest.h>

#include "core/text_helpers.h"
#include "radio/radio_fixture.h"

namespace vexo::testing {
namespace {

using V = std::vector<std::string>;

// Adapts core::LeadingNumberSpan to the one-argument number parser that AutoSelMatches takes as
// its last parameter, with "." fixed so the table always reads 144.50 the same way.
std::optional<core::LeadingNumber> firstnum(std::string_view t) {
  return core::LeadingNumberSpan(t, ".");
}

// Calls AutoSelMatches directly with plain strings, so no station or settings are involved.
// Satellite, mode and frequency must all match. The mode is looked up as text inside the mode
// list, not the other way round: "SB" is found in "USB LSB CW" but "CW-N" is not. One matching
// range is enough: 435.3 fails 144-148 and passes 420-450.
TEST(AutoSelMatches, ConditionTable) {
  struct Case {
    const char *sats, *modes, *freqs, *satellite, *mode;
    // Empty means there is no tracking frequency, which differs from 0: the range 0-30 rejects it,
    // while ALL still accepts it.
    std::optional<double> f;
    bool chosen;
  } cases[] = {
      {"AO-51 UO-22", "FM", "144-148 420-450", "AO-51", "FM", 435.3, true},
      {"ao-51", "FM", "144-148 420-450", "AO-51", "FM", 435.3, false},  // names exact
      {"ALL", "FM", "ALL", "FO-29", "FM", 1, true},
      {"all", "FM", "ALL", "NO SATELLITE", "FM", 1, false},
      {"ALL", "FM", "ALL", "No DDE Link", "FM", 1, false},
      {"ALL", "FM", "ALL", "", "FM", 1, false},
      {"AO-51", "USB LSB CW", "ALL", "AO-51", "CW-N", 1, false},  // CW-N is not contained
      {"AO-51", "USB LSB CW", "ALL", "AO-51", "SB", 1, true},     // a substring is
      {"AO-51", "USB", "ALL", "AO-51", "", 1, true},              // empty mode, listed modes
      {"AO-51", "", "ALL", "AO-51", "", 1, false},
      {"AO-51", "All", "ALL", "AO-51", "PSK", 1, true},
      {"AO-51", "FM", "144-148", "AO-51", "FM", 148.0, true},  // upper bound included
      {"AO-51", "FM", "144-148", "AO-51", "FM", 148.001, false},
      {"AO-51", "FM", "144 - 148", "AO-51", "FM", 146, false},  // blanks around the dash
      {"AO-51", "FM", "28-30 144-148 420-450", "AO-51", "FM", 29.5, true},
      {"AO-51", "FM", "28-30 144-148 420-450", "AO-51", "FM", 100, false},
      {"AO-51", "FM", "435", "AO-51", "FM", 435, false},  // a range needs its dash
      // Decimal bounds are read as written, not as a range starting at their fraction.
      {"AO-51", "FM", "144.0-146", "AO-51", "FM", 145, true},
      {"AO-51", "FM", "144.0-148.0 430.0-440.0", "AO-51", "FM", 29.5, false},
      {"AO-51", "FM", "144.0-148.0 430.0-440.0", "AO-51", "FM", 435.5, true},
      {"AO-51", "FM", "144.50-145", "AO-51", "FM", 144.8, true},
      {"AO-51", "FM", "0144-146", "AO-51", "FM", 145, true},
      {"AO-51", "FM", " ", "AO-51", "FM", 435, false},
      // No tracking frequency yet: no range holds it, not even one from 0.
      {"AO-51", "FM", "0-30", "AO-51", "FM", std::nullopt, false},
      {"AO-51", "FM", "ALL", "AO-51", "FM", std::nullopt, true},
  };
  for (const Case& c : cases) {
    // The failure text prints an absent frequency as -1, a value no row uses.
    EXPECT_EQ(c.chosen,
              radio::AutoSelMatches({c.sats, c.modes, c.freqs}, c.satellite, c.mode, c.f, firstnum))
        << c.sats << " / " << c.modes << " / " << c.freqs << " / " << c.satellite << " " << c.mode
        << " " << c.f.value_or(-1);
  }
}

class SatelliteChange : public RadioFixture {
 protected:
  // Opens modes and frequencies to ALL, so only the satellite list and the two direction flags
  // decide. A test that needs a narrower condition must overwrite the key after this call.
  void autoSel(int n, const std::string& sats, bool down, bool up) {
    std::string s = "Rig" + std::to_string(n);
    put(s, "Radio_AutoSelSats", sats);
    put(s, "Radio_AutoSelModes", "ALL");
    put(s, "Radio_AutoSelFreqs", "ALL");
    put(s, "Radio_AutoSelDownlink", down ? "1" : "0");
    put(s, "Radio_AutoSelUplink", up ? "1" : "0");
  }
  // The port is stored as the window would show it, so both "378 (LPT1)" and plain "378" have to
  // lead to address 0x378.
  void accessory(int n, const std::string& port, const std::string& value) {
    std::string s = "Rig" + std::to_string(n);
    put(s, "Radio_AutoSelAccPortEnable", "1");
    put(s, "Radio_AutoSelAccPortPort", port);
    put(s, "Radio_AutoSelAccPortValue", value);
  }
  // Keeps the order of the writes and drops other addresses, so a test can compare the exact
  // sequence one port saw.
  std::vector<int> bytesTo(int address) {
    std::vector<int> out;
    for (auto& w : parallel_.writes())
      if (w.address == address) out.push_back(w.value);
    return out;
  }
};

// Radio 3 would match AO-51 from the start, but with no radio 2 the scan ends after radio 1, which
// wants FO-29, and the result is 0.
TEST_F(SatelliteChange, ScanStopsAtTheFirstMissingRadioNumber) {
  radio(1, "IC-821", 1);
  autoSel(1, "FO-29", true, true);
  radio(3, "IC-910", 3);
  autoSel(3, "AO-51", true, true);
  station::Station& st = station();
  st.frmMain.Satellite.setText("AO-51");
  EXPECT_EQ(0, radio::AutoSelectRadio(st, true));
  EXPECT_EQ("", st.frmMain.DownlinkIndex.text());

  // Radio 2 lists AO-51 too, but both its direction flags are off, so the scan passes over it and
  // goes on to radio 3.
  radio(2, "IC-706", 2);  // closes the gap: radio 3 is reached
  autoSel(2, "AO-51", false, false);
  EXPECT_EQ(3, radio::AutoSelectRadio(st, true));
  EXPECT_EQ(3, radio::AutoSelectRadio(st, false));
}

// A satellite named before any tracking frequency: no frequency range holds "none", not even
// one that starts at 0 (an empty field once read as 0 MHz and chose that radio).
TEST_F(SatelliteChange, NoTrackingFrequencyIsInNoRange) {
  radio(1, "IC-821", 1);
  autoSel(1, "ALL", true, false);
  // Replaces the ALL that autoSel has just stored; with ALL the missing frequency would be
  // accepted.
  put("Rig1", "Radio_AutoSelFreqs", "0-30");
  station::Station& st = station();
  st.frmMain.Satellite.setText("RS-44");
  EXPECT_EQ(0, radio::AutoSelectRadio(st, true));
  // The frequency field is read at each call, so 29.41 falls into 0-30 without another satellite
  // change.
  st.frmMain.DownlinkDDEFreq.setText(" 29.41");
  EXPECT_EQ(1, radio::AutoSelectRadio(st, true));
}

TEST_F(SatelliteChange, ChoosesRadiosAndReactivatesThemAtEveryChange) {
  radio(1, "IC-910", 1);
  autoSel(1, "ALL", true, true);
  auto r = attach(1, "IC-910");
  station::Station& st = station();
  core::FrmMain& w = st.frmMain;
  w.DownlinkDDEFreq.setText(" 145.95");
  w.UplinkDDEFreq.setText(" 435.85");
  // Setting the text runs the whole satellite change: both index fields are filled in and the
  // ports opened without a further call.
  w.Satellite.setText("AO-07");
  EXPECT_EQ("1", w.DownlinkIndex.text());
  EXPECT_EQ("1", w.UplinkIndex.text());
  EXPECT_EQ(10, st.radio.TncCountdown);
  V lines = events();
  EXPECT_TRUE(has(lines, "Downlink Radio Changed to 1, "));
  EXPECT_TRUE(has(lines, "Uplink port is same as downlink port, "));
  // Empties the record of frames from the first activation, so the next call returns only what the
  // second change sends.
  heard(*r);

  // Same radio both ways: the downlink handler neither parks it nor closes the port; the
  // uplink handler parks it once and closes; then both are opened and activated again.
  w.Satellite.setText("FO-29");
  V frames = heard(*r);
  // Must stop the test on a shorter list, because the next line takes an iterator three places
  // past the beginning.
  ASSERT_GE(frames.size(), 3u);
  EXPECT_EQ((V{"Main", "Mem", "Sub"}), V(frames.begin(), frames.begin() + 3));
  lines = events();
  EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "Parking IC-910 uplink radio on stream 1, "));
  EXPECT_FALSE(has(lines, "Parking IC-910 downlink radio on stream 1, "));
  EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "Closing stream 1, "));
  // The stream was closed once during the change, so a nonzero handle here shows it was opened
  // again.
  EXPECT_NE(0, st.DownlinkChannel.Handle);
}

TEST_F(SatelliteChange, SatelliteTableFeedsTheSelectionForTheTrackerWithoutFrequencies) {
  radio(1, "IC-821", 1);
  autoSel(1, "ALL", true, false);
  // Narrowed from ALL so that the radio can be chosen only if the table's 435.3 FM is filled in
  // before the selection runs.
  put("Rig1", "Radio_AutoSelFreqs", "430-440");
  put("Rig1", "Radio_AutoSelModes", "FM");
  attach(1, "IC-821");
  put("Sat1", "SatName", "AO-51");
  put("Sat1", "SatSatEnabled", "1");
  put("Sat1", "SatDownlinkFreq", "435.3");
  put("Sat1", "SatDownlinkMOde", "FM");
  station::Station& st = station();
  // Has to be set before the satellite, since the change handler runs as soon as the satellite
  // text is set.
  st.frmDdelink.DDEFormat.setText("Nova");
  st.frmMain.Satellite.setText("AO-51");
  EXPECT_EQ(" 435.3", st.frmMain.DownlinkDDEFreq.text());
  EXPECT_EQ("1", st.frmMain.DownlinkIndex.text());
  EXPECT_EQ(" 435.3", st.frmMain.DownlinkFreq.text());
}

TEST_F(SatelliteChange, SinglePassParksTheRotorAndEndsTheProgram) {
  station::Station& st = station();
  core::FrmMain& w = st.frmMain;
  st.frmRotor.RotorAzPark.setText("180");
  st.frmRotor.RotorElPark.setText("0");
  // The state goes from 2 to 1 when a satellite appears, and the program ends only at the
  // following NO SATELLITE. The first change must therefore leave the program running.
  st.SinglePassState = 2;
  w.Satellite.setText("AO-51");
  EXPECT_EQ(1, st.SinglePassState);
  EXPECT_FALSE(st.ended());
  // Filled in so that the clearing of both fields at NO SATELLITE can be seen.
  w.DownlinkDDEFreq.setText(" 435.3");
  w.DownlinkMode.setText("FM");
  w.Satellite.setText("NO SATELLITE");
  EXPECT_EQ("", w.DownlinkDDEFreq.text());
  EXPECT_EQ("", w.DownlinkMode.text());
  EXPECT_EQ("180", w.Azimuth.text());
  EXPECT_EQ("0", w.Elevation.text());
  EXPECT_TRUE(st.ended());
}

TEST_F(SatelliteChange, SharedAccessoryAddressOrsBothValues) {
  radio(1, "IC-821", 1);
  autoSel(1, "ALL", true, false);
  accessory(1, "378 (LPT1)", "1");
  radio(2, "IC-706", 2);
  autoSel(2, "ALL", false, true);
  accessory(2, "378", "2");
  // Gets an accessory byte but no selection conditions, so it comes into use only when its number
  // is set by hand below.
  radio(3, "IC-R8500", 3);
  accessory(3, "378", "4");
  attach(1, "IC-821");
  attach(2, "IC-706");
  attach(3, "IC-R8500");
  station::Station& st = station();
  st.frmMain.DownlinkDDEFreq.setText(" 145.9");
  st.frmMain.UplinkDDEFreq.setText(" 145.95");
  st.frmMain.Satellite.setText("AO-07");
  // The downlink radio writes its 1 first; the uplink radio shares the address, so its 2 is
  // combined with it: 1 | 2 = 3. The downlink channel then holds the combined value as well.
  EXPECT_EQ((std::vector<int>{1, 3}), bytesTo(0x378));
  EXPECT_EQ(3, st.DownlinkChannel.AccPortValue);
  parallel_.clear();
  st.frmMain.DownlinkIndex.setText("3");
  // Changing the downlink radio first writes 0 to the address, then radio 3's value with the
  // uplink's bit kept: 4 | 2 = 6.
  EXPECT_EQ((std::vector<int>{0, 6}), bytesTo(0x378));
}

TEST_F(SatelliteChange, DownlinkPortFailureIsReportedAndLeavesNoHandle) {
  radio(1, "IC-821", 7);  // nothing on COM7
  station::Station& st = station();
  st.frmMain.DownlinkIndex.setText("1");
  EXPECT_EQ(0, st.DownlinkChannel.Handle);
  // The chosen number stays in the field although the port did not open; only the handle tells
  // that there is no connection.
  EXPECT_EQ("1", st.frmMain.DownlinkIndex.text());
  EXPECT_TRUE(st.frmMessage.MessageTimer.enabled());
  EXPECT_EQ(
      "Error opening\rDownlink Radio's Port COM7: no device is assigned to it (Settings, Serial "
      "ports)",
      st.frmMessage.Label1.text());
  EXPECT_TRUE(has(events(), "Error opening downlink radio's port, "));

  // The uplink says so too, in the event log (the message window takes one message per 10 s).
  st.frmMain.UplinkIndex.setText("1");
  EXPECT_EQ(0, st.UplinkChannel.Handle);
  EXPECT_TRUE(has(events(),
                  "Uplink radio's port COM7: no device is assigned to it (Settings, Serial "
                  "ports), "));
}

// Unlike the IC-910 above, where a shared radio is parked by the uplink handler alone, this model
// gets a parking entry from each handler.
TEST_F(SatelliteChange, Ts2000ServingBothWaysIsParkedByBothHandlers) {
  radio(1, "TS-2000", 1);
  attach(1, "IC-910");  // a device on the line; no command reaches it for this model
  station::Station& st = station();
  st.frmMain.DownlinkIndex.setText("1");
  st.frmMain.UplinkIndex.setText("1");
  // Discards the events of opening and activation, leaving only those of the release to be
  // checked.
  events();
  // An empty index deselects the radio. The downlink goes first, while the uplink still uses the
  // same stream, which is the case where a shared radio could be skipped.
  st.frmMain.DownlinkIndex.setText("");
  st.frmMain.UplinkIndex.setText("");
  V lines = events();
  EXPECT_TRUE(has(lines, "Parking TS-2000 downlink radio on stream 1, "));
  EXPECT_TRUE(has(lines, "Parking TS-2000 uplink radio on stream 1, "));
}

}  // namespace
}  // namespace vexo::testing
