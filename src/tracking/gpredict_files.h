// Gpredict's transponder files, so an operator who set Gpredict up gets the modes of the
// transponder Gpredict tunes without typing them into the station's table as well.
//
// Gpredict keeps, under its configuration folder (~/.config/Gpredict):
//   trsp/<catnum>.trsp    one INI group per transponder of the satellite numbered <catnum>:
//                           [Mode U/v Linear]
//                           UP_LOW=435120000      UP_HIGH=435150000      (Hz)
//                           DOWN_LOW=145950000    DOWN_HIGH=145920000
//                           MODE=LSB/USB          INVERT=true            BAUD=0
//                         every key may be missing; a missing (or 0) *_HIGH is a single
//                         frequency, a missing *_LOW and *_HIGH a direction the transponder
//                         lacks;
//   satdata/<catnum>.sat  the satellite's NAME= and NICKNAME=.
// The files are other programs' data: the parser takes any text without failing, keeps the
// groups it can read and skips the others.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_reader.h"
#include "tracking/transponders.h"

namespace vexo::tracking {

// The station's mode names for Gpredict's MODE text of a transponder.
//  - "UP/DOWN" (as "LSB/USB" for an inverting linear transponder) names the uplink's mode,
//    then the downlink's.
//  - One name is the downlink's mode, and the uplink's too, except that an inverting
//    transponder turns sideband: "USB" with INVERT=true is uplink LSB, downlink USB. "SSB"
//    stands for USB on the downlink.
//  - Names: USB, LSB, CW, AM, FM; NFM/FMN narrow FM (FM-N), WFM wide FM (FM-W). Data modes
//    take the radio mode they are worked with on amateur satellites: the FSK and AFSK
//    families, APRS, SSTV and data under voice FM; the PSK family and WSJT modes USB. Only
//    the first word counts ("FSK AX.25 G3RUH" is FSK); letter case does not.
//  - Anything else maps to an empty mode: the station then leaves its mode as it is.
struct StationModes {
  std::string uplink;
  std::string downlink;
};
StationModes GpredictModes(std::string_view mode, bool inverting);

// The transponders of one .trsp file, each with `satellite` as its satellite name and
// Source::Gpredict. Groups without a name or without any usable frequency are skipped, as
// are lines that are neither a group, a key=value nor a comment; a frequency is whole Hz
// (digits only) and a value beyond what a radio can be sent counts as missing.
std::vector<Transponder> ParseGpredictTrsp(std::string_view text, const std::string& satellite);

// The satellite's name in a .sat file: NICKNAME (what Gpredict shows in its windows, NAME
// unless the operator changed it), else NAME; empty when it has neither.
std::string GpredictSatelliteName(std::string_view satText);

// Gpredict's configuration folder: "Gpredict" in the user's configuration folder; empty
// when that is unknown.
std::string GpredictDirectory(const platform::FileReader& files);

// Caps on what is read: files in the trsp folder, bytes of one .trsp and of one .sat file.
inline constexpr std::size_t kMaxGpredictFiles = 5000;
inline constexpr std::size_t kMaxTrspBytes = 64 * 1024;
inline constexpr std::size_t kMaxSatBytes = 16 * 1024;

// Every transponder of `gpredictDir`/trsp/<catnum>.trsp (the files named by a catalogue
// number, in byte order of their names), named after satdata/<catnum>.sat, or after the
// catalogue number when that file has no name. Missing folders, unreadable or oversized
// files give no entries.
std::vector<Transponder> LoadGpredictTransponders(const platform::FileReader& files,
                                                  const std::string& gpredictDir);

}  // namespace vexo::tracking
