// LaneThreads: platform::BlockingCalls on one thread per lane, started at its first call.
//
// The threads end when the object does, after the calls still queued (a library call is
// bounded by its own time-out, so ending waits no longer than that).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/blocking_calls.h"

namespace vexo::posix {

class LaneThreads : public platform::BlockingCalls {
 public:
  LaneThreads() = default;
  ~LaneThreads() override;
  LaneThreads(const LaneThreads&) = delete;
  LaneThreads& operator=(const LaneThreads&) = delete;

  void run(int lane, std::function<void()> call) override;

 private:
  struct Lane {
    std::deque<std::function<void()>> calls;
    std::thread thread;
  };
  void serve(Lane& lane);

  std::mutex mutex_;
  std::condition_variable work_;
  bool ending_ = false;
  std::map<int, std::unique_ptr<Lane>> lanes_;
};

}  // namespace vexo::posix
