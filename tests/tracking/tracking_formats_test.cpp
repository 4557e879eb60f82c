// Tracking formats: the format table and each format's parse rules, through the poll cycle
// where the format talks to the program (Winorbit, Nova).
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

#include "tracking/frm_sats.h"
#include "tracking_fixture.h"

namespace vexo::testing {
namespace {

using tracking::FindTrackingFormat;

// A case's description as a test name: "blanks after tags" -> BlanksAfterTags.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  // GoogleTest does not accept blanks or punctuation in test names, so these are dropped and the
  // character after them is capitalised: "rr 0 keeps the table frequency" becomes
  // Rr0KeepsTheTableFrequency. Descriptions in one suite must therefore differ in more than
  // punctuation, or their names collide.
  std::string name;
  bool upper = true;
  for (const char* p = info.param.what; *p; ++p) {
    // The casts matter: isalnum and toupper are undefined for a negative char.
    if (std::isalnum(static_cast<unsigned char>(*p))) {
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

// What the parsers write, read back from the main window.
struct Fields {
  // The cases fill these by position, so the order here fixes the meaning of every expected row:
  // name, two angles, two frequencies, two modes, with uplink before downlink.
  std::string satellite, azimuth, elevation, uplinkFreq, downlinkFreq, uplinkMode, downlinkMode;
  friend bool operator==(const Fields&, const Fields&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Fields& f) {
    // Bars between the values make an empty field, or the leading blank of a number, visible in a
    // failure message.
    return os << "{" << f.satellite << "|" << f.azimuth << "|" << f.elevation << "|" << f.uplinkFreq
              << "|" << f.downlinkFreq << "|" << f.uplinkMode << "|" << f.downlinkMode << "}";
  }
};

const Fields kOld{"old", "old", "old", "old", "old", "old", "old"};

class FormatTest : public TrackingFixture {
 protected:
  // Parsers are tested on their own: the satellite change handler is replaced by the
  // part of it the "Nova" format relies on, the satellite table lookup.
  void preset(bool rotorAuto) {
    core::FrmMain& w = main();
    station::Station& st = station();
    // The lookup has to stay in the replacement: without it a name written by the Nova parser
    // would select no table entry, and its frequencies could not be worked out.
    st.state.satelliteChanged = [&st] { tracking::LookUpSatellite(st, st.state.satellite()); };
    // "old" is a marker: where a case expects it, the parser must have left the field alone, which
    // is different from writing an empty text.
    for (core::Control* c : {&w.Satellite, &w.Azimuth, &w.Elevation, &w.UplinkDDEFreq,
                             &w.DownlinkDDEFreq, &w.UplinkMode, &w.DownlinkMode})
      c->setText("old");
    // With RotorAuto clear, the parsers leave both angle fields as they are; the "auto update
    // clear" cases depend on this.
    w.RotorAuto.setValue(rotorAuto ? 1 : 0);
  }
  // Must list the controls in the order of the members of Fields, since the result is built by
  // position.
  Fields fields() {
    core::FrmMain& w = main();
    return {w.Satellite.text(),     w.Azimuth.text(),         w.Elevation.text(),
            w.UplinkDDEFreq.text(), w.DownlinkDDEFreq.text(), w.UplinkMode.text(),
            w.DownlinkMode.text()};
  }
};

TEST(FormatTable, DefaultsAndListOrder) {
  // Copied into a vector so that the order is compared as well as the names.
  std::vector<std::string> listed(tracking::ListedFormats().begin(),
                                  tracking::ListedFormats().end());
  EXPECT_EQ(listed,
            (std::vector<std::string>{"None", "Orbitron", "Vexo", "Station", "Winorbit", "Nova",
                                      "SatPC32", "Satscape", "WXtrack", "Hamlib NET"}));
  const auto* orbitron = FindTrackingFormat("Orbitron");
  ASSERT_NE(orbitron, nullptr);
  EXPECT_EQ(orbitron->service, "Orbitron");
  EXPECT_EQ(orbitron->item, "TrackingData");
  EXPECT_EQ(orbitron->interval, "1");
  // The format is spelled "Winorbit" but its service "WinOrbit"; the service name is the one the
  // simulated program has to register.
  EXPECT_EQ(FindTrackingFormat("Winorbit")->service, "WinOrbit");
  EXPECT_EQ(FindTrackingFormat("Nova")->topic, "NFW_DATA");
  // Names are exact; "ARS" opens a link but is not listed; "None" opens none.
  EXPECT_EQ(FindTrackingFormat("vexo"), nullptr);
  // Being listed and opening a link are separate properties: "ARS" has only the second, while
  // "None" and "Hamlib NET" have only the first.
  EXPECT_TRUE(tracking::IsLinkFormat("ARS"));
  EXPECT_FALSE(FindTrackingFormat("ARS")->listed);
  EXPECT_FALSE(tracking::IsLinkFormat("None"));
  EXPECT_FALSE(tracking::IsLinkFormat("Hamlib NET"));  // its clients push; nothing is polled
  EXPECT_FALSE(tracking::IsLinkFormat(""));
}

// Shared by the tagged and the Station format, which both take one text and can be called without
// a running link.
struct TextCase {
  const char* what;
  const char* text;
  bool rotorAuto;
  Fields expected;
};

// GoogleTest finds this by argument type. Without it a parameter would be printed as raw bytes,
// pointers included.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.what;
}

class TaggedTest : public FormatTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TaggedTest, Parses) {
  const TextCase& c = GetParam();
  station::Station& st = station();
  // Comes before the parser so that each field starts from its marker.
  preset(c.rotorAuto);
  tracking::ParseTagged(st, c.text);
  EXPECT_EQ(fields(), c.expected) << c.what;
}

// Frequencies arrive in hertz and are shown in MHz with a leading blank: UP435795000 gives "
// 435.795". Angles are copied as text, without that blank. Blanks straight after a tag are skipped
// and the value then runs to the next blank, so "AZELSN" is the tag AZ with the value "ELSN". A
// tag that is missing leaves its field alone, while one without a value, such as the final SN,
// empties it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TaggedTest,
    ::testing::Values(TextCase{"example",
                               "SNAO-10 AZ123.4 EL45.6 UP435795000 UMUSB DN145900000 DMUSB",
                               true,
                               {"AO-10", "123.4", "45.6", " 435.795", " 145.9", "USB", "USB"}},
                      TextCase{"no angle tags",
                               "SNFO-29 UP145900000 DN435800000 UMLSB DMUSB",
                               true,
                               {"FO-29", "old", "old", " 145.9", " 435.8", "LSB", "USB"}},
                      TextCase{"auto update clear",
                               "SNAO-10 AZ123.4 EL45.6 UP435795000",
                               false,
                               {"AO-10", "old", "old", " 435.795", "old", "old", "old"}},
                      TextCase{"blanks after tags",
                               "SN AO-7 UP  145900000 UM FM",
                               true,
                               {"AO-7", "old", "old", " 145.9", "old", "FM", "old"}},
                      // A tag counts only at the start or after a blank: the letters of a
                      // tag inside a satellite name are part of the name.
                      TextCase{"UP inside the name",
                               "SNDUPLEX UP435000000",
                               true,
                               {"DUPLEX", "old", "old", " 435", "old", "old", "old"}},
                      TextCase{"EL inside the name",
                               "SNSELENE AZ10 EL20",
                               true,
                               {"SELENE", "10", "20", "old", "old", "old", "old"}},
                      TextCase{"name beginning with EL",
                               "SNELFIN-A AZ100.5 EL20.5",
                               true,
                               {"ELFIN-A", "100.5", "20.5", "old", "old", "old", "old"}},
                      TextCase{"name beginning with UP, no UP tag",
                               "SNUPSAT DN435000000 DMFM",
                               true,
                               {"UPSAT", "old", "old", "old", " 435", "old", "FM"}},
                      TextCase{"tag letters only inside words",
                               "SNXDNUMX AZELSN",
                               true,
                               {"XDNUMX", "ELSN", "old", "old", "old", "old", "old"}},
                      // 0 Hz is no frequency: the fields show none.
                      TextCase{"malformed numbers read as 0",
                               "UPabc DNxyz",
                               true,
                               {"old", "old", "old", "", "", "old", "old"}},
                      TextCase{"tag at the very end",
                               "DMUSB SN",
                               true,
                               {"", "old", "old", "old", "old", "old", "USB"}}),
    CaseName<TextCase>);

TEST_F(FormatTest, TaggedFrequenciesOutOfRangeAreRefusedWithAnEventLine) {
  station::Station& st = station();
  st.frmRadio.CheckLog.setValue(1);
  preset(true);
  // One negative and one too large frequency. AZ10 stands after both, which shows that a refusal
  // skips only its own tag. The refused fields keep "old", unlike the 0 Hz case, which blanks
  // them.
  tracking::ParseTagged(st, "SNAO-7 UP-435000000 DN100000000001 AZ10");
  EXPECT_EQ(fields(), (Fields{"AO-7", "10", "old", "old", "old", "old", "old"}));
  int refused = 0;
  for (const std::string& line : logLines())
    if (line.find("Frequency out of range from the tracking program, ignored") != std::string::npos)
      ++refused;
  // One line for UP and one for DN.
  EXPECT_EQ(refused, 2);
}

TEST_F(FormatTest, TaggedNameTurnsBlue) {
  station::Station& st = station();
  // Grey is set first so that an untouched colour can be told from a blue one: text without an SN
  // tag must not recolour the name.
  main().Satellite.setForeColour(core::kGrey);
  tracking::ParseTagged(st, "UP435795000");
  EXPECT_EQ(main().Satellite.foreColour(), core::kGrey);
  tracking::ParseTagged(st, "SNAO-7");
  EXPECT_EQ(main().Satellite.foreColour(), core::kBlue);
}

class StationFormatTest : public FormatTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(StationFormatTest, Parses) {
  const TextCase& c = GetParam();
  station::Station& st = station();
  preset(c.rotorAuto);
  tracking::ParseStation(st, c.text);
  EXPECT_EQ(fields(), c.expected) << c.what;
}

// Both angles pass through a number here, unlike the tagged format: "45.0" comes out as " 45", and
// garbage or nothing as " 0". The leading blank is the place of the sign, so -5.5 has none. The
// name "Station" is written in every case, even when the bar is missing or the angles are not
// taken over.
INSTANTIATE_TEST_SUITE_P(
    Cases, StationFormatTest,
    ::testing::Values(TextCase{"example",
                               "123.5|45.0",
                               true,
                               {"Station", " 123.5", " 45", "old", "old", "old", "old"}},
                      TextCase{"auto update clear",
                               "123.5|45.0",
                               false,
                               {"Station", "old", "old", "old", "old", "old", "old"}},
                      TextCase{"no bar",
                               "123.5 45.0",
                               true,
                               {"Station", "old", "old", "old", "old", "old", "old"}},
                      TextCase{"missing numbers count as 0",
                               "|",
                               true,
                               {"Station", " 0", " 0", "old", "old", "old", "old"}},
                      TextCase{"negative and garbage",
                               "-5.5|abc",
                               true,
                               {"Station", "-5.5", " 0", "old", "old", "old", "old"}}),
    CaseName<TextCase>);

// ---- Winorbit: nine item requests per poll.

struct WinorbitCase {
  const char* what;
  // The items the program serves. One left out of the map is not published at all, which is
  // different from one published with an empty value.
  std::map<std::string, std::string> items;
  Fields expected;
};

void PrintTo(const WinorbitCase& c, std::ostream* os) {
  *os << c.what;
}

class WinorbitTest : public FormatTest, public ::testing::WithParamInterface<WinorbitCase> {};

// Starts from a complete set of answers and applies the changes, so each case names only what
// differs from a normal poll.
std::map<std::string, std::string> winorbitItems(
    std::initializer_list<std::pair<const std::string, std::string>> changes) {
  std::map<std::string, std::string> items{{"FreqMHz", "145.9"},       {"DopplerHertz", "1459"},
                                           {"UplinkMHz", "435.8"},     {"DownlinkMHz", "145.9"},
                                           {"ModeInfo", "USB"},        {"AzimuthDegrees", "12.5"},
                                           {"ElevationDegrees", "30"}, {"SatelliteName", "AO-7"}};
  for (const auto& [k, v] : changes) {
    // "<absent>" removes the item, so requesting it fails and ends the poll; "" keeps it served
    // with an empty value, and the poll goes on.
    if (v == "<absent>")
      items.erase(k);
    else
      items[k] = v;
  }
  return items;
}

TEST_P(WinorbitTest, OnePoll) {
  const WinorbitCase& c = GetParam();
  // The program has to be registered before the link starts, or start-up would find nothing to
  // connect to.
  startProgram("WinOrbit", "TrackingInfo");
  station::Station& st = startWithFormat("Winorbit", "1");
  // Set after start-up, so that anything written while starting is replaced by the markers before
  // the poll.
  preset(true);
  for (const auto& [item, text] : c.items) publish(item, text);
  // The period is 1, so one simulated second covers a single poll.
  sim_.loop.runFor(1.0);
  EXPECT_EQ(fields(), c.expected) << c.what;
  // A complete or an interrupted poll leaves the link on the name.
  EXPECT_EQ(st.link.LinkItem, "SatelliteName");
}

// The downlink is multiplied by the ratio and the uplink divided by it: 145.9 * 1.00001 =
// 145.901459 and 435.8 / 1.00001 = 435.795642. One ModeInfo answer fills both mode fields. Values
// are written as the poll proceeds, which the last case shows: the uplink is already in place when
// DownlinkMHz fails, while angles, modes and name come later and stay "old". An empty uplink does
// not hold back the downlink.
INSTANTIATE_TEST_SUITE_P(
    Cases, WinorbitTest,
    ::testing::Values(
        // ratio = (145.9e6 + 1459) / 145.9e6 = 1.00001
        WinorbitCase{"all items",
                     winorbitItems({}),
                     // Frequencies are kept in whole hertz.
                     {"AO-7", " 12.5", " 30", " 435.795642", " 145.901459", "USB", "USB"}},
        WinorbitCase{"no nominal frequency: ratio undefined, frequencies untouched",
                     winorbitItems({{"FreqMHz", ""}}),
                     {"AO-7", " 12.5", " 30", "old", "old", "USB", "USB"}},
        WinorbitCase{"no Doppler: ratio undefined",
                     winorbitItems({{"DopplerHertz", ""}}),
                     {"AO-7", " 12.5", " 30", "old", "old", "USB", "USB"}},
        WinorbitCase{"nominal frequency 0: ratio undefined",
                     winorbitItems({{"FreqMHz", "0"}}),
                     {"AO-7", " 12.5", " 30", "old", "old", "USB", "USB"}},
        WinorbitCase{"empty values: modes and name still written, the rest kept",
                     winorbitItems({{"UplinkMHz", ""},
                                    {"ModeInfo", ""},
                                    {"AzimuthDegrees", ""},
                                    {"SatelliteName", ""}}),
                     {"", "old", " 30", "old", " 145.901459", "", ""}},
        WinorbitCase{"an item the program does not serve stops the poll there",
                     winorbitItems({{"DownlinkMHz", "<absent>"}}),
                     {"old", "old", "old", " 435.795642", "old", "old", "old"}}),
    CaseName<WinorbitCase>);

// ---- Nova: labels, TUNE ON, range-rate Doppler from the selected table entry.

struct NovaCase {
  const char* what;
  const char* text;
  bool tableEntry;  // the table holds AO-10 (Sat1) and AO-27 (Sat2)
  Fields expected;
  // Checked in both directions, so a poke during a poll that should send none fails the case too.
  bool tuneOn;  // "TUNE ON" poked during the poll
};

void PrintTo(const NovaCase& c, std::ostream* os) {
  *os << c.what;
}

class NovaTest : public FormatTest, public ::testing::WithParamInterface<NovaCase> {};

TEST_P(NovaTest, OnePoll) {
  const NovaCase& c = GetParam();
  // Stored before the station is started below, so that the satellite table is in place by the
  // time a name is looked up.
  if (c.tableEntry) {
    put("Sat1", "SatName", "AO-10");
    put("Sat1", "SatDownlinkFreq", "145.9");
    put("Sat1", "SatUplinkFreq", "435.8");
    put("Sat1", "SatSatEnabled", "1");
    put("Sat1", "SatUplinkMode", "LSB");
    put("Sat1", "SatDownlinkMOde", "USB");
    // No modes are stored for this entry, so selecting it blanks both mode fields instead of
    // leaving "old".
    put("Sat2", "SatName", "AO-27");
    put("Sat2", "SatDownlinkFreq", "129.003");
    put("Sat2", "SatUplinkFreq", "129.003");
    put("Sat2", "SatSatEnabled", "1");
  }
  startProgram("NFW32", "NFW_DATA");
  startWithFormat("Nova", "1");
  // An assertion, not an expectation, because the next line reads the first element.
  ASSERT_EQ(pokes_.size(), 1u);  // start-up asks the program to start sending
  EXPECT_EQ(pokes_[0], (std::pair<std::string, std::string>{"NFW_SERVER", "TUNE ON"}));
  // Dropped so that a poke found after the poll can only come from the poll.
  pokes_.clear();
  // Also installs the table lookup, which runs when the parser writes the satellite name and
  // selects the entry whose frequencies are then corrected.
  preset(true);
  publish("NFW_SERVER", c.text);
  sim_.loop.runFor(1.0);
  EXPECT_EQ(fields(), c.expected) << c.what;
  EXPECT_EQ(!pokes_.empty(), c.tuneOn) << c.what;
  if (c.tuneOn) {
    EXPECT_EQ(main().DDELabel.text(), "TUNE ON");
  }
  // Covers both ways of having no satellite: the AH label is missing, or it says NO.
  if (c.expected.satellite == "NO SATELLITE") {
    EXPECT_EQ(main().Satellite.foreColour(), core::kGrey);
  }
}

// With rr 1.5 km/s and c 299792.458 km/s, 145.9 MHz shifts by 0.00073 to 145.89926999, cut to
// 145.899269, and 435.8 MHz rises by 0.00218 to 435.80218. A receding satellite is heard lower, so
// the uplink has to be sent higher. Without a table entry the name and angles are still written
// but there is no frequency to correct. A missing AH label pokes TUNE ON, whereas AH:NO is a valid
// answer and pokes nothing.
INSTANTIATE_TEST_SUITE_P(Cases, NovaTest,
                         ::testing::Values(
                             // d + (rr * -d) / c and u - (rr * -u) / c, cut down to whole Hz.
                             NovaCase{"receding satellite",
                                      "AO-10 AZ:123.4 EL: 45.6 AH:YES RR:1.5",
                                      true,
                                      {"AO-10", "123.4", "45.6", " 435.80218", " 145.899269", "LSB",
                                       "USB"},
                                      false},
                             NovaCase{"rr 0 keeps the table frequency",
                                      "AO-27 AZ:1 EL: 2 AH:Y RR:0",
                                      true,
                                      {"AO-27", "1", "2", " 129.003", " 129.003", "", ""},
                                      false},
                             NovaCase{"no table entry selected: frequencies untouched",
                                      "AO-10 AZ:123.4 EL: 45.6 AH:YES RR:1.5",
                                      false,
                                      {"AO-10", "123.4", "45.6", "old", "old", "old", "old"},
                                      false},
                             NovaCase{"no RR label: the table's frequencies stand",
                                      "AO-10 AZ:123.4 EL: 45.6 AH:YES",
                                      true,
                                      {"AO-10", "123.4", "45.6", " 435.8", " 145.9", "LSB", "USB"},
                                      false},
                             // The elevation value starts one character after the colon.
                             NovaCase{"EL: without a blank loses its first digit",
                                      "AO-10 AZ:10 EL:45.6 AH:YES",
                                      false,
                                      {"AO-10", "10", "5.6", "old", "old", "old", "old"},
                                      false},
                             NovaCase{"no AH label: TUNE ON and no satellite",
                                      "AO-10 AZ:123.4 EL: 45.6",
                                      true,
                                      {"NO SATELLITE", "old", "old", "old", "old", "old", "old"},
                                      true},
                             NovaCase{"below the horizon",
                                      "AO-10 AZ:123.4 EL: -5 AH:NO RR:1",
                                      true,
                                      {"NO SATELLITE", "old", "old", "old", "old", "old", "old"},
                                      false}),
                         CaseName<NovaCase>);

// In hertz the first row is 145899269.9949, which rounding would raise to 145899270. Plain
// flooring would turn 129.003 into 129002999 Hz, because the product falls just short of the whole
// number, so the cut has to tolerate that error. -1000000.5 Hz goes down to -1000001, not towards
// zero.
TEST(NovaDoppler, CutToWholeHz) {
  struct Case {
    double mhz;
    double expected;
  } cases[] = {
      {145.8992699949, 145.899269},  // cut, not rounded
      {129.003, 129.003},            // 129002999.99999999 Hz in binary: no hertz lost
      {435.795, 435.795},
      {-1.0000005, -1.000001},  // towards minus infinity
  };
  // EXPECT_DOUBLE_EQ allows only a few units in the last binary place, far less than one hertz at
  // these sizes, so a result one hertz off fails.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(tracking::CutToWholeHz(c.mhz), c.expected) << c.mhz;
}

}  // namespace
}  // namespace vexo::testing
