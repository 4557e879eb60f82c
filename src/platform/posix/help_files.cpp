#include "platform/posix/help_files.h"

#include <filesystem>

namespace vexo::posix {

std::string HelpFile(const std::string& name, const std::string& installedDirectory) {
  std::error_code ec;
  if (std::filesystem::exists(name, ec) || installedDirectory.empty()) return name;
  std::string installed = installedDirectory + "/" + name;
  return std::filesystem::exists(installed, ec) ? installed : name;
}

std::string HelpFile(const std::string& name) {
#ifdef VEXO_HELP_DIR
  return HelpFile(name, VEXO_HELP_DIR);
#else
  return HelpFile(name, "");
#endif
}

}  // namespace vexo::posix
