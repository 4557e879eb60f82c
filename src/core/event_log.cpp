#include "core/event_log.h"

#include <filesystem>
#include <system_error>

namespace vexo::core {

namespace {

constexpr const char* kRadioLog = "Radio_Log.txt";
constexpr const char* kDdeLog = "DDELink_Log.txt";

bool on(const std::function<bool()>& gate) {
  return gate && gate();
}

}  // namespace

bool EventLog::File::stillAtPath() const {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path_, ec);
  return !ec && size == size_;
}

// Any failure (missing or read-only directory, a locked or full disk) drops the text: a log
// line is never worth ending or stalling the program. The handle is let go then, so the next
// line opens the path anew.
void EventLog::File::append(const std::string& text, double now) {
  if (f_ && now >= nextCheck_) {
    if (!stillAtPath()) close();
    nextCheck_ = now + 1;
  }
  if (!f_) {
    f_.reset(std::fopen(path_.c_str(), "ab"));  // append mode: every write goes to the end
    if (!f_) return;
    // Where an append stream starts is the library's choice: ask for the end to know the size.
    const long end = std::fseek(f_.get(), 0, SEEK_END) == 0 ? std::ftell(f_.get()) : -1;
    if (end < 0) {
      close();
      return;
    }
    size_ = static_cast<std::uintmax_t>(end);
    nextCheck_ = now + 1;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), f_.get()) == text.size() &&
                       std::fflush(f_.get()) == 0;
  if (!written) {
    close();
    return;
  }
  size_ += text.size();
}

EventLog::EventLog(const platform::Clock& clock, Gates gates, std::string directory)
    : clock_(clock),
      gates_(std::move(gates)),
      dir_(std::move(directory)),
      radio_(radioLogPath()),
      dde_(ddeLogPath()) {}

std::string EventLog::radioLogPath() const {
  return dir_ + "/" + kRadioLog;
}

std::string EventLog::ddeLogPath() const {
  return dir_ + "/" + kDdeLog;
}

bool EventLog::radioGateOn() const {
  return on(gates_.radioEvents) || on(gates_.radioCommands);
}

void EventLog::event(const std::string& textWithSeparator) {
  if (!on(gates_.radioEvents)) {
    if (!on(gates_.radioCommands)) radio_.close();
    return;
  }
  append(radio_, textWithSeparator + clock_.timeOfDay() + "\r\n");
}

void EventLog::command(const std::string& line) {
  if (!on(gates_.radioCommands)) {
    if (!on(gates_.radioEvents)) radio_.close();
    return;
  }
  append(radio_, line + "\r\n");
}

void EventLog::ddeEvent(const std::string& textWithSeparator) {
  if (!on(gates_.ddeEvents)) {
    dde_.close();
    return;
  }
  append(dde_, textWithSeparator + clock_.timeOfDay() + "\r\n");
}

void EventLog::rawLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  if (!text.empty()) append(radio_, text);
  if (!radioGateOn()) radio_.close();
}

}  // namespace vexo::core
