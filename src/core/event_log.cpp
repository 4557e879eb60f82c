#include "core/event_log.h"

#include <cstdio>

namespace vexo::core {

namespace {

constexpr const char* kRadioLog = "Radio_Log.txt";
constexpr const char* kDdeLog = "DDELink_Log.txt";

// One open/append/close. Any failure (missing or read-only directory, a locked or full
// disk) drops the text: a log line is never worth ending or stalling the program.
void appendToFile(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "ab");  // append mode: every write goes to the end
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

bool on(const std::function<bool()>& gate) {
  return gate && gate();
}

}  // namespace

EventLog::EventLog(const platform::Clock& clock, Gates gates, std::string directory)
    : clock_(clock), gates_(std::move(gates)), dir_(std::move(directory)) {}

std::string EventLog::radioLogPath() const {
  return dir_ + "/" + kRadioLog;
}

std::string EventLog::ddeLogPath() const {
  return dir_ + "/" + kDdeLog;
}

void EventLog::event(const std::string& textWithSeparator) {
  if (!on(gates_.radioEvents)) return;
  appendToFile(radioLogPath(), textWithSeparator + clock_.timeOfDay() + "\r\n");
}

void EventLog::command(const std::string& line) {
  if (!on(gates_.radioCommands)) return;
  appendToFile(radioLogPath(), line + "\r\n");
}

void EventLog::ddeEvent(const std::string& textWithSeparator) {
  if (!on(gates_.ddeEvents)) return;
  appendToFile(ddeLogPath(), textWithSeparator + clock_.timeOfDay() + "\r\n");
}

void EventLog::rawLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  if (!text.empty()) appendToFile(radioLogPath(), text);
}

}  // namespace vexo::core
