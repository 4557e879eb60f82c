// Gpredict's transponder files: the parser over any text, and the match over what it kept.
// Whatever the file, every kept transponder has a name and a usable range in at least one
// direction, its modes are station mode names, and a match names one satellite whose ranges
// lie within the Doppler margin of the pushed frequencies, or several satellites.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text_helpers.h"
#include "fuzz_support.h"
#include "tracking/gpredict_files.h"
#include "tracking/transponders.h"

using namespace vexo;

namespace {

void checkRange(const std::optional<tracking::FrequencyRange>& r) {
  if (!r) return;
  FUZZ_CHECK(r->lowHz > 0 && r->lowHz <= r->highHz);
  FUZZ_CHECK(core::PlausibleFrequencyHz(static_cast<double>(r->highHz)));
}

void checkMode(const std::string& mode) {
  static constexpr std::string_view kModes[] = {"",   "USB", "LSB",  "CW",  "CW-N",
                                                "AM", "FM",  "FM-N", "FM-W"};
  FUZZ_CHECK(std::find(std::begin(kModes), std::end(kModes), mode) != std::end(kModes));
}

void checkFit(const std::optional<tracking::FrequencyRange>& r, long long hz) {
  if (hz <= 0) return;
  FUZZ_CHECK(r.has_value());
  FUZZ_CHECK(r->distance(hz) <= tracking::DopplerMarginHz(hz));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  // Pushed frequencies up to about 4.3 GHz, 0 being "not pushed".
  const long long down = static_cast<long long>(in.u64() % 4300000000ULL);
  const long long up = static_cast<long long>(in.u64() % 4300000000ULL);
  const std::string text = in.rest();

  std::vector<tracking::Transponder> entries = tracking::ParseGpredictTrsp(text, "SAT");
  for (const tracking::Transponder& t : entries) {
    FUZZ_CHECK(!t.name.empty());
    FUZZ_CHECK(t.satellite == "SAT");
    FUZZ_CHECK(t.downlink || t.uplink);
    checkRange(t.downlink);
    checkRange(t.uplink);
    checkMode(t.downlinkMode);
    checkMode(t.uplinkMode);
  }
  (void)tracking::GpredictSatelliteName(text);
  tracking::StationModes modes = tracking::GpredictModes(text, size % 2 == 0);
  checkMode(modes.uplink);
  checkMode(modes.downlink);

  // A second satellite from the same text, so ambiguity is reachable.
  for (tracking::Transponder t : tracking::ParseGpredictTrsp(text, "OTHER")) {
    if (t.name.size() % 2 == 0) entries.push_back(std::move(t));
  }
  tracking::TransponderMatch m = tracking::MatchTransponder(entries, down, up);
  switch (m.kind) {
    case tracking::TransponderMatch::Kind::None:
      FUZZ_CHECK(!m.entry && m.satellites.empty());
      break;
    case tracking::TransponderMatch::Kind::One:
      FUZZ_CHECK(m.entry && m.satellites.empty());
      checkFit(m.entry->downlink, down);
      checkFit(m.entry->uplink, up);
      break;
    case tracking::TransponderMatch::Kind::Ambiguous:
      FUZZ_CHECK(!m.entry && m.satellites.size() == 2);
      break;
  }
  return 0;
}
