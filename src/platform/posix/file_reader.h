// PosixFileReader: platform::FileReader on the real file system.
#pragma once

#include "platform/file_reader.h"

namespace vexo::posix {

// Holds no state, so a call asks the environment or the disk afresh; an unreadable folder gives an
// empty list, an unreadable or oversized file nullopt.
class PosixFileReader : public platform::FileReader {
 public:
  std::string configDirectory() const override;
  std::vector<std::string> listFiles(const std::string& folder,
                                     std::size_t maxFiles) const override;
  std::optional<std::string> readFile(const std::string& path, std::size_t maxBytes) const override;
};

}  // namespace vexo::posix
