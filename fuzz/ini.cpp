// The settings file form: any text loads or is refused as damaged without harm, a text that
// loaded saves to a text that loads to the same settings, and any names and values written
// read back unchanged after a reload. The form is checked in memory (the text a save writes,
// the settings a load reads); the file handling around it (atomic replace, symlinks,
// read-only files, damaged files set aside) does not depend on the text and has its tests.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/posix/ini_settings_backend.h"

using namespace vexo;
using posix::IniSettingsBackend;

namespace {

constexpr const char* kHome = "Vexo_DDE_Client";

std::string trimmed(std::string s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const bool otherApp = in.byte() & 1;
  const std::string section = trimmed(in.line());
  const std::string key = trimmed(in.line());
  const std::string value = in.take(in.byte());
  const std::string file = in.rest();

  // Any text: loaded, or refused as damaged with empty settings.
  {
    IniSettingsBackend b = IniSettingsBackend::FromText(file, kHome);
    if (b.problems().empty()) {
      // Loaded: a save writes a text that loads cleanly and saves again to the same text.
      b.write(kHome, "FuzzCheck", "Saved", "1");
      const std::string first = b.text();
      IniSettingsBackend again = IniSettingsBackend::FromText(first, kHome);
      FUZZ_CHECK(again.problems().empty());
      FUZZ_CHECK(again.read(kHome, "fuzzcheck", "SAVED") == "1");
      again.write(kHome, "FuzzCheck", "Saved", "2");
      again.write(kHome, "FuzzCheck", "Saved", "1");
      FUZZ_CHECK_EQ(again.text(), first);
    } else {
      FUZZ_CHECK(b.problems().size() == 1);
      FUZZ_CHECK(!b.read(kHome, "FuzzCheck", "Saved"));
      FUZZ_CHECK_EQ(b.text(), IniSettingsBackend::FromText("", kHome).text());
    }
  }

  // Any names and value: written, reloaded, read back (names without regard to case).
  if (section.empty() || key.empty()) return 0;
  const std::string app = otherApp ? "OtherApp" : kHome;
  IniSettingsBackend b = IniSettingsBackend::FromText("", kHome);
  b.write(app, section, key, value);
  FUZZ_CHECK(b.read(app, section, key) == value);
  IniSettingsBackend reloaded = IniSettingsBackend::FromText(b.text(), kHome);
  FUZZ_CHECK(reloaded.problems().empty());
  FUZZ_CHECK(reloaded.read(app, section, key) == value);
  std::string upper = key;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  FUZZ_CHECK(reloaded.read(app, section, upper) == value);
  return 0;
}
