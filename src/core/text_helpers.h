// Text and number helpers: every value of the station travels as text.
//
// Settings, window fields, tracking data and radio replies hold numbers as 8-bit byte
// strings; these helpers turn them into numbers and words and write bytes as readable hex
// for the logs. Their exact behaviour at the edges (which separator counts, what an absent
// word yields, where a word ends) is relied on by the tracking formats, the link servers
// and every radio driver. Positions are 1-based where a caller counts.
//
// The decimal separator is passed explicitly: core::Ground's wrappers use the station's live
// one (core::LinkSettings, set from the link window's "Decimal separator:").
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vexo::core {

// Number from text with `separator` as decimal separator (its last occurrence becomes the
// point). Blanks, tabs and line feeds anywhere are ignored; sign, digits, one point, an
// exponent with E or D; reading stops at the first character that does not fit; "&H"/"&O"
// prefixes read hexadecimal/octal. No digits gives 0, and so does a value beyond the range
// of a double. An empty separator replaces nothing. Never depends on the process locale.
double ParseNumber(std::string_view text, std::string_view separator);

// The number at the start of `text` (longest numeric prefix), or nullopt.
std::optional<double> LeadingNumberOf(std::string_view text, std::string_view separator);

// A library model entry ("3044 Icom IC-910", or the number as typed): the model's leading
// digits as the settings store them (a text without digits is kept as typed, blanks before it
// dropped), and as a number of at most nine digits (none without digits).
std::string LibraryModelText(std::string_view entry);
std::optional<int> LibraryModelNumber(std::string_view entry);

// The same number together with the length of its text (leading blanks and sign included),
// for readers that walk on past it.
struct LeadingNumber {
  double value;
  std::size_t length;
};
std::optional<LeadingNumber> LeadingNumberSpan(std::string_view text, std::string_view separator);

// First word: skips blanks (32 only); ends before a blank or a control character 8/9/10/13.
std::string FirstWord(std::string_view text);

// The n-th blank-separated word (n >= 1), or nullopt.
std::optional<std::string> PickWord(std::string_view text, int n);

// True exactly for the bytes 8, 9, 10 and 13.
bool IsControl(std::uint8_t byte);

std::string Array2String(std::span<const std::uint8_t> bytes);

// "FEh 5h 0h " form: upper-case hex without leading zeros, then "h ".
std::string StrToHex(std::string_view text);

// Same form for bytes[0..lastIndex]; a last index beyond the array is lowered to its end.
std::string ArrayToHex(std::span<const std::uint8_t> bytes, int lastIndex);

// Amateur satellite band letter of a frequency in Hz ("H", "Vl", "V", "U", "L", "S", "C",
// "X", "Ku", "K", "Ka"), or "" outside 3 MHz..40 GHz. Boundaries belong to the lower band.
std::string BandDesignator(double hz);

// The form in which the station writes numbers: one leading blank for values >= 0, "-" for
// negative ones, shortest decimal with at most 15 significant digits, no trailing zeros, no
// leading zero before the point (" .5"), exponent form ("1E+16", "1E-05") when the magnitude,
// rounded to 15 digits, is >= 1E15 or < 1E-4. A NaN or infinity is written " 0".
std::string NumberText(double value);

// The highest frequency the station takes from outside (the link, tracking programs), Hz.
inline constexpr double kMaxFrequencyHz = 100e9;
// A frequency a radio could be sent: finite, not negative, at most kMaxFrequencyHz. 0 stays
// acceptable ("no frequency", which the radio engine never sends).
bool PlausibleFrequencyHz(double hz);

// Rounds halves to the even neighbour (the station's rounding to an integer); saturates at
// the limits of long long, 0 for a NaN.
long long RoundHalfEven(double value);

// A settings number as a whole value: rounded halves to even, 0 outside lo..hi (a value that
// would not fit the field it is stored in counts as absent).
long long WholeInRange(double value, double lo, double hi);
// The same for a 16-bit field (-32768..65535).
int Int16Value(double value);

}  // namespace vexo::core
