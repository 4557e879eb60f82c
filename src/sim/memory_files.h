// MemoryFiles: platform::FileReader over files kept in memory, for tests and the demo.
//
// A test writes `sim.files.put("/home/op/.config/Gpredict/trsp/7530.trsp", text)`; folders
// exist as soon as a file is put inside them.
#pragma once

#include <map>
#include <string>

#include "platform/file_reader.h"

namespace vexo::sim {

class MemoryFiles : public platform::FileReader {
 public:
  std::string configDirectory() const override { return configDir; }
  std::vector<std::string> listFiles(const std::string& folder,
                                     std::size_t maxFiles) const override;
  std::optional<std::string> readFile(const std::string& path, std::size_t maxBytes) const override;

  void put(const std::string& path, std::string text) { files[path] = std::move(text); }

  std::string configDir = "/home/sim/.config";
  std::map<std::string, std::string> files;  // full path -> content
};

}  // namespace vexo::sim
