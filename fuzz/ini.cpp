// The settings file reader: any file text loads (or is set aside as damaged) without harm, a
// file it loaded saves to a text that loads to the same settings, and any names and values
// written read back unchanged after a reload.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_support.h"
#include "platform/posix/ini_settings_backend.h"

using namespace vexo;
namespace fs = std::filesystem;

namespace {

constexpr const char* kHome = "Vexo_DDE_Client";

// A private folder on a memory file system where there is one (saves sync every file).
const fs::path& folder() {
  static const fs::path dir = fs::path(fuzz::TemporaryFolder(
      fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string(),
      "vexodde-fuzz-ini"));
  return dir;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void put(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// The backend says what went wrong on stderr; a fuzz run keeps its own output readable.
struct Quiet {
  Quiet() {
    std::fflush(stderr);
    saved = dup(2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(null);
  }
  ~Quiet() {
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
  }
  int saved;
};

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

  for (const auto& e : fs::directory_iterator(folder())) fs::remove_all(e.path());
  const fs::path path = folder() / "settings.ini";
  Quiet quiet;

  // Any text: loaded, or set aside as damaged with the original left beside it.
  put(path, file);
  {
    posix::IniSettingsBackend b(path.string(), kHome);
    if (b.problems().empty()) {
      // Loaded: a save writes a text that loads cleanly and saves again to the same text.
      b.write(kHome, "FuzzCheck", "Saved", "1");
      FUZZ_CHECK(b.problems().empty());
      const std::string first = slurp(path);
      posix::IniSettingsBackend again(path.string(), kHome);
      FUZZ_CHECK(again.problems().empty());
      FUZZ_CHECK(again.read(kHome, "fuzzcheck", "SAVED") == "1");
      again.write(kHome, "FuzzCheck", "Saved", "2");
      again.write(kHome, "FuzzCheck", "Saved", "1");
      FUZZ_CHECK_EQ(slurp(path), first);
    } else {
      bool keptAside = false;
      for (const auto& e : fs::directory_iterator(folder()))
        keptAside =
            keptAside || (e.path().filename().string().starts_with("settings.ini.damaged-") &&
                          slurp(e.path()) == file);
      FUZZ_CHECK(keptAside);
    }
  }

  // Any names and value: written, reloaded, read back (names without regard to case).
  if (section.empty() || key.empty()) return 0;
  const std::string app = otherApp ? "OtherApp" : kHome;
  for (const auto& e : fs::directory_iterator(folder())) fs::remove_all(e.path());
  {
    posix::IniSettingsBackend b(path.string(), kHome);
    b.write(app, section, key, value);
    FUZZ_CHECK(b.read(app, section, key) == value);
  }
  posix::IniSettingsBackend reloaded(path.string(), kHome);
  FUZZ_CHECK(reloaded.problems().empty());
  FUZZ_CHECK(reloaded.read(app, section, key) == value);
  std::string upper = key;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  FUZZ_CHECK(reloaded.read(app, section, upper) == value);
  return 0;
}
