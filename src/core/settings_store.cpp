/*
 * Passes reads, writes, listings and deletions to the backend under one application name, and
 * converts stored texts to integers and booleans. The store keeps no copy of the settings, so the
 * counts and the dump ask the backend afresh at every call. Both probe the numbered sections from
 * 1 upward to find where a list ends.
 */
#include "core/settings_store.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace vexo::core {

std::string SettingsStore::read(const std::string& section, const std::string& key,
                                const std::string& def) const {
  // The default applies only when the backend returns no value; an empty text it returns is passed
  // on as it is.
  return backend_.read(kAppName, section, key).value_or(def);
}

void SettingsStore::write(const std::string& section, const std::string& key,
                          const std::string& value) {
  backend_.write(kAppName, section, key, value);
}

platform::SettingsBackend::Pairs SettingsStore::list(const std::string& section) const {
  return backend_.list(kAppName, section);
}

void SettingsStore::deleteSection(const std::string& section) {
  backend_.deleteSection(kAppName, section);
}

void SettingsStore::deleteAll() {
  backend_.deleteAll(kAppName);
}

int SettingsStore::radioCount() const {
  // With Rig1, Rig2 and Rig4 stored, n stops at 3 and the count is 2. A stored "-" ends the list
  // in the same way.
  int n = 1;
  while (read(rig(n), "Radio_model", "-") != "-") ++n;
  return n - 1;
}

int SettingsStore::satelliteCount() const {
  int n = 1;
  while (read(sat(n), "SatName", "-") != "-") ++n;
  return n - 1;
}

void SettingsStore::dump(const std::function<void(const std::string&)>& line) const {
  auto sectionLines = [&](const std::string& section) {
    for (const auto& [key, value] : list(section)) line(key + ": " + value);
  };
  line("Program Started");
  line("Configuration Section: Config:");
  sectionLines("Config");
  for (int n = 1; read(rig(n), "Radio_model", "-") != "-"; ++n) {
    line("Configuration Section: " + rig(n));
    sectionLines(rig(n));
  }
  // The satellite part ends at an empty name, unlike the satellite list, which ends only at
  // an absent one.
  for (int n = 1; !read(sat(n), "SatName", "").empty(); ++n) {
    line("Configuration Section: " + sat(n));
    sectionLines(sat(n));
  }
}

std::optional<int> CheckBoxValue(const std::string& text) {
  // Strict: optional blanks around an optionally signed decimal integer, nothing else.
  std::size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return std::nullopt;
  std::size_t e = text.find_last_not_of(' ');
  std::string core = text.substr(b, e - b + 1);
  const char* start = core.c_str();
  std::size_t digitsAt = (core[0] == '+' || core[0] == '-') ? 1 : 0;
  // A lone sign has no digits to convert.
  if (digitsAt >= core.size()) return std::nullopt;
  for (std::size_t i = digitsAt; i < core.size(); ++i) {
    if (core[i] < '0' || core[i] > '9') return std::nullopt;
  }
  errno = 0;
  long v = std::strtol(start, nullptr, 10);
  // long may be wider than int: ERANGE catches what overflows long, the comparisons what fits long
  // but not int. "2147483648" gives nullopt either way.
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return std::nullopt;
  return static_cast<int>(v);
}

// Blanks are not trimmed here, unlike in CheckBoxValue, so " True" gives nullopt.
std::optional<bool> OptionValue(const std::string& text) {
  auto is = [&text](std::string_view word) {
    return text.size() == word.size() &&
           std::equal(text.begin(), text.end(), word.begin(), [](char a, char b) {
             // tolower is undefined for negative char values other than EOF, hence the cast.
             return std::tolower(static_cast<unsigned char>(a)) ==
                    std::tolower(static_cast<unsigned char>(b));
           });
  };
  // Hand-edited files say the same in other words; the station itself writes True/False.
  if (is("True") || is("1") || is("yes")) return true;
  if (is("False") || is("0") || is("no")) return false;
  return std::nullopt;
}

}  // namespace vexo::core
