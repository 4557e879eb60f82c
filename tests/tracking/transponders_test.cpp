// Which satellite pushed frequencies belong to: the match over the station's table and
// Gpredict's transponder files, the table's entries, and Gpredict's files read and parsed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sim/memory_files.h"
#include "support/station_fixture.h"
#include "tracking/gpredict_files.h"
#include "tracking/transponders.h"

namespace vexo::testing {
namespace {

using tracking::FrequencyRange;
using tracking::MatchTransponder;
using tracking::Transponder;
using Kind = tracking::TransponderMatch::Kind;
using Source = Transponder::Source;
using ::testing::ElementsAre;

// Builds one table row for the match tests. Modes and the inverting flag stay at their defaults,
// as these tests compare only kind, source and names. A nullopt range means the transponder
// doesn't work in that direction.
Transponder entry(Source source, std::string satellite, std::string name,
                  std::optional<FrequencyRange> down, std::optional<FrequencyRange> up) {
  Transponder t;
  t.source = source;
  t.satellite = std::move(satellite);
  t.name = std::move(name);
  t.downlink = down;
  t.uplink = up;
  return t;
}
// A single channel is a range whose two ends are equal, the shape RangeFromEnds also gives when
// just one end is known, so channels and passbands go through the same match.
FrequencyRange at(long long hz) {
  return {hz, hz};
}

// Gpredict's entries of a few satellites, with the neighbours that make matching hard: a
// beacon just above a linear transponder, two satellites 5 kHz apart on one band, and an
// uplink channel of one satellite inside another's uplink passband.
std::vector<Transponder> gpredictEntries() {
  // The beacon's satellite is spelled " ao-7 " on purpose: blanks and case must not make it a
  // second satellite, or a push between it and Mode B would come out ambiguous. It lies 2.5 kHz
  // above Mode B's downlink, less than the margin there. SO-50's uplink, 145850000, is exactly the
  // lower end of Mode A's uplink, so that end has to count as inside.
  return {
      entry(Source::Gpredict, "AO-7", "Mode B", FrequencyRange{145925000, 145975000},
            FrequencyRange{432125000, 432175000}),
      entry(Source::Gpredict, "AO-7", "Mode A", FrequencyRange{29400000, 29500000},
            FrequencyRange{145850000, 145950000}),
      entry(Source::Gpredict, " ao-7 ", "Beacon", at(145977500), std::nullopt),
      entry(Source::Gpredict, "SO-50", "FM", at(436795000), at(145850000)),
      entry(Source::Gpredict, "CUBE-A", "Telemetry", at(435100000), std::nullopt),
      entry(Source::Gpredict, "CUBE-B", "Telemetry", at(435105000), std::nullopt),
      entry(Source::Gpredict, "EDGE", "Beacon", at(435000000), std::nullopt),
  };
}

// One push and the answer it must get. Frequencies are in Hz; nullopt means that direction was not
// pushed, and the cases want 0 treated the same way. For Kind::None the expected list stays empty.
struct MatchCase {
  const char* what;
  std::optional<long long> down, up;
  Kind kind;
  std::vector<std::string> expected;  // One: satellite, transponder; Ambiguous: satellites
};

// The FM cases work out like this: for 436805000 the margin is 10920 + 1000 = 11920 Hz, so a shift
// of 10000 fits, while 436808000 is 13000 off and fails. The uplink margin near 145.85 MHz is just
// about 4646 Hz, so 145846000, 4000 off, still fits. When both directions are pushed, both must
// fit the same entry.
class MatchTest : public ::testing::TestWithParam<MatchCase> {};

// Nearness decides only between entries of one satellite: 145975500 is 500 Hz from Mode B and 2000
// Hz from the beacon, so Mode B wins. At 435102000, CUBE-A is 2000 Hz away and CUBE-B 3000 Hz, yet
// the answer has to be ambiguous and not the nearer one.
TEST_P(MatchTest, FindsTheSatellite) {
  const MatchCase& c = GetParam();
  std::vector<Transponder> entries = gpredictEntries();
  tracking::TransponderMatch m = MatchTransponder(entries, c.down, c.up);
  // Stops here on a wrong kind, since the kind decides which fields of the result are filled and
  // how the expected list is read.
  ASSERT_EQ(m.kind, c.kind) << c.what;
  if (c.kind == Kind::One) {
    ASSERT_TRUE(m.entry) << c.what;
    EXPECT_EQ(std::vector<std::string>({m.entry->satellite, m.entry->name}), c.expected) << c.what;
  } else {
    // Without a single match there must be no entry, so a caller can't pick up one of several
    // candidates by mistake. The satellites list is then compared in full, order included, and
    // must be empty for Kind::None.
    EXPECT_FALSE(m.entry) << c.what;
    EXPECT_EQ(m.satellites, c.expected) << c.what;
  }
}

// The margin at 435 MHz: 25 ppm plus 1 kHz, 11 876 Hz for a pushed 435.011876, 11 875 Hz for
// 434.988125.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchTest,
    ::testing::Values(
        MatchCase{"FM channel, both directions on nominal",
                  436795000,
                  145850000,
                  Kind::One,
                  {"SO-50", "FM"}},
        MatchCase{"FM channel with the downlink 10 kHz Doppler-shifted",
                  436805000,
                  145846000,
                  Kind::One,
                  {"SO-50", "FM"}},
        MatchCase{"downlink beyond the Doppler margin", 436808000, 145850000, Kind::None, {}},
        MatchCase{"uplink wrong while the downlink fits", 436795000, 146000000, Kind::None, {}},
        MatchCase{"both pushed, the beacon has no uplink", 145977500, 145900000, Kind::None, {}},
        MatchCase{"margin edge, inside", 435011876, std::nullopt, Kind::One, {"EDGE", "Beacon"}},
        MatchCase{"margin edge, one Hz beyond", 435011877, std::nullopt, Kind::None, {}},
        MatchCase{
            "margin below the channel", 434988125, std::nullopt, Kind::One, {"EDGE", "Beacon"}},
        MatchCase{"inverting linear, inside both passbands",
                  145950000,
                  432150000,
                  Kind::One,
                  {"AO-7", "Mode B"}},
        MatchCase{"near the passband's top: the passband is nearer than the beacon",
                  145975500,
                  std::nullopt,
                  Kind::One,
                  {"AO-7", "Mode B"}},
        MatchCase{"near the beacon: the beacon",
                  145977400,
                  std::nullopt,
                  Kind::One,
                  {" ao-7 ", "Beacon"}},
        MatchCase{"uplink only, inside two satellites' uplinks",
                  std::nullopt,
                  145850000,
                  Kind::Ambiguous,
                  {"AO-7", "SO-50"}},
        MatchCase{"two satellites 5 kHz apart",
                  435102000,
                  std::nullopt,
                  Kind::Ambiguous,
                  {"CUBE-A", "CUBE-B"}},
        MatchCase{"nothing pushed", std::nullopt, std::nullopt, Kind::None, {}},
        MatchCase{"0 is no frequency", 0, 0, Kind::None, {}},
        MatchCase{
            "a downlink of 0 leaves the uplink alone", 0, 432150000, Kind::One, {"AO-7", "Mode B"}},
        MatchCase{"no transponder there", 1296000000, 2400000000, Kind::None, {}}));

// The station's rows are appended after Gpredict's, so it is their source and not their place in
// the list that gives them precedence. The first push fits both the table's AO-07 and Gpredict's
// Mode B.
TEST(MatchTransponderTable, TheStationsTableComesBeforeGpredict) {
  std::vector<Transponder> entries = gpredictEntries();
  entries.push_back(entry(Source::StationTable, "AO-07", "", at(145950000), at(432150000)));
  entries.push_back(entry(Source::StationTable, "FO-29", "", at(435850000), std::nullopt));
  entries.push_back(entry(Source::StationTable, "XW-2", "", at(435855000), std::nullopt));

  // The table's name, although Gpredict names the same satellite otherwise.
  tracking::TransponderMatch m = MatchTransponder(entries, 145950000, 432150000);
  ASSERT_EQ(m.kind, Kind::One);
  EXPECT_EQ(m.entry->satellite, "AO-07");
  EXPECT_EQ(m.entry->source, Source::StationTable);
  // Nothing in the table: Gpredict's entries.
  m = MatchTransponder(entries, 29450000, std::nullopt);
  ASSERT_EQ(m.kind, Kind::One);
  EXPECT_EQ(m.entry->name, "Mode A");
  // Ambiguous in the table stays ambiguous.
  m = MatchTransponder(entries, 435852000, std::nullopt);
  // 435852000 is 2000 Hz from FO-29 and 3000 Hz from XW-2. No Gpredict entry lies near, so falling
  // through to Gpredict's entries would show up here as Kind::None.
  EXPECT_EQ(m.kind, Kind::Ambiguous);
  EXPECT_THAT(m.satellites, ElementsAre("FO-29", "XW-2"));
}

// RangeFromEnds treats an end of zero or below as absent and uses the other end for both, and it
// puts the lower end first. With no usable end there is no range at all, instead of one at 0 Hz.
TEST(FrequencyRangeEnds, EitherOrderAndMissingEnds) {
  struct Case {
    long long a, b;
    std::optional<std::pair<long long, long long>> range;
  } cases[] = {
      {145925000, 145975000, {{145925000, 145975000}}},
      {145975000, 145925000, {{145925000, 145975000}}},  // written high to low
      {145900000, 0, {{145900000, 145900000}}},          // single frequency
      {0, 145900000, {{145900000, 145900000}}},
      {-5, 145900000, {{145900000, 145900000}}},
      {0, 0, std::nullopt},
      {200000000000LL, 0, std::nullopt},  // beyond any radio
  };
  for (const Case& c : cases) {
    std::optional<FrequencyRange> r = tracking::RangeFromEnds(c.a, c.b);
    // Has to be an ASSERT: once both sides agree on having a value, a filled r proves that c.range
    // may be dereferenced below.
    ASSERT_EQ(r.has_value(), c.range.has_value()) << c.a << " " << c.b;
    if (r) {
      EXPECT_EQ(std::make_pair(r->lowHz, r->highHz), *c.range) << c.a << " " << c.b;
    }
  }
}

// ---- The station's satellite table ----

class StationTableTest : public StationFixture {
 protected:
  // Writes one row into settings section "Sat" plus its number, as text. Frequencies are in MHz,
  // and an empty string stands for a direction not used. A rev of "1" is what must come back as an
  // inverting transponder.
  void addEntry(int n, const std::string& name, const std::string& down, const std::string& up,
                const std::string& enabled, const std::string& rev = "0") {
    std::string s = "Sat" + std::to_string(n);
    put(s, "SatName", name);
    put(s, "SatDownlinkFreq", down);
    put(s, "SatUplinkFreq", up);
    put(s, "SatDownlinkMOde", "USB");  // the key as the table window saves it
    put(s, "SatUplinkMode", "LSB");
    put(s, "SatSatEnabled", enabled);
    put(s, "SatRevTrack", rev);
  }
};

// Of six rows just 1 and 4 survive. One readable direction is enough to keep a row, as with ISS,
// whose missing uplink stays nullopt. The text "145.95" in MHz becomes 145950000 Hz at both ends
// of the range.
TEST_F(StationTableTest, EnabledNamedEntriesWithAFrequency) {
  addEntry(1, "AO-7", "145.95", "432.15", "1", "1");
  addEntry(2, "FO-29", "435.85", "145.95", "0");  // not enabled
  addEntry(3, "  ", "437.8", "145.99", "1");      // no name
  addEntry(4, "ISS", "437.8", "", "1");           // downlink only
  addEntry(5, "EMPTY", "", "abc", "1");           // no frequency
  addEntry(6, "FAR", "200000", "", "1");          // 200 GHz: no radio takes it
  std::vector<Transponder> entries = tracking::StationTransponders(station());
  ASSERT_EQ(entries.size(), 2u);

  const Transponder& ao7 = entries[0];
  EXPECT_EQ(ao7.source, Source::StationTable);
  EXPECT_EQ(ao7.satellite, "AO-7");
  ASSERT_TRUE(ao7.downlink && ao7.uplink);
  EXPECT_EQ(ao7.downlink->lowHz, 145950000);
  EXPECT_EQ(ao7.downlink->highHz, 145950000);
  EXPECT_EQ(ao7.uplink->lowHz, 432150000);
  EXPECT_EQ(ao7.downlinkMode, "USB");
  EXPECT_EQ(ao7.uplinkMode, "LSB");
  EXPECT_TRUE(ao7.inverting);

  EXPECT_EQ(entries[1].satellite, "ISS");
  EXPECT_FALSE(entries[1].uplink);
  EXPECT_FALSE(entries[1].inverting);

  // A Doppler-shifted push finds the nominal entry.
  tracking::TransponderMatch m = MatchTransponder(entries, 437808000, std::nullopt);
  // 437808000 is 8000 Hz above the stored 437.8 MHz; the margin there is about 11945 Hz.
  ASSERT_EQ(m.kind, Kind::One);
  EXPECT_EQ(m.entry->satellite, "ISS");
}

// The separator comes from the text in the link window's field at the moment of the call, not from
// a saved setting: nothing is stored here, and the field is changed before StationTransponders
// runs.
TEST_F(StationTableTest, FrequenciesReadWithTheLiveDecimalSeparator) {
  addEntry(1, "SO-50", "436,795", "145,85", "1");
  station::Station& st = station();
  st.frmDdelink.Decimal.setText(",");
  std::vector<Transponder> entries = tracking::StationTransponders(st);
  ASSERT_EQ(entries.size(), 1u);
  ASSERT_TRUE(entries[0].downlink && entries[0].uplink);
  EXPECT_EQ(entries[0].downlink->lowHz, 436795000);
  EXPECT_EQ(entries[0].uplink->lowHz, 145850000);
}

// The catalog mixes a live source with a cached one, so both are changed between calls to tell
// them apart. With no satdata file present, Gpredict's satellites carry the number from their file
// name.
TEST_F(StationTableTest, CatalogHasTheTableThenGpredictsFilesReadOnce) {
  addEntry(1, "AO-07", "145.95", "432.15", "1", "1");
  const std::string trsp = "/home/sim/.config/Gpredict/trsp/";
  sim_.files.put(trsp + "7530.trsp", "[Mode A]\nUP_LOW=145850000\nDOWN_LOW=29400000\n");
  tracking::TransponderCatalog catalog;
  auto names = [&] {
    std::vector<std::string> n;
    for (const Transponder& t : catalog.entries(station())) n.push_back(t.satellite);
    return n;
  };
  // This first call is the one that reads Gpredict's folder; files put there afterwards stay
  // unseen until reload().
  EXPECT_THAT(names(), ElementsAre("AO-07", "7530"));

  // The table is read at every call, Gpredict's folder again only after reload().
  addEntry(2, "SO-50", "436.795", "145.85", "1");
  sim_.files.put(trsp + "27607.trsp", "[FM]\nUP_LOW=145850000\nDOWN_LOW=436795000\n");
  EXPECT_THAT(names(), ElementsAre("AO-07", "SO-50", "7530"));
  catalog.reload();
  // File names sort as text, not as numbers, so 27607 comes before 7530.
  EXPECT_THAT(names(), ElementsAre("AO-07", "SO-50", "27607", "7530"));
}

// ---- Gpredict's files ----

TEST(GpredictModesTable, ModeTextsToTheStationsModes) {
  // In a pair such as "FM/CW" the uplink comes first, and the sidebands are taken as written, even
  // when inverting: "USB/USB" stays USB both ways. A single sideband names the downlink, and
  // inverting flips the uplink, so "USB" gives LSB up. Plain SSB means USB down. A mode with no
  // station equivalent gives empty texts, not a guess.
  struct Case {
    const char* mode;
    bool inverting;
    const char* up;
    const char* down;
  } cases[] = {
      {"LSB/USB", true, "LSB", "USB"},
      {"USB", true, "LSB", "USB"},
      {"USB", false, "USB", "USB"},
      {"LSB", true, "USB", "LSB"},
      {"SSB", true, "LSB", "USB"},
      {"SSB/SSB", true, "LSB", "USB"},
      {"USB/USB", true, "USB", "USB"},
      {" fm ", false, "FM", "FM"},
      {"CW", true, "CW", "CW"},
      {"FMN", false, "FM-N", "FM-N"},
      {"FM/CW", false, "FM", "CW"},
      {"FSK AX.25 G3RUH", false, "FM", "FM"},
      {"AFSK", false, "FM", "FM"},
      {"BPSK", false, "USB", "USB"},
      {"LoRa", false, "", ""},
      {"", false, "", ""},
      {"/", false, "", ""},
  };
  for (const Case& c : cases) {
    tracking::StationModes m = tracking::GpredictModes(c.mode, c.inverting);
    EXPECT_EQ(m.uplink, c.up) << c.mode << " " << c.inverting;
    EXPECT_EQ(m.downlink, c.down) << c.mode << " " << c.inverting;
  }
}

// The parser takes the satellite's name from its caller, as the text itself holds only
// transponders. Each bracketed header starts a new entry, and entries keep the order of the text.
TEST(GpredictTrspParse, TransponderGroups) {
  // As Gpredict writes them: an inverting linear transponder listed high to low, an FM
  // channel, a beacon; CR LF line ends and a comment.
  const char* text =
      "# AO-7\r\n"
      "[Mode B (V/U) Linear]\r\n"
      "UP_LOW=432125000\r\nUP_HIGH=432175000\r\n"
      "DOWN_LOW=145975000\r\nDOWN_HIGH=145925000\r\n"
      "MODE=LSB/USB\r\nINVERT=true\r\nBAUD=0\r\n"
      "\r\n"
      "[FM repeater]\r\nUP_LOW=145850000\r\nDOWN_LOW=436795000\r\nMODE=FM\r\n"
      "[Beacon]\r\nDOWN_LOW=145977500\r\nMODE=CW\r\nINVERT=false\r\n";
  std::vector<Transponder> t = tracking::ParseGpredictTrsp(text, "AO-7");
  ASSERT_EQ(t.size(), 3u);

  EXPECT_EQ(t[0].source, Source::Gpredict);
  EXPECT_EQ(t[0].satellite, "AO-7");
  EXPECT_EQ(t[0].name, "Mode B (V/U) Linear");
  ASSERT_TRUE(t[0].downlink && t[0].uplink);
  // DOWN_LOW was the larger number in the text, so the ends must have been swapped; the inverting
  // flag comes from INVERT and not from that order.
  EXPECT_EQ(std::make_pair(t[0].downlink->lowHz, t[0].downlink->highHz),
            std::make_pair(145925000LL, 145975000LL));
  EXPECT_EQ(std::make_pair(t[0].uplink->lowHz, t[0].uplink->highHz),
            std::make_pair(432125000LL, 432175000LL));
  EXPECT_TRUE(t[0].inverting);
  EXPECT_EQ(t[0].uplinkMode, "LSB");
  EXPECT_EQ(t[0].downlinkMode, "USB");

  ASSERT_TRUE(t[1].downlink && t[1].uplink);
  EXPECT_EQ(t[1].downlink->highHz, 436795000);  // no DOWN_HIGH: one frequency
  EXPECT_EQ(t[1].uplink->lowHz, 145850000);
  EXPECT_EQ(t[1].uplinkMode, "FM");
  // A group without an INVERT key counts as not inverting.
  EXPECT_FALSE(t[1].inverting);

  EXPECT_FALSE(t[2].uplink);
  EXPECT_EQ(t[2].uplinkMode, "");  // no uplink, no uplink mode
  EXPECT_EQ(t[2].downlinkMode, "CW");
}

// Bad input costs only the group it stands in, and a group left with neither frequency is dropped.
// A value must be digits throughout: "145.9" is refused whole instead of being read as 145, and a
// number too long for the type must not wrap into a plausible frequency.
TEST(GpredictTrspParse, MalformedTextsKeepWhatCanBeRead) {
  struct Case {
    const char* what;
    // A std::string and not a char pointer, so that the binary case can carry zero bytes.
    std::string text;
    std::vector<std::string> names;  // the groups kept
  } cases[] = {
      {"empty", "", {}},
      {"a header left open drops its keys instead of giving them to the group before",
       "[A]\nDOWN_LOW=145900000\n[B\nUP_LOW=435000000\n[C]\nDOWN_LOW=435100000\n",
       {"A", "C"}},
      {"no name", "[]\nDOWN_LOW=145900000\n[ ]\nDOWN_LOW=145900000\n", {}},
      {"no frequency at all", "[A]\nMODE=FM\n", {}},
      {"not digits", "[A]\nDOWN_LOW=145.9\n[B]\nDOWN_LOW=abc\n[C]\nDOWN_LOW=-145900000\n", {}},
      {"overflowing digits", "[A]\nDOWN_LOW=99999999999999999999999\n", {}},
      {"beyond any radio", "[A]\nDOWN_LOW=200000000000\n", {}},
      {"keys before the first group", "DOWN_LOW=145900000\n[A]\nUP_LOW=145900000\n", {"A"}},
      {"stray lines, blanks and case",
       "\xEF\xBB\xBF[A]\ngarbage\n  down_low = 145900000 \n",
       {"A"}},
      {"binary", std::string("\0[\xff]\n=\n[\0]\nDOWN_LOW=\0\n[", 20), {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    for (const Transponder& t : tracking::ParseGpredictTrsp(c.text, "SAT")) names.push_back(t.name);
    EXPECT_EQ(names, c.names) << c.what;
  }
  // The group whose header was left open did not take A's place.
  std::vector<Transponder> t =
      tracking::ParseGpredictTrsp("[A]\nDOWN_LOW=145900000\n[B\nUP_LOW=435000000\n", "SAT");
  ASSERT_EQ(t.size(), 1u);
  // The 435000000 after the open header "[B" belongs to no group; given to A it would have made a
  // false uplink.
  EXPECT_FALSE(t[0].uplink);
}

// An empty NICKNAME counts as missing, so NAME is used. With neither, the result is empty, which
// lets the loader fall back to the number in the file name.
TEST(GpredictSatName, NicknameElseName) {
  EXPECT_EQ(tracking::GpredictSatelliteName(
                "[Satellite]\nVERSION=1.1\nNAME=ISS (ZARYA)\nNICKNAME=ISS\nTLE1=1 25544U\n"),
            "ISS");
  EXPECT_EQ(tracking::GpredictSatelliteName("[Satellite]\nNAME=AO-07\nNICKNAME=\n"), "AO-07");
  EXPECT_EQ(tracking::GpredictSatelliteName("[Satellite]\nTLE1=1 07530U\n"), "");
}

// Only files directly in trsp, named by a number and ending in .trsp, are loaded; the same number
// finds the name in satdata. The rejected files each hold a valid group, so a wrongly accepted one
// would show up in the list.
TEST(GpredictLoad, ReadsTheTrspFolderWithTheSatelliteNames) {
  sim::MemoryFiles files;
  const std::string dir = tracking::GpredictDirectory(files);
  EXPECT_EQ(dir, "/home/sim/.config/Gpredict");
  files.put(dir + "/trsp/7530.trsp", "[Mode B]\nUP_LOW=432125000\nDOWN_LOW=145975000\n");
  files.put(dir + "/satdata/7530.sat", "[Satellite]\nNAME=AO-07\nNICKNAME=AO-7\n");
  files.put(dir + "/trsp/27607.trsp", "[FM]\nUP_LOW=145850000\nDOWN_LOW=436795000\n");
  files.put(dir + "/trsp/43017.trsp", "[Beacon]\nDOWN_LOW=145880000\n");  // no .sat
  files.put(dir + "/satdata/43017.sat", "[Satellite]\nTLE1=1 43017U\n");  // no name
  files.put(dir + "/trsp/notes.txt", "[X]\nDOWN_LOW=145900000\n");
  files.put(dir + "/trsp/mine.trsp", "[X]\nDOWN_LOW=145900000\n");
  // The header lines come on top of kMaxTrspBytes, which puts the file just over the limit. Its
  // group stands at the very start, so the test also proves that an oversized file is skipped
  // whole and not cut short.
  files.put(dir + "/trsp/8888.trsp",
            "[Big]\nDOWN_LOW=145900000\n" + std::string(tracking::kMaxTrspBytes, '#'));
  files.put(dir + "/trsp/old/1234.trsp", "[X]\nDOWN_LOW=145900000\n");  // a sub-folder

  std::vector<Transponder> t = tracking::LoadGpredictTransponders(files, dir);
  std::vector<std::string> names;
  for (const Transponder& e : t) names.push_back(e.satellite + "/" + e.name);
  EXPECT_THAT(names, ElementsAre("27607/FM", "43017/Beacon", "AO-7/Mode B"));

  // A folder that doesn't exist and an empty path both give an empty list and no error. That
  // matters because GpredictDirectory returns "" when there is no configuration folder, and its
  // result is passed on to the loader.
  EXPECT_TRUE(tracking::LoadGpredictTransponders(files, "/elsewhere").empty());
  EXPECT_TRUE(tracking::LoadGpredictTransponders(files, "").empty());
  files.configDir.clear();
  EXPECT_EQ(tracking::GpredictDirectory(files), "");
}

}  // namespace
}  // namespace vexo::testing
