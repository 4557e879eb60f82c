/*
 * Turns the running executable's path into candidate data folders and probes them in order for a
 * named file. A step that fails yields an empty value the next one accepts, so the lookup still
 * ends with a name to open.
 */
#include "platform/posix/help_files.h"

#include <filesystem>

// Set by the build from the install layout (bin and data folders); these defaults are the
// usual layout.
#ifndef VEXO_DATA_FROM_BIN
#define VEXO_DATA_FROM_BIN "../share/vexodde"
#endif
#ifndef VEXO_DATA_IN_BUILD
#define VEXO_DATA_IN_BUILD "share/vexodde"
#endif

namespace vexo::posix {

namespace fs = std::filesystem;

std::vector<std::string> HelpDirectories(const std::string& programPath) {
  if (programPath.empty()) return {};
  fs::path dir = fs::path(programPath).parent_path();
  // With the default macros, /usr/bin/x gives /usr/share/vexodde, then /usr/bin/share/vexodde.
  // Normalising works on the text alone, so neither folder has to exist.
  return {(dir / VEXO_DATA_FROM_BIN).lexically_normal().string(),
          (dir / VEXO_DATA_IN_BUILD).lexically_normal().string()};
}

std::string ProgramPath() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

std::string HelpFile(const std::string& name, const std::vector<std::string>& directories) {
  std::error_code ec;
  if (fs::exists(name, ec)) return name;
  for (const std::string& dir : directories) {
    fs::path shipped = fs::path(dir) / name;
    if (fs::is_regular_file(shipped, ec)) return shipped.string();
  }
  return name;
}

std::string HelpFile(const std::string& name) {
  return HelpFile(name, HelpDirectories(ProgramPath()));
}

}  // namespace vexo::posix
