// The text and number helpers every value of the station goes through: numbers read from any
// text with any separator, words, hex dumps, the station's number form and its roundings.
#include <cmath>
#include <cstdint>
#include <span>
#include <string>

#include "core/text_helpers.h"
#include "fuzz_support.h"

using namespace vexo;

namespace {

std::string separatorFrom(fuzz::Input& in) {
  switch (in.byte() % 4) {
    case 0:
      return ".";
    case 1:
      return ",";
    case 2:
      return "";
    default:
      return in.line().substr(0, 3);
  }
}

bool sameNumber(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

void numbers(const std::string& text, const std::string& sep) {
  const double all = core::ParseNumber(text, sep);
  FUZZ_CHECK(std::isfinite(all));
  const auto first = core::LeadingNumberOf(text, sep);
  const auto span = core::LeadingNumberSpan(text, sep);
  FUZZ_CHECK_EQ(first.has_value(), span.has_value());
  if (span) {
    FUZZ_CHECK(std::isfinite(span->value));
    FUZZ_CHECK(sameNumber(first.value(), span->value));
    FUZZ_CHECK(span->length >= 1 && span->length <= text.size());
    // The prefix alone reads as the same number.
    FUZZ_CHECK(sameNumber(core::ParseNumber(text.substr(0, span->length), sep), span->value));
  }
}

void words(const std::string& text) {
  const std::string first = core::FirstWord(text);
  FUZZ_CHECK(first.empty() || text.find(first) != std::string::npos);
  for (std::size_t i = 1; i < first.size(); ++i) {
    FUZZ_CHECK(first[i] != ' ');
    FUZZ_CHECK(!core::IsControl(static_cast<std::uint8_t>(first[i])));
  }
  for (int n = 0; n <= 3; ++n) {
    auto w = core::PickWord(text, n);
    if (n == 0) FUZZ_CHECK(!w);
    if (w) FUZZ_CHECK(w->find(' ') == std::string::npos && text.find(*w) != std::string::npos);
  }
}

void hex(const std::string& text, int lastIndex) {
  const std::string h = core::StrToHex(text);
  std::size_t marks = 0;
  for (std::size_t at = h.find("h "); at != std::string::npos; at = h.find("h ", at + 2)) ++marks;
  FUZZ_CHECK_EQ(marks, text.size());
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  const std::string part = core::ArrayToHex(bytes, lastIndex);
  FUZZ_CHECK(h.starts_with(part));
  FUZZ_CHECK_EQ(core::Array2String(bytes), text);
}

void numberForms(double x) {
  const std::string t = core::NumberText(x);
  FUZZ_CHECK(!t.empty() && (t[0] == ' ' || t[0] == '-'));
  const double back = core::ParseNumber(t, ".");
  if (!std::isfinite(x)) {
    FUZZ_CHECK_EQ(t, " 0");
  } else if (std::fabs(x) > 1e-300 && std::fabs(x) < 1e308) {
    // Fifteen significant digits survive the round trip (near the largest double they round
    // beyond it, and the reader gives 0 for a number out of range).
    FUZZ_CHECK(std::fabs(back - x) <= std::fabs(x) * 1e-14);
  }
  const long long r = core::RoundHalfEven(x);
  if (std::isnan(x)) FUZZ_CHECK_EQ(r, 0);
  if (std::fabs(x) < 4503599627370496.0) {  // 2^52: every whole neighbour is a double
    FUZZ_CHECK(std::fabs(static_cast<double>(r) - x) <= 0.5);
    if (std::fabs(static_cast<double>(r) - x) == 0.5) FUZZ_CHECK(r % 2 == 0);
  }
  const int v16 = core::Int16Value(x);
  FUZZ_CHECK(v16 >= -32768 && v16 <= 65535);
  const std::string band = core::BandDesignator(x);
  FUZZ_CHECK(band.empty() == !(x >= 3e6 && x <= 4e10));
  if (core::PlausibleFrequencyHz(x)) FUZZ_CHECK(std::isfinite(x) && x >= 0 && x <= 100e9);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::string sep = separatorFrom(in);
  const int lastIndex = static_cast<int>(static_cast<std::int8_t>(in.byte()));
  const double x = in.anyDouble();
  const double lo = in.anyDouble(), hi = in.anyDouble();
  const std::string text = in.rest();
  numbers(text, sep);
  words(text);
  hex(text, lastIndex);
  numberForms(x);
  numberForms(core::ParseNumber(text, sep));
  const long long w = core::WholeInRange(x, lo, hi);
  // (Callers' ranges are those of settings fields, far inside a long long.)
  if (w != 0 && std::fabs(lo) < 1e18 && std::fabs(hi) < 1e18)
    FUZZ_CHECK(static_cast<double>(w) >= std::floor(lo) && static_cast<double>(w) <= std::ceil(hi));
  return 0;
}
