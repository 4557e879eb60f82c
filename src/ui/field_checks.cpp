/*
 * Checks a number field in two stages: the shape of the text, character by character, then its
 * converted value against the rule's limits. The first fault found becomes the returned wording.
 */
#include "ui/field_checks.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vexo::ui {

namespace {

std::string_view trimmed(std::string_view s) {
  const char* blanks = " \t";
  size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

std::string shown(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string rangeText(const NumberRule& r) {
  const bool low = std::isfinite(r.min), high = std::isfinite(r.max);
  if (low && high) return "must be from " + shown(r.min) + " to " + shown(r.max);
  if (low) return r.min == 0 ? "must not be negative" : "must be at least " + shown(r.min);
  return "must be at most " + shown(r.max);
}

}  // namespace

std::string CheckNumber(const NumberRule& rule, std::string_view text, char decimal) {
  if (rule.kind == NumberRule::Kind::None) return "";
  std::string t(trimmed(text));
  if (t.empty()) return rule.optional ? "" : "is empty";
  const char* what = rule.kind == NumberRule::Kind::Hex       ? "is not a hexadecimal number"
                     : rule.kind == NumberRule::Kind::Integer ? "is not a whole number"
                                                              : "is not a number";
  // Both separators become a point, so with a decimal comma "1.234,5" turns into "1.234.5" and is
  // refused for its second point.
  for (char& c : t)
    if (c == decimal) c = '.';
  // Only plain notation: digits, one sign, one point (no exponents, "inf" or "0x").
  const bool hex = rule.kind == NumberRule::Kind::Hex;
  int points = 0, digits = 0;
  // A sign passes only in first place and not in hex; the count in points++ lets a single point
  // through, for decimals only.
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    bool digit = hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : (c >= '0' && c <= '9');
    if (digit) {
      ++digits;
    } else if ((c == '-' || c == '+') && i == 0 && !hex) {
    } else if (c == '.' && rule.kind == NumberRule::Kind::Decimal && points++ == 0) {
    } else {
      return what;
    }
  }
  // A lone "-" or "." gets through the loop, so at least one digit is required.
  if (digits == 0) return what;
  // The conversions set errno on overflow but never clear it, so an old ERANGE would fail a good
  // number.
  errno = 0;
  double v = hex ? static_cast<double>(std::strtoul(t.c_str(), nullptr, 16))
                 : std::strtod(t.c_str(), nullptr);
  // With limits 0 and 450, "-5" has a valid shape but gives "must be from 0 to 450".
  if (errno == ERANGE || v < rule.min || v > rule.max) return rangeText(rule);
  return "";
}

}  // namespace vexo::ui
