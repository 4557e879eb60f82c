// SettingsBackend: where the persistent key/value store lives.
//
// Three names address a value: application, section, key. Section and key names match
// without regard to letter case; list() keeps creation order. The operations never fail
// towards the caller: a missing application, section or key reads as absent. The real
// backend (posix/ini_settings_backend) is one INI text file written atomically; the
// in-memory one (sim/memory_settings) serves tests.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vexo::platform {

class SettingsBackend {
 public:
  using Pairs = std::vector<std::pair<std::string, std::string>>;

  virtual ~SettingsBackend() = default;
  virtual std::optional<std::string> read(const std::string& app, const std::string& section,
                                          const std::string& key) const = 0;
  virtual void write(const std::string& app, const std::string& section, const std::string& key,
                     const std::string& value) = 0;
  virtual Pairs list(const std::string& app, const std::string& section) const = 0;
  virtual void deleteSection(const std::string& app, const std::string& section) = 0;
  virtual void deleteAll(const std::string& app) = 0;

  // Changes made between beginBatch() and the matching endBatch() reach persistent storage
  // together, in one atomic write at the end (one window's Save, the shut-down save).
  // Batches nest; only the outermost end writes. Reads see the changes at once.
  virtual void beginBatch() {}
  virtual void endBatch() {}
};

}  // namespace vexo::platform
