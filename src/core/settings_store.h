// SettingsStore: the station's persistent configuration over a SettingsBackend.
//
// Application "Vexo_DDE_Client"; sections "Config", Rig<n> (one radio profile per radio
// number) and Sat<n> (one satellite table entry). Every value is text; keys and sections
// match without regard to case. Readers supply their own defaults. Numbered lists (radios,
// satellites) end at the first number whose name key is absent.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/settings_backend.h"

namespace vexo::core {

inline constexpr const char* kAppName = "Vexo_DDE_Client";

class SettingsStore {
 public:
  explicit SettingsStore(platform::SettingsBackend& backend) : backend_(backend) {}

  std::string read(const std::string& section, const std::string& key,
                   const std::string& def) const;
  void write(const std::string& section, const std::string& key, const std::string& value);
  platform::SettingsBackend::Pairs list(const std::string& section) const;
  void deleteSection(const std::string& section);
  void deleteAll();

  // Section names of the numbered lists.
  static std::string rig(int n) { return "Rig" + std::to_string(n); }
  static std::string sat(int n) { return "Sat" + std::to_string(n); }
  // N of the radio list 1..N: first n whose "Radio_model" reads as "-" (default), minus one.
  int radioCount() const;
  // N of the satellite list: first n whose "SatName" reads as "-", minus one.
  int satelliteCount() const;

  // Writes the start-up dump, one line per call of `line`, without time or line end. The
  // first line is "Program Started", which the caller completes with " " and the time; then
  // "Configuration Section: Config:" and "key: value" lines, then each radio section (list
  // ends at the first absent "Radio_model") and each satellite section (ends at the first
  // empty or absent "SatName").
  void dump(const std::function<void(const std::string&)>& line) const;

  platform::SettingsBackend& backend() { return backend_; }

  // Groups the writes of one Save: they reach the file in one atomic write when the
  // outermost Batch ends.
  class Batch {
   public:
    explicit Batch(SettingsStore& store) : backend_(store.backend_) { backend_.beginBatch(); }
    ~Batch() { backend_.endBatch(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    platform::SettingsBackend& backend_;
  };

 private:
  platform::SettingsBackend& backend_;
};

// Conversions of stored texts used by the readers.
// Check-box keys: a strict integer conversion; nullopt when the text is not an integer.
std::optional<int> CheckBoxValue(const std::string& text);
// Option-button keys: "True"/"False", "1"/"0" or "yes"/"no" (any case); nullopt otherwise.
std::optional<bool> OptionValue(const std::string& text);

}  // namespace vexo::core
