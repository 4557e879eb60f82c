// Transponders: which satellite a pair of pushed frequencies belongs to.
//
// A tracking program that sends only frequencies (Gpredict over Hamlib NET never sends a
// satellite name or a mode) still tunes to a transponder the station may know: from its own
// satellite table (settings sections Sat1..SatN) or from Gpredict's transponder files
// (gpredict_files.h). When the pushed frequencies fall inside the transponders of exactly one
// satellite, the station can name that satellite and take its modes, as it does for a program
// that sends the name.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/ground.h"

namespace vexo::tracking {

// A frequency range in whole Hz, low <= high; a single nominal frequency is a range of one
// point.
struct FrequencyRange {
  long long lowHz = 0;
  long long highHz = 0;
  bool contains(long long hz) const { return hz >= lowHz && hz <= highHz; }
  // How far `hz` lies outside the range; 0 inside.
  long long distance(long long hz) const;
};

// The range from two ends in either order; an end of 0 or less is absent (a single point at
// the other end). Nullopt when neither end is a frequency a radio could be sent.
std::optional<FrequencyRange> RangeFromEnds(long long a, long long b);

// One transponder (or single channel, or beacon) of a satellite.
struct Transponder {
  enum class Source { StationTable, Gpredict };
  Source source = Source::StationTable;
  std::string satellite;  // as the station shows it in the Satellite field
  std::string name;       // the transponder's own name; the table's entries have none
  std::optional<FrequencyRange> downlink;  // absent: the transponder has no such direction
  std::optional<FrequencyRange> uplink;
  std::string downlinkMode;  // station mode names ("USB", "FM", ...); empty: unknown
  std::string uplinkMode;
  bool inverting = false;  // linear transponder whose uplink and downlink move oppositely
};

// The Doppler margin around a range for a pushed frequency `hz`, in Hz: 25 ppm of the
// frequency plus 1 kHz (see transponders.cpp).
long long DopplerMarginHz(long long hz);

struct TransponderMatch {
  enum class Kind {
    None,       // no transponder matched
    One,        // exactly one satellite matched: `entry`
    Ambiguous,  // transponders of several satellites matched: their names in `satellites`
  };
  Kind kind = Kind::None;
  std::optional<Transponder> entry;     // Kind::One
  std::vector<std::string> satellites;  // Kind::Ambiguous, each name once, in entry order
};

// Which satellite's transponder holds the pushed frequencies. A direction that was not pushed
// (nullopt, or a value of 0 or less: "no frequency") does not take part; with no direction
// pushed nothing matches. A transponder matches when every pushed direction lies inside its
// range of that direction widened by DopplerMarginHz (a transponder without that direction
// does not match). Several matches of the same satellite (name compared without leading or
// trailing blanks and without regard to case) are one match: the transponder nearest to the
// pushed frequencies stands (sum of the distances outside the ranges), the first of equals.
// Entries of the station's table come first: when any of them matches, Gpredict's entries
// are not considered (the table is the operator's own choice for this station, while
// Gpredict's folder holds every satellite its database knows).
TransponderMatch MatchTransponder(std::span<const Transponder> entries,
                                  std::optional<long long> downHz, std::optional<long long> upHz);

// The station's satellite table as transponders: every enabled entry (SatSatEnabled) with a
// name and at least one frequency, its nominal MHz texts read as the table lookup reads them
// (the live decimal separator), its modes as typed, inverting when "Reverse Track" is set.
// Reads the settings store, not the table window's unsaved fields.
std::vector<Transponder> StationTransponders(const core::Ground& ground);

// Every transponder the station knows, for MatchTransponder: the satellite table's entries,
// read at each call (the operator may have edited the table), then Gpredict's files from the
// platform's file reader, read on first use and kept until reload() (a few thousand small
// files: not at every pushed frequency). Without a file reader, the table's entries only.
class TransponderCatalog {
 public:
  std::vector<Transponder> entries(const core::Ground& ground);
  // Gpredict's files are read again on the next call of entries().
  void reload() { gpredict_.reset(); }

 private:
  std::optional<std::vector<Transponder>> gpredict_;
};

}  // namespace vexo::tracking
