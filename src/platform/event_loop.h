// EventLoop: the engine's single thread of events.
//
// Posted tasks and due timer callbacks run one at a time, each to completion, on the engine
// thread. post() and quit() may be called from any thread (the GUI posts operator actions);
// everything else belongs to the engine thread. core::Timer builds the windows' timers on
// callAt(). A loop may also watch descriptors (whenReadable): a device job then sleeps until its
// reply arrives instead of looking for it now and then.
#pragma once

#include <cstdint>
#include <functional>

namespace vexo::platform {

class EventLoop {
 public:
  using Task = std::function<void()>;
  using TimerId = std::uint64_t;

  virtual ~EventLoop() = default;
  // Queues a task to run on the engine thread after the current handler. Thread-safe.
  virtual void post(Task task) = 0;
  // Runs task once when the clock reaches `when` (monotonic seconds). Engine thread only.
  virtual TimerId callAt(double when, Task task) = 0;
  // Forgets a pending callAt(); unknown or spent ids are ignored.
  virtual void cancel(TimerId id) = 0;
  // Runs `ready` once, on the engine thread, when descriptor `fd` has bytes to read (or hung
  // up). Engine thread only. 0: this loop watches no descriptors (a waiter looks now and then).
  using WatchId = std::uint64_t;
  virtual WatchId whenReadable([[maybe_unused]] int fd, [[maybe_unused]] Task ready) { return 0; }
  // Forgets a pending whenReadable(); unknown or spent ids are ignored.
  virtual void cancelWatch([[maybe_unused]] WatchId id) {}
  // Serves tasks until quit() is called.
  virtual void run() = 0;
  // Makes run() return after the current task. Thread-safe.
  virtual void quit() = 0;
};

}  // namespace vexo::platform
