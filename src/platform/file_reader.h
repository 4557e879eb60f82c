// FileReader: read-only access to other programs' files on this machine.
//
// The station reads configuration that a peer program keeps under the user's configuration
// folder (Gpredict's transponder and satellite files) so the operator need not type it twice.
// Reading never fails towards the caller: a folder or file that cannot be read is simply
// absent. Both calls are size-capped, since the files belong to someone else and may be
// anything. The real reader is posix/file_reader; tests use sim::MemoryFiles.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vexo::platform {

class FileReader {
 public:
  virtual ~FileReader() = default;
  // The user's configuration folder ($XDG_CONFIG_HOME, else $HOME/.config, as the desktop's
  // programs use it), without a trailing slash; empty when neither is known.
  virtual std::string configDirectory() const = 0;
  // The names (without folder) of the regular files directly inside `folder`, in byte order;
  // at most `maxFiles` of them, the first ones in that order. A folder of far more entries
  // than that is listed only in part, so the listing stays bounded too. Empty when it cannot
  // be listed.
  virtual std::vector<std::string> listFiles(const std::string& folder,
                                             std::size_t maxFiles) const = 0;
  // The whole content of the regular file `path` when it is at most `maxBytes` long;
  // nullopt when it is missing, unreadable, not a regular file or larger.
  virtual std::optional<std::string> readFile(const std::string& path,
                                              std::size_t maxBytes) const = 0;
};

}  // namespace vexo::platform
