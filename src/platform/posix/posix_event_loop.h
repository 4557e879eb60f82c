// PosixEventLoop: the engine thread's real event loop.
//
// Tasks posted from any thread (the GUI's operator actions, the link transport's
// notifications), timer callbacks and watched descriptors' callbacks run one at a time on the
// thread that calls run(). Between events the thread sleeps in ppoll() on the descriptors
// watched and a wake-up descriptor (an eventfd written by post() and quit()) until the next
// timer is due.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/clock.h"
#include "platform/event_loop.h"

namespace vexo::posix {

class PosixEventLoop : public platform::EventLoop {
 public:
  explicit PosixEventLoop(const platform::Clock& clock);
  ~PosixEventLoop() override;
  PosixEventLoop(const PosixEventLoop&) = delete;
  PosixEventLoop& operator=(const PosixEventLoop&) = delete;

  void post(Task task) override;
  TimerId callAt(double when, Task task) override;
  void cancel(TimerId id) override;
  WatchId whenReadable(int fd, Task ready) override;
  void cancelWatch(WatchId id) override;
  void run() override;
  void quit() override;
  bool quitRequested() const;

 private:
  void wake();

  const platform::Clock& clock_;
  mutable std::mutex mutex_;
  std::deque<Task> posted_;
  std::map<std::pair<double, TimerId>, Task> timers_;
  std::map<WatchId, std::pair<int, Task>> watches_;  // engine thread only
  TimerId nextId_ = 1;
  WatchId nextWatch_ = 1;
  bool quit_ = false;
  std::thread::id runner_;  // the thread in run(): its own timers need no wake-up
  int wakeFd_ = -1;
};

}  // namespace vexo::posix
