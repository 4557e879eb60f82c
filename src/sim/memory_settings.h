// MemorySettings: the settings store kept in memory, for tests and the demo.
//
// Same semantics as the file backend: sections and keys match without regard to case,
// creation order is kept, a missing name reads as absent.
#pragma once

#include <vector>

#include "platform/settings_backend.h"

namespace vexo::sim {

class MemorySettings : public platform::SettingsBackend {
 public:
  std::optional<std::string> read(const std::string& app, const std::string& section,
                                  const std::string& key) const override;
  void write(const std::string& app, const std::string& section, const std::string& key,
             const std::string& value) override;
  Pairs list(const std::string& app, const std::string& section) const override;
  void deleteSection(const std::string& app, const std::string& section) override;
  void deleteAll(const std::string& app) override;

  void beginBatch() override { ++batchDepth; }
  void endBatch() override {
    if (batchDepth > 0 && --batchDepth == 0) ++batches;
  }

  int writes = 0;              // how many writes reached the store
  int writesOutsideBatch = 0;  // of those, how many were not part of a batch
  int batchDepth = 0;
  int batches = 0;  // outermost batches ended

 private:
  struct Section {
    std::string name;
    Pairs keys;
  };
  struct App {
    std::string name;
    std::vector<Section> sections;
  };
  const Section* findSection(const std::string& app, const std::string& section) const;
  std::vector<App> apps_;
};

}  // namespace vexo::sim
