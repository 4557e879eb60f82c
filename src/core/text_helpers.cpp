// Text and number helpers (see text_helpers.h).
//
// Choices made here:
// - Parsing never depends on the process locale (the Qt program sets the user's locale):
//   digits are collected by hand and converted with std::from_chars.
// - ParseNumber with an empty separator replaces nothing, so "." stays the decimal point.
// - A number too large or too small for a double (an exponent such as 1E999) is unusable
//   input and reads as 0, like any other text without a value.
// - "&H"/"&O" texts are read as unsigned values of up to 64 bits; more digits than that read
//   as 0.
// - NumberText switches to exponent form when the magnitude, rounded to 15 significant
//   digits, is >= 1E15 or < 1E-4 (" 1E+15", " 1E-05", " .0001"). The exponent carries its sign
//   and at least two digits. A value that is not a finite number is written as " 0": no
//   reader of the written text can do anything sensible with anything else.
// - RoundHalfEven saturates at the limits of long long and gives 0 for a NaN.
#include "core/text_helpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vexo::core {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isExponentLetter(char c) {
  return c == 'E' || c == 'e' || c == 'D' || c == 'd';
}

// Reads "&H..." / "&O..." (already stripped of blanks); `text` starts after the two letters.
double readRadix(std::string_view text, int radix) {
  unsigned long long value = 0;
  for (char c : text) {
    int d;
    if (isDigit(c))
      d = c - '0';
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      break;
    if (d >= radix) break;
    if (value > (std::numeric_limits<unsigned long long>::max() - d) / radix) return 0;
    value = value * radix + d;
  }
  return static_cast<double>(value);
}

// The fixed-point rules of ParseNumber on a text without blanks, tabs and line feeds.
double readDecimal(std::string_view s) {
  std::string norm;  // "-123.45e-6": the form from_chars accepts
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') norm += '-';
    ++i;
  }
  bool anyDigit = false, point = false;
  for (; i < s.size(); ++i) {
    if (isDigit(s[i])) {
      norm += s[i];
      anyDigit = true;
    } else if (s[i] == '.' && !point) {
      norm += '.';
      point = true;
    } else {
      break;
    }
  }
  if (!anyDigit) return 0;
  if (i < s.size() && isExponentLetter(s[i])) {
    std::size_t j = i + 1;
    std::string exp = "e";
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp += s[j++];
    std::size_t digitsFrom = j;
    while (j < s.size() && isDigit(s[j])) exp += s[j++];
    if (j > digitsFrom) norm += exp;  // an exponent without digits is not read
  }
  double value = 0;
  auto [ptr, ec] =
      std::from_chars(norm.data(), norm.data() + norm.size(), value, std::chars_format::general);
  if (ec != std::errc() || !std::isfinite(value)) return 0;
  return value;
}

// Length of the longest numeric prefix of `text` (0 when none), the test of LeadingNumberOf.
std::size_t numericPrefixLength(std::string_view t, std::string_view separator) {
  auto isPoint = [&](std::size_t i, std::size_t& len) {
    if (t[i] == '.') {
      len = 1;
      return true;
    }
    if (!separator.empty() && t.substr(i, separator.size()) == separator) {
      len = separator.size();
      return true;
    }
    return false;
  };
  std::size_t i = 0, best = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  bool digits = false, point = false;
  while (i < t.size()) {
    std::size_t len = 0;
    if (isDigit(t[i])) {
      digits = true;
      ++i;
    } else if (!point && isPoint(i, len)) {
      point = true;
      i += len;
    } else {
      break;
    }
    if (digits) best = i;
  }
  if (!digits) return 0;
  if (i == best && i < t.size() && isExponentLetter(t[i])) {
    std::size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    std::size_t from = j;
    while (j < t.size() && isDigit(t[j])) ++j;
    if (j > from) best = i = j;
  }
  // Trailing blanks keep the prefix numeric but add nothing to its value.
  return best;
}

}  // namespace

double ParseNumber(std::string_view text, std::string_view separator) {
  std::string s(text);
  if (!separator.empty()) {
    std::size_t at = s.rfind(separator);
    if (at != std::string::npos) s.replace(at, separator.size(), ".");
  }
  std::string packed;
  packed.reserve(s.size());
  for (char c : s) {
    if (c != ' ' && c != '\t' && c != '\n') packed += c;
  }
  if (packed.size() >= 2 && packed[0] == '&') {
    if (packed[1] == 'H' || packed[1] == 'h')
      return readRadix(std::string_view(packed).substr(2), 16);
    if (packed[1] == 'O' || packed[1] == 'o')
      return readRadix(std::string_view(packed).substr(2), 8);
  }
  return readDecimal(packed);
}

std::optional<double> LeadingNumberOf(std::string_view text, std::string_view separator) {
  std::size_t len = numericPrefixLength(text, separator);
  if (len == 0) return std::nullopt;
  return ParseNumber(text.substr(0, len), separator);
}

bool PlausibleFrequencyHz(double hz) {
  return std::isfinite(hz) && hz >= 0 && hz <= kMaxFrequencyHz;
}

std::optional<LeadingNumber> LeadingNumberSpan(std::string_view text, std::string_view separator) {
  std::size_t len = numericPrefixLength(text, separator);
  if (len == 0) return std::nullopt;
  return LeadingNumber{ParseNumber(text.substr(0, len), separator), len};
}

std::string FirstWord(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return "";
  std::size_t end = i + 1;
  while (end < text.size() && text[end] != ' ' && !IsControl(static_cast<std::uint8_t>(text[end])))
    ++end;
  return std::string(text.substr(i, end - i));
}

std::optional<std::string> PickWord(std::string_view text, int n) {
  if (n <= 0) return std::nullopt;
  std::size_t pos = 0;
  while (true) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos >= text.size()) return std::nullopt;
    if (--n == 0) return FirstWord(text.substr(pos));
    while (pos < text.size() && text[pos] != ' ') ++pos;
  }
}

bool IsControl(std::uint8_t byte) {
  return byte == 8 || byte == 9 || byte == 10 || byte == 13;
}

std::string Array2String(std::span<const std::uint8_t> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::string StrToHex(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 4);
  char buf[8];
  for (char c : text) {
    std::snprintf(buf, sizeof buf, "%Xh ", static_cast<unsigned>(static_cast<std::uint8_t>(c)));
    out += buf;
  }
  return out;
}

std::string ArrayToHex(std::span<const std::uint8_t> bytes, int lastIndex) {
  if (lastIndex < 0 || bytes.empty()) return "";
  std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(lastIndex) + 1, bytes.size());
  return StrToHex(std::string_view(reinterpret_cast<const char*>(bytes.data()), count));
}

std::string BandDesignator(double hz) {
  struct Band {
    double from, to;
    const char* letter;
  };
  static constexpr Band kBands[] = {
      {3e6, 3e7, "H"},         {3e7, 6e7, "Vl"},       {6e7, 3.9e8, "V"},     {3.9e8, 6e8, "U"},
      {6e8, 1.55e9, "L"},      {1.55e9, 3.9e9, "S"},   {3.9e9, 6.2e9, "C"},   {6.2e9, 1.09e10, "X"},
      {1.09e10, 1.8e10, "Ku"}, {1.8e10, 2.65e10, "K"}, {2.65e10, 4e10, "Ka"},
  };
  for (const Band& b : kBands) {
    if (hz >= b.from && hz <= b.to) return b.letter;
  }
  return "";
}

std::string NumberText(double value) {
  if (!std::isfinite(value) || value == 0) return " 0";
  std::string out = value < 0 ? "-" : " ";
  // 15 significant digits, d.dddddddddddddde±x, independent of the locale.
  char buf[40];
  auto res =
      std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (isDigit(c)) digits += c;
  }
  int exp10 = 0;
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp10);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  if (exp10 >= 15 || exp10 < -4) {
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    char ebuf[16];
    std::snprintf(ebuf, sizeof ebuf, "E%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10));
    return out + ebuf;
  }
  if (exp10 < 0) return out + "." + std::string(static_cast<std::size_t>(-exp10 - 1), '0') + digits;
  std::size_t intLen = static_cast<std::size_t>(exp10) + 1;
  if (digits.size() <= intLen) return out + digits + std::string(intLen - digits.size(), '0');
  return out + digits.substr(0, intLen) + "." + digits.substr(intLen);
}

long long RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kMax = 9.2233720368547748e18;  // 2^63
  if (value >= kMax) return std::numeric_limits<long long>::max();
  if (value <= -kMax) return std::numeric_limits<long long>::min();
  double f = std::floor(value);
  double diff = value - f;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(f, 2.0) != 0)) f += 1;
  return static_cast<long long>(f);
}

long long WholeInRange(double value, double lo, double hi) {
  if (!(value >= lo && value <= hi)) return 0;
  return RoundHalfEven(value);
}

int Int16Value(double value) {
  return static_cast<int>(WholeInRange(value, -32768.0, 65535.0));
}

std::string LibraryModelText(std::string_view entry) {
  const std::size_t start = std::min(entry.find_first_not_of(' '), entry.size());
  const std::size_t end = entry.find_first_not_of("0123456789", start);
  if (end == start) return std::string(entry.substr(start));
  return std::string(entry.substr(start, end == std::string_view::npos ? entry.npos : end - start));
}

std::optional<int> LibraryModelNumber(std::string_view entry) {
  std::size_t i = entry.find_first_not_of(' ');
  int n = 0;
  int digits = 0;
  for (; i < entry.size() && entry[i] >= '0' && entry[i] <= '9' && digits < 9; ++i, ++digits)
    n = n * 10 + (entry[i] - '0');
  if (digits == 0) return std::nullopt;
  return n;
}

}  // namespace vexo::core
