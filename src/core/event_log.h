// EventLog: the two plain-text logs of the station.
//
// "Radio_Log.txt" receives event lines (gated by the radio window's "Log Events" box) and
// driver command lines (gated by its "Log Commands" box); "DDELink_Log.txt" receives the
// tracking link's event lines (gated by the link window's "Log Events" box). The gates are
// read live at each line. Each line is one open/append/close, CR LF ended; an event line is
// the message text with its own separator followed by the time of day. A file that cannot be
// written is skipped: logging never ends the program.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace vexo::core {

class EventLog {
 public:
  // gates: functions reading the live check boxes.
  struct Gates {
    std::function<bool()> radioEvents;
    std::function<bool()> radioCommands;
    std::function<bool()> ddeEvents;
  };

  EventLog(const platform::Clock& clock, Gates gates, std::string directory = ".");

  // "text" + time + CR LF into Radio_Log.txt when radio event logging is on. The text carries
  // its own separator (", " or " ").
  void event(const std::string& textWithSeparator);
  // A driver command line (no time) when command logging is on.
  void command(const std::string& line);
  // "text" + time into DDELink_Log.txt when the link window's box is set.
  void ddeEvent(const std::string& textWithSeparator);
  // Lines without time into Radio_Log.txt in one open/close (the start-up dump).
  void rawLines(const std::vector<std::string>& lines);

  bool radioEventsOn() const { return gates_.radioEvents && gates_.radioEvents(); }
  const std::string& directory() const { return dir_; }
  std::string radioLogPath() const;
  std::string ddeLogPath() const;

 private:
  const platform::Clock& clock_;
  Gates gates_;
  std::string dir_;
};

}  // namespace vexo::core
