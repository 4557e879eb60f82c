// EventLog: the two plain-text logs of the station.
//
// "Radio_Log.txt" receives event lines (gated by the radio window's "Log Events" box) and
// driver command lines (gated by its "Log Commands" box); "DDELink_Log.txt" receives the
// tracking link's event lines (gated by the link window's "Log Events" box). The gates are
// read live at each line. Every line is CR LF ended; an event line is the message text with
// its own separator followed by the time of day.
//
// A file is opened (append mode) at its first line and kept open while its lines keep
// coming: tracking writes dozens of lines a second, and an open and a close per line cost
// more than the line. Each line is flushed as it is written, so an operator tailing the file
// sees it at once and a crash loses nothing. A line dropped because every gate of its file is
// off closes that file.
//
// Lines land in the file at the path, as when every line opened the file anew, within a
// second: at the first line of each second (the clock's) the file at the path is checked (one
// stat) to be the one held open, by its size being what has been written through the handle.
// A file deleted, moved away or rotated by the operator or another program, or grown by
// another writer, is then reopened at the path; the lines of the second before went to the
// file held open. Checking every line would cost as much as writing it. A file that cannot be
// opened or written drops the line and is opened anew for the next one: logging never ends or
// stalls the program.
//
// Engine thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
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
  // Lines without time into Radio_Log.txt in one write, whatever the gates (the start-up
  // dump).
  void rawLines(const std::vector<std::string>& lines);

  bool radioEventsOn() const { return gates_.radioEvents && gates_.radioEvents(); }
  const std::string& directory() const { return dir_; }
  std::string radioLogPath() const;
  std::string ddeLogPath() const;

 private:
  // One log file held open between lines.
  class File {
   public:
    explicit File(std::string path) : path_(std::move(path)) {}
    // Appends `text` and flushes it; on any failure the text is dropped. now: the clock's.
    void append(const std::string& text, double now);
    void close() { f_.reset(); }

   private:
    struct Closer {
      void operator()(std::FILE* f) const { std::fclose(f); }
    };
    bool stillAtPath() const;

    std::string path_;
    std::unique_ptr<std::FILE, Closer> f_;
    std::uintmax_t size_ = 0;  // the file's size as written through f_
    double nextCheck_ = 0;     // when the path is next compared with f_
  };

  bool radioGateOn() const;
  void append(File& file, const std::string& text) { file.append(text, clock_.now()); }

  const platform::Clock& clock_;
  Gates gates_;
  std::string dir_;
  File radio_, dde_;
};

}  // namespace vexo::core
