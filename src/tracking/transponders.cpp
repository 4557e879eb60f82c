#include "tracking/transponders.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "core/settings_store.h"
#include "core/text_helpers.h"
#include "tracking/gpredict_files.h"

namespace vexo::tracking {

namespace {

// The same satellite whatever the blanks around its name or the letter case.
std::string comparable(const std::string& name) {
  std::size_t first = name.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  std::string s = name.substr(first, name.find_last_not_of(" \t") - first + 1);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool pushed(const std::optional<long long>& hz) {
  return hz && *hz > 0;
}

// How far the pushed frequencies lie outside the transponder's ranges (0: inside both), or
// nullopt when a pushed direction is missing or beyond the Doppler margin.
std::optional<long long> fit(const Transponder& t, const std::optional<long long>& downHz,
                             const std::optional<long long>& upHz) {
  long long total = 0;
  for (auto [range, hz] : {std::pair{&t.downlink, &downHz}, std::pair{&t.uplink, &upHz}}) {
    if (!pushed(*hz)) continue;
    if (!*range) return std::nullopt;
    long long off = (*range)->distance(**hz);
    if (off > DopplerMarginHz(**hz)) return std::nullopt;
    total += off;
  }
  return total;
}

TransponderMatch matchAmong(std::span<const Transponder> entries, Transponder::Source source,
                            const std::optional<long long>& downHz,
                            const std::optional<long long>& upHz) {
  TransponderMatch m;
  std::vector<std::string> keys;  // comparable names of m.satellites
  const Transponder* nearest = nullptr;
  long long best = std::numeric_limits<long long>::max();
  for (const Transponder& t : entries) {
    if (t.source != source) continue;
    std::optional<long long> off = fit(t, downHz, upHz);
    if (!off) continue;
    std::string key = comparable(t.satellite);
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
      keys.push_back(key);
      m.satellites.push_back(t.satellite);
    }
    // Only the first satellite's transponders compete; a second satellite makes the whole
    // match ambiguous anyway.
    if (keys.size() == 1 && *off < best) {
      best = *off;
      nearest = &t;
    }
  }
  if (keys.size() == 1) {
    m.kind = TransponderMatch::Kind::One;
    m.entry = *nearest;
    m.satellites.clear();
  } else if (keys.size() > 1) {
    m.kind = TransponderMatch::Kind::Ambiguous;
  }
  return m;
}

// A settings frequency text in MHz as whole Hz; 0 for none or one a radio could not be sent.
long long tableHz(const core::Ground& ground, const std::string& mhzText) {
  double hz = ground.ParseNumber(mhzText) * 1e6;
  if (!(hz > 0) || !core::PlausibleFrequencyHz(hz)) return 0;
  return core::RoundHalfEven(hz);
}

}  // namespace

long long FrequencyRange::distance(long long hz) const {
  if (hz < lowHz) return lowHz - hz;
  if (hz > highHz) return hz - highHz;
  return 0;
}

std::optional<FrequencyRange> RangeFromEnds(long long a, long long b) {
  auto usable = [](long long hz) {
    return hz > 0 && core::PlausibleFrequencyHz(static_cast<double>(hz));
  };
  if (!usable(a)) a = 0;
  if (!usable(b)) b = 0;
  if (a == 0 && b == 0) return std::nullopt;
  if (a == 0) a = b;
  if (b == 0) b = a;
  return FrequencyRange{std::min(a, b), std::max(a, b)};
}

// The margin is the largest Doppler shift a satellite in low orbit gives: a range rate of up
// to about 7.5 km/s, 25 ppm of the frequency (3.6 kHz at 145 MHz, 10.9 kHz at 435 MHz,
// 32 kHz at 1.27 GHz). A tracking program pushes the Doppler-corrected frequency, which lies
// that far from the nominal one at most. The 1 kHz on top covers nominal frequencies written
// to the kHz and the tuning steps of the radios. Higher orbits shift less, so the margin
// never loses a satellite; it stays small enough that channels a few tens of kHz apart on the
// same band remain apart.
long long DopplerMarginHz(long long hz) {
  if (hz <= 0) return 1000;
  return static_cast<long long>(std::ceil(static_cast<double>(hz) * 25e-6)) + 1000;
}

TransponderMatch MatchTransponder(std::span<const Transponder> entries,
                                  std::optional<long long> downHz, std::optional<long long> upHz) {
  if (!pushed(downHz) && !pushed(upHz)) return {};
  TransponderMatch table = matchAmong(entries, Transponder::Source::StationTable, downHz, upHz);
  if (table.kind != TransponderMatch::Kind::None) return table;
  return matchAmong(entries, Transponder::Source::Gpredict, downHz, upHz);
}

std::vector<Transponder> StationTransponders(const core::Ground& ground) {
  std::vector<Transponder> entries;
  // The numbered list as the table lookup walks it.
  int count = std::max(1, ground.store.satelliteCount());
  for (int n = 1; n <= count; ++n) {
    std::string section = core::SettingsStore::sat(n);
    auto value = [&](const char* key) { return ground.store.read(section, key, ""); };
    if (ground.ParseNumber(ground.store.read(section, "SatSatEnabled", "0")) == 0) continue;
    Transponder t;
    t.source = Transponder::Source::StationTable;
    t.satellite = value("SatName");
    if (comparable(t.satellite).empty()) continue;
    long long down = tableHz(ground, value("SatDownlinkFreq"));
    long long up = tableHz(ground, value("SatUplinkFreq"));
    if (down > 0) t.downlink = FrequencyRange{down, down};
    if (up > 0) t.uplink = FrequencyRange{up, up};
    if (!t.downlink && !t.uplink) continue;
    t.downlinkMode = value("SatDownlinkMode");
    t.uplinkMode = value("SatUplinkMode");
    // As the table window shows the box.
    t.inverting = core::CheckBoxValue(value("SatRevTrack")).value_or(0) != 0;
    entries.push_back(std::move(t));
  }
  return entries;
}

std::vector<Transponder> TransponderCatalog::entries(const core::Ground& ground) {
  if (!gpredict_) {
    const platform::FileReader* files = ground.os.files;
    gpredict_ = files ? LoadGpredictTransponders(*files, GpredictDirectory(*files))
                      : std::vector<Transponder>();
  }
  std::vector<Transponder> all = StationTransponders(ground);
  all.insert(all.end(), gpredict_->begin(), gpredict_->end());
  return all;
}

}  // namespace vexo::tracking
