// Tracking formats: what each supported tracking program publishes and how a poll turns it
// into the main window's values.
//
// The format (the link window's `DDEFormat` text, matched exactly) selects the link defaults
// that the link window offers (service, topic, item, interval) and the parse rules the poll
// cycle applies to the received text. The formats are one table; the parse rules are a
// handful of parsers over the Station:
//  - tagged ("Vexo", "SatPC32", "Satscape", "WXtrack", "Orbitron"): two-letter tags UP DN UM
//    DM AZ EL SN, each found at its first occurrence at the start of the text or after a
//    blank (the same letters inside a value, as in the names ELFIN-A or UPSat, are no tag);
//  - "Station": azimuth "|" elevation, the satellite shown as "Station";
//  - "Winorbit": nine item requests per poll (the ratio of the Doppler-shifted to the
//    nominal frequency is worked out from two of them);
//  - "Nova": labelled fields AH: AZ: EL: RR:, frequencies from the satellite table with the
//    range-rate Doppler shift, "TUNE ON" poked when the program sends no "AH:";
//  - "ARS" and "None": no parse rules;
//  - "Hamlib NET": no link and no parse rules; the client pushes its values to the rig and
//    rotator ports of the server layer.
//
// Called by the poll cycle (tracking_link) once per received text. Writing `Satellite` runs
// the satellite change handler inside the parser; a parser stops as soon as that handler
// has ended the program.
//
// Choices where the behaviour is open:
//  - "Winorbit" with an undefined ratio ("FreqMHz" or "DopplerHertz" empty, a nominal
//    frequency of 0, or a ratio that is not a finite non-zero number): both DDE frequencies
//    are left untouched for that poll; modes, angles and name are still taken.
//  - "Winorbit" item request that fails: the poll stops at that item, the values already
//    written stay, and the link item goes back to "SatelliteName", where a complete poll
//    leaves it, so the next poll starts with the name as usual.
//  - "Nova" cut to whole Hz: a value within 0.0001 Hz of a whole number counts as that
//    number before cutting, so binary representation noise (435.795 MHz held as
//    435794999.99999994 Hz) never loses a hertz.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vexo::tracking {

struct TrackingContext;

enum class ParseRules { None, Tagged, Station, Winorbit, Nova };

struct TrackingFormatInfo {
  std::string_view name;
  // Link defaults offered by the link window when the format is chosen; only when
  // hasDefaults. interval in seconds.
  std::string_view service, topic, item, interval;
  bool hasDefaults;
  bool listed;  // offered in the link window's list
  ParseRules rules;
};

// Formats offered by the link window, in list order.
std::span<const std::string_view> ListedFormats();
// The row of a format name (exact spelling), or nullptr.
const TrackingFormatInfo* FindTrackingFormat(std::string_view name);
// Formats for which start-up opens the tracking link ("ARS" included, "None" and "Hamlib NET"
// not).
bool IsLinkFormat(std::string_view name);

// Applies the parse rules of the live format to one received text.
void ParseTrackingText(TrackingContext& st, const std::string& text);

// The individual parsers (exposed for tests).
void ParseTagged(TrackingContext& st, const std::string& text);
void ParseStation(TrackingContext& st, const std::string& text);
void ParseWinorbit(TrackingContext& st);
void ParseNova(TrackingContext& st, const std::string& text);

// Speed of light used by the range-rate Doppler shift, km/s.
inline constexpr double kSpeedOfLightKmS = 299792.458;
// MHz value cut down to whole Hz (see the header note on representation noise).
double CutToWholeHz(double mhz);
// Doppler-shifted downlink and uplink for a range rate rr (km/s, positive when the
// distance grows), MHz in and out, cut to whole Hz.
double NovaDownlinkMHz(double nominalMHz, double rangeRateKmS);
double NovaUplinkMHz(double nominalMHz, double rangeRateKmS);

}  // namespace vexo::tracking
