/*
 * Turns the transponder files of a Gpredict installation into the station's Transponder entries.
 * LoadGpredictTransponders walks the files and finds a satellite name for each, readGroups splits
 * a text into groups of keys, and ParseGpredictTrsp makes one entry from each usable group, with
 * GpredictModes translating the mode words. Input that cannot be read or understood is dropped
 * without an error, so one bad file or group does not cost the others. Nothing is kept between
 * calls.
 */
#include "tracking/gpredict_files.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace vexo::tracking {

namespace {

// Taking "\r" as a blank lets files with Windows line ends parse like the others.
std::string_view trim(std::string_view s) {
  const std::string_view blanks = " \t\r\v\f";
  std::size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// One group of an INI text: its name and its keys (names in capitals), the last of a key
// standing.
struct Group {
  // As written between the brackets, not in capitals; empty for keys that come before the first
  // group.
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;

  // Searches from the back, so the last of two equal keys wins. The key must be given in capitals,
  // and a missing key looks the same as an empty value. The view is valid only as long as the
  // group.
  std::string_view value(std::string_view key) const {
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
      if (it->first == key) return it->second;
    return {};
  }
};

// The groups of an INI text in order. A line that opens a group but does not close it starts
// a group that is dropped, so its keys never land in the group before it. Keys before the
// first group belong to a group without a name.
std::vector<Group> readGroups(std::string_view text) {
  // The nameless group is there from the start, so groups.back() below has something to refer to.
  std::vector<Group> groups(1);
  bool dropping = false;
  // Left in place, the mark would hide the "[" of a group on the first line.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[') {
      // "[Mode U" turns dropping on, and the next complete line such as "[Beacon]" turns it off.
      dropping = line.back() != ']' || line.size() < 2;
      if (!dropping)
        groups.push_back(Group{std::string(trim(line.substr(1, line.size() - 2))), {}});
      continue;
    }
    // Splits at the first "=", so a value may itself contain one.
    std::size_t eq = line.find('=');
    if (dropping || eq == std::string_view::npos) continue;
    groups.back().keys.emplace_back(upper(trim(line.substr(0, eq))),
                                    std::string(trim(line.substr(eq + 1))));
  }
  return groups;
}

// A whole number of Hz as Gpredict writes it; 0 for anything else.
long long wholeHz(std::string_view text) {
  // Fifteen digits fit easily in a long long, so the sum below cannot overflow. "145.9" and "-5"
  // both give 0.
  if (text.empty() || text.size() > 15) return 0;
  long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  return v;
}

bool flag(std::string_view text) {
  std::string u = upper(text);
  return u == "TRUE" || u == "1";
}

// A mode word on one direction; on the uplink of an inverting transponder a sideband named
// for the downlink turns.
std::string stationMode(std::string_view word, bool uplink, bool inverting) {
  // Just the first word counts: "FM 9600" is read as "FM".
  std::string w = upper(word);
  std::size_t blank = w.find_first_of(" \t");
  if (blank != std::string::npos) w.resize(blank);
  auto sideband = [&](bool usb) {
    if (uplink && inverting) usb = !usb;
    return std::string(usb ? "USB" : "LSB");
  };
  // "SSB" counts as USB, so on the uplink of an inverting transponder it becomes LSB.
  if (w == "USB" || w == "SSB") return sideband(true);
  if (w == "LSB") return sideband(false);
  if (w == "CW" || w == "AM" || w == "FM" || w == "FM-N" || w == "FM-W" || w == "CW-N") return w;
  if (w == "NFM" || w == "FMN") return "FM-N";
  if (w == "WFM") return "FM-W";
  static constexpr std::string_view kFm[] = {"AFSK", "FFSK", "FSK",  "GFSK", "GMSK",
                                             "MSK",  "APRS", "SSTV", "DUV"};
  static constexpr std::string_view kUsb[] = {"BPSK",  "PSK",   "QPSK",   "DQPSK",
                                              "OQPSK", "PSK31", "QPSK31", "WSJT"};
  // Data modes do not go through sideband, so "BPSK" stays USB even on an inverting uplink. A word
  // in neither list gives an empty mode.
  if (std::find(std::begin(kFm), std::end(kFm), w) != std::end(kFm)) return "FM";
  if (std::find(std::begin(kUsb), std::end(kUsb), w) != std::end(kUsb)) return "USB";
  return {};
}

}  // namespace

// For an inverting transponder "USB" gives uplink LSB and downlink USB, "SSB/USB" gives the same,
// and "LSB/USB" stays as written.
StationModes GpredictModes(std::string_view mode, bool inverting) {
  mode = trim(mode);
  std::size_t slash = mode.find('/');
  if (slash != std::string_view::npos) {
    // Both named: a sideband stands as written, only "SSB" follows the inversion.
    std::string_view up = trim(mode.substr(0, slash));
    std::string_view down = trim(mode.substr(slash + 1));
    bool ssbUp = upper(up) == "SSB";
    return {stationMode(up, true, inverting && ssbUp), stationMode(down, false, false)};
  }
  return {stationMode(mode, true, inverting), stationMode(mode, false, inverting)};
}

std::vector<Transponder> ParseGpredictTrsp(std::string_view text, const std::string& satellite) {
  std::vector<Transponder> entries;
  std::vector<Group> groups = readGroups(text);
  // Starts at 1 to pass over the nameless group.
  for (std::size_t i = 1; i < groups.size(); ++i) {
    const Group& g = groups[i];
    if (g.name.empty()) continue;
    Transponder t;
    t.source = Transponder::Source::Gpredict;
    t.satellite = satellite;
    t.name = g.name;
    t.downlink = RangeFromEnds(wholeHz(g.value("DOWN_LOW")), wholeHz(g.value("DOWN_HIGH")));
    t.uplink = RangeFromEnds(wholeHz(g.value("UP_LOW")), wholeHz(g.value("UP_HIGH")));
    // A group with no usable frequency in either direction makes no entry; one direction is
    // enough.
    if (!t.downlink && !t.uplink) continue;
    t.inverting = flag(g.value("INVERT"));
    StationModes modes = GpredictModes(g.value("MODE"), t.inverting);
    if (t.downlink) t.downlinkMode = modes.downlink;
    if (t.uplink) t.uplinkMode = modes.uplink;
    entries.push_back(std::move(t));
  }
  return entries;
}

// The first nickname found in any group wins, even over a NAME in an earlier group; the first NAME
// is the fallback, and the result is empty when there is neither.
std::string GpredictSatelliteName(std::string_view satText) {
  std::string name;
  for (const Group& g : readGroups(satText)) {
    if (std::string_view nick = g.value("NICKNAME"); !nick.empty()) return std::string(nick);
    if (name.empty()) name = std::string(g.value("NAME"));
  }
  return name;
}

std::string GpredictDirectory(const platform::FileReader& files) {
  std::string config = files.configDirectory();
  // Without this test an unknown directory would become "/Gpredict" at the root; the empty result
  // makes the loader return nothing.
  return config.empty() ? std::string() : config + "/Gpredict";
}

std::vector<Transponder> LoadGpredictTransponders(const platform::FileReader& files,
                                                  const std::string& gpredictDir) {
  std::vector<Transponder> entries;
  if (gpredictDir.empty()) return entries;
  const std::string suffix = ".trsp";
  for (const std::string& file : files.listFiles(gpredictDir + "/trsp", kMaxGpredictFiles)) {
    // The "<=" also rules out a file called just ".trsp", so the number below is not empty.
    if (file.size() <= suffix.size() ||
        file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    std::string catnum = file.substr(0, file.size() - suffix.size());
    // Names other than one to nine digits are passed over, since the number is also used to find
    // the satellite's own file.
    if (catnum.size() > 9 ||
        !std::all_of(catnum.begin(), catnum.end(), [](unsigned char c) { return std::isdigit(c); }))
      continue;
    std::optional<std::string> text = files.readFile(gpredictDir + "/trsp/" + file, kMaxTrspBytes);
    if (!text) continue;
    std::string satellite;
    if (std::optional<std::string> sat =
            files.readFile(gpredictDir + "/satdata/" + catnum + ".sat", kMaxSatBytes))
      satellite = GpredictSatelliteName(*sat);
    // For "12345.trsp" the name comes from satdata/12345.sat; if that cannot be read or names
    // nothing, the satellite is called "12345".
    if (satellite.empty()) satellite = catnum;
    for (Transponder& t : ParseGpredictTrsp(*text, satellite)) entries.push_back(std::move(t));
  }
  return entries;
}

}  // namespace vexo::tracking
