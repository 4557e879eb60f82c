// PosixEventLoop: the engine thread's real event loop.
//
// Tasks posted from any thread (the GUI's operator actions, the link transport's
// notifications) and timer callbacks run one at a time on the thread that calls run().
// Between events the thread sleeps on a condition variable until the next timer is due.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "platform/clock.h"
#include "platform/event_loop.h"

namespace vexo::posix {

class PosixEventLoop : public platform::EventLoop {
 public:
  explicit PosixEventLoop(const platform::Clock& clock) : clock_(clock) {}

  void post(Task task) override;
  TimerId callAt(double when, Task task) override;
  void cancel(TimerId id) override;
  void run() override;
  void quit() override;
  bool quitRequested() const;

 private:
  const platform::Clock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> posted_;
  std::map<std::pair<double, TimerId>, Task> timers_;
  TimerId nextId_ = 1;
  bool quit_ = false;
};

}  // namespace vexo::posix
