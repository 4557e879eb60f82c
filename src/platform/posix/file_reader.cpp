#include "platform/posix/file_reader.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vexo::posix {

namespace fs = std::filesystem;

namespace {

std::string withoutTrailingSlashes(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace

// As the desktop's programs resolve it: an absolute $XDG_CONFIG_HOME, else $HOME/.config.
std::string PosixFileReader::configDirectory() const {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return withoutTrailingSlashes(xdg);
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0') return withoutTrailingSlashes(home) + "/.config";
  return {};
}

std::vector<std::string> PosixFileReader::listFiles(const std::string& folder,
                                                    std::size_t maxFiles) const {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return names;
  // A hostile folder can hold any number of entries: the listing itself is bounded too.
  const std::size_t scanLimit = std::max<std::size_t>(maxFiles, 1) * 4 + 1024;
  std::size_t scanned = 0;
  for (; it != fs::directory_iterator() && scanned < scanLimit; it.increment(ec), ++scanned) {
    if (ec) break;
    std::error_code typeError;
    if (it->is_regular_file(typeError)) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  if (names.size() > maxFiles) names.resize(maxFiles);
  return names;
}

std::optional<std::string> PosixFileReader::readFile(const std::string& path,
                                                     std::size_t maxBytes) const {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Reads one byte past the cap to tell a file of exactly maxBytes from a larger one, whatever
  // the size the folder entry claimed (the file may grow while it is read).
  std::string text;
  text.resize(maxBytes + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) return std::nullopt;
  std::size_t got = static_cast<std::size_t>(in.gcount());
  if (got > maxBytes) return std::nullopt;
  text.resize(got);
  return text;
}

}  // namespace vexo::posix
