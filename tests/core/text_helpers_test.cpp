// Text and number helpers: the edges every parser and driver relies on.
#include "core/text_helpers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <vector>

namespace vexo::core {
namespace {

struct NumCase {
  const char* sep;
  std::string text;
  double want;
};

TEST(ParseNumber, ReadsNumbersWithTheConfiguredSeparator) {
  const std::vector<NumCase> cases = {
      {".", "145.9", 145.9},    {".", " 145.9 MHz", 145.9},
      {".", "1,5", 1},          {".", "", 0},
      {".", "&h1A", 26},        {".", "&HFFZ", 255},
      {".", "&O17", 15},        {".", "&o9", 0},
      {",", "1,5", 1.5},        {",", "1.234,5", 1.234},  // only the last comma becomes the point
      {",", "145.950", 145.95}, {",", "145,950", 145.95},
      {".", "145,950", 145},    {".", "  12", 12},
      {".", "1 2", 12},  // blanks inside are ignored
      {".", "\t-\n.5", -0.5},   {".", "+7", 7},
      {".", "-3.5e2", -350},    {".", "1D3", 1000},
      {".", "12.5E", 12.5},  // an exponent without digits is not read
      {".", "2E-3x", 0.002},    {".", "5.2.3", 5.2},
      {".", "abc", 0},          {".", "-", 0},
      {".", "\r5", 0},     // carriage return is not skipped: reading stops there
      {".", "1E999", 0},   // out of range is unusable input
      {"", "3.25", 3.25},  // no separator configured: the point still works
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(ParseNumber(c.text, c.sep), c.want)
        << "sep '" << c.sep << "' text '" << c.text << "'";
  }
}

// Switches LC_NUMERIC to a locale with a decimal comma for one test, building one into a
// private directory when none is installed; restores everything afterwards.
class CommaLocale {
 public:
  CommaLocale() {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    saved_ = old ? old : "C";
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return;
    char tmpl[] = "/tmp/vexodde-locale-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir_ = tmpl;
    std::string cmd = "localedef -i de_DE -f UTF-8 " + dir_ + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return;
    const char* lp = std::getenv("LOCPATH");
    if (lp) savedLocPath_ = lp;
    setenv("LOCPATH", dir_.c_str(), 1);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  }
  ~CommaLocale() {
    std::setlocale(LC_NUMERIC, saved_.c_str());
    if (!dir_.empty()) {
      if (savedLocPath_)
        setenv("LOCPATH", savedLocPath_->c_str(), 1);
      else
        unsetenv("LOCPATH");
      std::filesystem::remove_all(dir_);
    }
  }
  // True when the C library now really reads "1.5" as 1.
  bool active() const { return std::strtod("1.5", nullptr) == 1.0; }

 private:
  std::string saved_, dir_;
  std::optional<std::string> savedLocPath_;
};

TEST(ParseNumber, IgnoresTheProcessLocale) {
  // The desktop program runs under the user's locale; a decimal comma there must not change
  // how "145.9" reads or how numbers are written.
  CommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma available";
  EXPECT_DOUBLE_EQ(ParseNumber("145.9", "."), 145.9);
  EXPECT_DOUBLE_EQ(ParseNumber("145,9", ","), 145.9);
  EXPECT_EQ(NumberText(145.9), " 145.9");
  EXPECT_EQ(NumberText(-1.5e-7), "-1.5E-07");
}

TEST(LeadingNumberOf, TakesOnlyANumericPrefix) {
  struct Case {
    const char* sep;
    std::string text;
    std::optional<double> want;
  };
  const std::vector<Case> cases = {
      {".", "AZ 123", std::nullopt},
      {".", "123|45", 123},
      {".", "12.5E", 12.5},
      {".", "  -4.5e1  x", -45},
      {".", "5.", 5},
      {".", ".25;", 0.25},
      {".", "1e+", 1},
      {".", "5.2.3", 5.2},
      {",", "1,5 dB", 1.5},
      {",", "1.5 dB", 1.5},  // the point counts as well as the separator
      {".", "", std::nullopt},
      {".", ".", std::nullopt},
      {".", "- 5", std::nullopt},
      {".", "   ", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = LeadingNumberOf(c.text, c.sep);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << "'" << c.text << "'";
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *c.want) << "'" << c.text << "'";
    }
  }
}

TEST(FirstWord, EndsAtBlankOrControlAndTakesAnyFirstCharacter) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"   ", ""},
      {"", ""},
      {"AO-10 USB", "AO-10"},
      {"AO-10\r", "AO-10"},
      {"  X", "X"},
      {"ab\tcd", "ab"},
      {"ab\bcd", "ab"},
      {"\r\nAB", "\r"},    // the first character is taken whatever it is
      {"\tab c", "\tab"},  // leading tabs are not skipped
      {"x\xff\x80y z", "x\xff\x80y"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(FirstWord(text), want) << "'" << text << "'";
}

TEST(PickWord, CountsBlankSeparatedWords) {
  const std::string fa = "  FA 145 ;";
  struct Case {
    std::string text;
    int n;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {fa, 1, "FA"},         {fa, 2, "145"},           {fa, 3, ";"},       {fa, 4, std::nullopt},
      {fa, 0, std::nullopt}, {fa, -1, std::nullopt},   {"a\rb c", 1, "a"}, {"a\rb c", 2, "c"},
      {"", 1, std::nullopt}, {"   ", 1, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PickWord(c.text, c.n), c.want) << c.text << " n=" << c.n;
}

TEST(IsControl, ExactlyTheFourWordEnders) {
  for (int b = 0; b < 256; ++b) {
    bool want = b == 8 || b == 9 || b == 10 || b == 13;
    EXPECT_EQ(IsControl(static_cast<std::uint8_t>(b)), want) << b;
  }
}

TEST(HexAndBytes, WriteEachByteAsUpperHexWithH) {
  EXPECT_EQ(StrToHex(std::string("\xFE\x05\x00", 3)), "FEh 5h 0h ");
  EXPECT_EQ(StrToHex(std::string(1, '\0')), "0h ");
  EXPECT_EQ(StrToHex(""), "");
  EXPECT_EQ(StrToHex("\xff"), "FFh ");

  const std::vector<std::uint8_t> bytes = {0x01, 0xAB, 0x03};
  EXPECT_EQ(ArrayToHex(bytes, 1), "1h ABh ");
  EXPECT_EQ(ArrayToHex(bytes, 10), "1h ABh 3h ");  // lowered to the last element
  EXPECT_EQ(ArrayToHex(bytes, -1), "");
  EXPECT_EQ(ArrayToHex({}, 3), "");

  const std::vector<std::uint8_t> raw = {'A', 0, 200, 13};
  EXPECT_EQ(Array2String(raw), std::string("A\0\xC8\r", 4));
}

TEST(BandDesignator, BoundariesBelongToTheLowerBand) {
  const std::vector<std::pair<double, std::string>> cases = {
      {1e6, ""},      {2.999e6, ""}, {3e6, "H"},      {3e7, "H"},     {50e6, "Vl"},
      {145.9e6, "V"}, {3.9e8, "V"},  {435e6, "U"},    {6e8, "U"},     {1.2e9, "L"},
      {1.55e9, "L"},  {2.4e9, "S"},  {5.8e9, "C"},    {10.45e9, "X"}, {1.2e10, "Ku"},
      {2.4e10, "K"},  {4e10, "Ka"},  {4.0001e10, ""}, {-1, ""},
  };
  for (const auto& [hz, want] : cases) EXPECT_EQ(BandDesignator(hz), want) << hz;
}

TEST(NumberText, LeadingBlankShortestFormAndExponentSwitch) {
  const std::vector<std::pair<double, std::string>> cases = {
      {145.9, " 145.9"},
      {0.5, " .5"},
      {-3, "-3"},
      {0, " 0"},
      {-0.0, " 0"},
      {-0.25, "-.25"},
      {100, " 100"},
      {435.0001, " 435.0001"},
      {0.1 + 0.2, " .3"},  // 15 significant digits hide the binary noise
      {1.0 / 3, " .333333333333333"},
      {123456789.123456789, " 123456789.123457"},
      {999999999999999.0, " 999999999999999"},
      {9.999999999999999e14, " 1E+15"},  // rounds up into the exponent range
      {1e15, " 1E+15"},
      {1e16, " 1E+16"},
      {1.23e100, " 1.23E+100"},
      {0.0001, " .0001"},
      {0.00001, " 1E-05"},
      {-1.5e-7, "-1.5E-07"},
      {std::nan(""), " 0"},
      {std::numeric_limits<double>::infinity(), " 0"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(NumberText(v), want) << v;
}

TEST(NumberText, ReadsBackAsTheSameValue) {
  for (double v : {145.9, -0.001, 435.123456, 1e-5, 2.5e17, 10368.1, -7.0}) {
    EXPECT_DOUBLE_EQ(ParseNumber(NumberText(v), "."), v) << NumberText(v);
  }
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  const std::vector<std::pair<double, long long>> cases = {
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {-0.5, 0},
      {-1.5, -2},
      {-2.5, -2},
      {2.4, 2},
      {2.6, 3},
      {-2.6, -3},
      {7, 7},
      {359.5, 360},
      {358.5, 358},
      {1e20, std::numeric_limits<long long>::max()},
      {-1e20, std::numeric_limits<long long>::min()},
      {std::nan(""), 0},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(RoundHalfEven(v), want) << v;
}

// A library model entry as the radio and rotor windows store it and as the library is asked.
TEST(LibraryModel, LeadingDigitsOfAnEntry) {
  struct Case {
    const char* entry;
    const char* stored;
    std::optional<int> number;
  };
  const Case cases[] = {
      {"3044 Icom IC-910", "3044", 3044},
      {"  601 Yaesu GS-232A", "601", 601},
      {"601", "601", 601},
      {"", "", std::nullopt},
      {"   ", "", std::nullopt},
      {"  dummy", "dummy", std::nullopt},         // no digits: kept as typed, blanks dropped
      {"1234567890 x", "1234567890", 123456789},  // the number stops at nine digits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LibraryModelText(c.entry), c.stored) << c.entry;
    EXPECT_EQ(LibraryModelNumber(c.entry), c.number) << c.entry;
  }
}

}  // namespace
}  // namespace vexo::core
