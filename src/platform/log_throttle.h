// LogThrottle: keeps a flood of like events (refused or evicted connections) from flooding
// the log. The first event is logged at once; the ones that follow within a minute are only
// counted, and the count is logged with the first event after that minute, or by flush().
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace vexo::platform {

class LogThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  // `what` names the events in the count line: "<count> more <what> in the last minute".
  explicit LogThrottle(std::string what, Clock::duration period = std::chrono::minutes(1))
      : what_(std::move(what)), period_(period) {}

  // An event described by `line` at `now`: the lines to log now (none, the line, or the
  // count of the previous minute and then the line).
  std::vector<std::string> note(const std::string& line, Clock::time_point now = Clock::now()) {
    std::vector<std::string> out;
    if (open_ && now - since_ < period_) {
      ++held_;
      return out;
    }
    if (std::string count = countLine(); !count.empty()) out.push_back(std::move(count));
    out.push_back(line);
    open_ = true;
    since_ = now;
    return out;
  }

  // The count of events held back since the last line once their minute is over (or at
  // once with `force`), "" when there is nothing to tell.
  std::string flush(Clock::time_point now = Clock::now(), bool force = false) {
    if (!open_ || (!force && now - since_ < period_)) return {};
    open_ = false;
    return countLine();
  }

 private:
  std::string countLine() {
    if (held_ == 0) return {};
    std::string line = std::to_string(held_) + " more " + what_ + " in the last minute";
    held_ = 0;
    return line;
  }

  std::string what_;
  Clock::duration period_;
  bool open_ = false;
  Clock::time_point since_{};
  std::size_t held_ = 0;
};

}  // namespace vexo::platform
