#include "tracking/tracking_formats.h"

#include <array>
#include <cmath>
#include <optional>

#include "core/text_helpers.h"
#include "tracking/tracking_context.h"
#include "tracking/tracking_link.h"

namespace vexo::tracking {

namespace {

using R = ParseRules;

constexpr std::array<TrackingFormatInfo, 11> kFormats{{
    {"None", "", "", "", "", false, true, R::None},
    {"Orbitron", "Orbitron", "Tracking", "TrackingData", "1", true, true, R::Tagged},
    {"Vexo", "GSC", "Tracking", "Tracking", "3", true, true, R::Tagged},
    {"Station", "Station", "Tracking", "General", "3", true, true, R::Station},
    {"Winorbit", "WinOrbit", "TrackingInfo", "SatelliteName", "3", true, true, R::Winorbit},
    {"Nova", "NFW32", "NFW_DATA", "NFW_SERVER", "3", true, true, R::Nova},
    {"SatPC32", "SatPC32", "SatPcDdeConv", "SatPcDdeItem", "3", true, true, R::Tagged},
    {"Satscape", "Satscape", "Tracking", "Tracking", "3", true, true, R::Tagged},
    {"WXtrack", "WXtrack", "Tracking", "Tracking", "3", true, true, R::Tagged},
    // Gpredict and other Hamlib NET clients drive the station through the rig and rotator
    // ports of the server layer; there is no link to poll.
    {"Hamlib NET", "", "", "", "", false, true, R::None},
    // Accepted as a stored format only: the link opens, nothing is parsed.
    {"ARS", "", "", "", "", false, false, R::None},
}};

constexpr std::array<std::string_view, 10> kListed{"None",     "Orbitron",  "Vexo",    "Station",
                                                   "Winorbit", "Nova",      "SatPC32", "Satscape",
                                                   "WXtrack",  "Hamlib NET"};

// Where a word starts: at the start of the text or after a blank (or a control character).
bool startsWord(const std::string& text, std::size_t pos) {
  return pos == 0 || text[pos - 1] == ' ' ||
         core::IsControl(static_cast<std::uint8_t>(text[pos - 1]));
}

// The first word after the first occurrence of `tag`, skipping `skip` characters from the
// tag's start; nullopt when the tag is absent. With `wordStart`, only an occurrence that
// starts a word counts, so the letters of a tag inside a value (ELFIN-A, UPSat) are not one.
std::optional<std::string> wordAfter(const std::string& text, std::string_view tag,
                                     std::size_t skip, bool wordStart = false) {
  std::size_t pos = text.find(tag);
  while (wordStart && pos != std::string::npos && !startsWord(text, pos))
    pos = text.find(tag, pos + 1);
  if (pos == std::string::npos) return std::nullopt;
  std::size_t from = pos + skip;
  if (from >= text.size()) return std::string();
  return core::FirstWord(std::string_view(text).substr(from));
}

// The satellite with its colour (set first: a new satellite makes the station act at once).
void showSatellite(TrackingContext& st, const std::string& name, core::Colour colour) {
  st.state.setSatelliteColour(colour);
  st.state.setSatellite(name);
}

// A direction's tracking frequency (MHz) from the tracking program, unless no radio could take
// it: that one is refused with an event line and the direction keeps its frequency. 0 is none.
void setFrequency(TrackingContext& st, bool downlink, double mhz, const std::string& tag) {
  if (!core::PlausibleFrequencyHz(mhz * 1e6)) {
    st.log.event("Frequency out of range from the tracking program, ignored: " + tag + " " +
                 core::NumberText(mhz) + " MHz, ");
    return;
  }
  st.state.setTracking(downlink, core::FrequencyFromMHz(mhz));
}

// An angle as the tracking program writes it; an empty word is none.
core::Angle angleOf(TrackingContext& st, const std::string& word) {
  if (word.empty()) return std::nullopt;
  return core::Degrees{st.ParseNumber(word)};
}

}  // namespace

std::span<const std::string_view> ListedFormats() {
  return kListed;
}

const TrackingFormatInfo* FindTrackingFormat(std::string_view name) {
  for (const auto& f : kFormats)
    if (f.name == name) return &f;
  return nullptr;
}

bool IsLinkFormat(std::string_view name) {
  return name != "None" && name != "Hamlib NET" && FindTrackingFormat(name);
}

void ParseTrackingText(TrackingContext& st, const std::string& text) {
  const TrackingFormatInfo* f = FindTrackingFormat(st.settings.format);
  switch (f ? f->rules : R::None) {
    case R::Tagged:
      ParseTagged(st, text);
      break;
    case R::Station:
      ParseStation(st, text);
      break;
    case R::Winorbit:
      ParseWinorbit(st);
      break;
    case R::Nova:
      ParseNova(st, text);
      break;
    case R::None:
      break;
  }
}

void ParseTagged(TrackingContext& st, const std::string& text) {
  auto tag = [&text](std::string_view name) { return wordAfter(text, name, 2, true); };
  if (auto v = tag("UP")) setFrequency(st, false, st.ParseNumber(*v) * 1e-6, "UP");
  if (auto v = tag("DN")) setFrequency(st, true, st.ParseNumber(*v) * 1e-6, "DN");
  if (auto v = tag("UM")) st.state.setMode(false, *v);
  if (auto v = tag("DM")) st.state.setMode(true, *v);
  if (auto v = tag("AZ"); v && st.state.rotorAuto()) st.state.setAzimuth(angleOf(st, *v), *v);
  if (auto v = tag("EL"); v && st.state.rotorAuto()) st.state.setElevation(angleOf(st, *v), *v);
  if (auto v = tag("SN")) showSatellite(st, *v, core::kBlue);
}

void ParseStation(TrackingContext& st, const std::string& text) {
  std::size_t bar = text.find('|');
  if (bar != std::string::npos && st.state.rotorAuto()) {
    st.state.setAzimuth(core::Degrees{st.LeadingNumberOf(text).value_or(0)});
    st.state.setElevation(
        core::Degrees{st.LeadingNumberOf(std::string_view(text).substr(bar + 1)).value_or(0)});
  }
  st.state.setSatellite("Station");
}

void ParseWinorbit(TrackingContext& st) {
  std::string v;
  // A failed request ends the poll here; the link item goes back to where a complete poll
  // leaves it.
  auto get = [&](const char* item) {
    if (RequestLinkItem(st, item, v) == platform::kDdeOk) return true;
    st.link.LinkItem = "SatelliteName";
    return false;
  };
  std::optional<double> nominalHz, ratio;
  if (!get("FreqMHz")) return;
  if (!v.empty()) nominalHz = st.ParseNumber(v) * 1e6;
  if (!get("DopplerHertz")) return;
  if (!v.empty() && nominalHz) {
    double r = (*nominalHz + st.ParseNumber(v)) / *nominalHz;
    if (std::isfinite(r) && r != 0) ratio = r;
  }
  if (!get("UplinkMHz")) return;
  if (!v.empty() && ratio) setFrequency(st, false, st.ParseNumber(v) / *ratio, "UplinkMHz");
  if (!get("DownlinkMHz")) return;
  if (!v.empty() && ratio) setFrequency(st, true, st.ParseNumber(v) * *ratio, "DownlinkMHz");
  if (!get("ModeInfo")) return;
  st.state.setMode(false, v);
  if (!get("ModeInfo")) return;
  st.state.setMode(true, v);
  if (!get("AzimuthDegrees")) return;
  if (!v.empty() && st.state.rotorAuto()) st.state.setAzimuth(angleOf(st, v));
  if (!get("ElevationDegrees")) return;
  if (!v.empty() && st.state.rotorAuto()) st.state.setElevation(angleOf(st, v));
  if (!get("SatelliteName")) return;
  showSatellite(st, v, core::kBlue);
}

void ParseNova(TrackingContext& st, const std::string& text) {
  std::string above;
  if (auto v = wordAfter(text, "AH:", 3)) {
    above = *v;
  } else {
    // Asks the program to start sending data.
    PokeLinkItem(st, "TUNE ON");
  }
  if (above.empty() || above[0] != 'Y') {
    showSatellite(st, "NO SATELLITE", core::kGrey);
    return;
  }
  if (auto v = wordAfter(text, "AZ:", 3); v && st.state.rotorAuto())
    st.state.setAzimuth(angleOf(st, *v), *v);
  // One character more than for "AZ:": the character right after the colon is skipped.
  if (auto v = wordAfter(text, "EL:", 4); v && st.state.rotorAuto())
    st.state.setElevation(angleOf(st, *v), *v);
  showSatellite(st, core::FirstWord(text), core::kBlue);
  if (st.ended()) return;
  // The satellite change has selected the matching table entry (or none).
  const core::SatelliteTableEntry& entry = st.settings.satelliteEntry;
  if (!entry.selected) return;
  auto rrWord = wordAfter(text, "RR:", 3);
  if (!rrWord) return;
  double rr = st.ParseNumber(*rrWord);
  setFrequency(st, true, NovaDownlinkMHz(entry.downlinkMHz, rr), "RR:");
  setFrequency(st, false, NovaUplinkMHz(entry.uplinkMHz, rr), "RR:");
}

double CutToWholeHz(double mhz) {
  double hz = mhz * 1e6;
  double nearest = std::nearbyint(hz);
  double whole = std::fabs(hz - nearest) < 1e-4 ? nearest : std::floor(hz);
  return whole * 1e-6;
}

double NovaDownlinkMHz(double d, double rr) {
  return CutToWholeHz(d + (rr * -d) / kSpeedOfLightKmS);
}

double NovaUplinkMHz(double u, double rr) {
  return CutToWholeHz(u - (rr * -u) / kSpeedOfLightKmS);
}

}  // namespace vexo::tracking
