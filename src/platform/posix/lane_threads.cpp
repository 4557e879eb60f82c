/*
 * Queues each call on its lane, whose own thread drains the queue in serve(), so calls within a
 * lane run in order while different lanes can overlap.
 */
#include "platform/posix/lane_threads.h"

#include <utility>

namespace vexo::posix {

LaneThreads::~LaneThreads() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  work_.notify_all();
  // Joined with the mutex free, since serve() needs it to finish its queue.
  for (auto& [id, lane] : lanes_)
    if (lane->thread.joinable()) lane->thread.join();
}

void LaneThreads::run(int lane, std::function<void()> call) {
  {
    std::lock_guard lock(mutex_);
    std::unique_ptr<Lane>& l = lanes_[lane];
    if (!l) {
      l = std::make_unique<Lane>();
      l->thread = std::thread([this, raw = l.get()] { serve(*raw); });
    }
    l->calls.push_back(std::move(call));
  }
  // The lanes share one condition variable, so waking a single thread could pick the wrong lane.
  work_.notify_all();
}

void LaneThreads::serve(Lane& lane) {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return ending_ || !lane.calls.empty(); });
    if (lane.calls.empty()) return;  // ending, and nothing left to do
    std::function<void()> call = std::move(lane.calls.front());
    lane.calls.pop_front();
    lock.unlock();
    call();
    call = nullptr;  // what it holds goes before the lock is taken again
    lock.lock();
  }
}

}  // namespace vexo::posix
