#include "platform/posix/posix_event_loop.h"

#include <chrono>

namespace vexo::posix {

void PosixEventLoop::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(task));
  }
  wake_.notify_one();
}

PosixEventLoop::TimerId PosixEventLoop::callAt(double when, Task task) {
  std::lock_guard lock(mutex_);
  TimerId id = nextId_++;
  timers_.emplace(std::make_pair(when, id), std::move(task));
  wake_.notify_one();
  return id;
}

void PosixEventLoop::cancel(TimerId id) {
  std::lock_guard lock(mutex_);
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->first.second == id) {
      timers_.erase(it);
      return;
    }
  }
}

void PosixEventLoop::quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
}

bool PosixEventLoop::quitRequested() const {
  std::lock_guard lock(mutex_);
  return quit_;
}

void PosixEventLoop::run() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    if (!posted_.empty()) {
      Task task = std::move(posted_.front());
      posted_.pop_front();
      lock.unlock();
      task();
      lock.lock();
      continue;
    }
    double now = clock_.now();
    if (!timers_.empty() && timers_.begin()->first.first <= now) {
      auto it = timers_.begin();
      Task task = std::move(it->second);
      timers_.erase(it);
      lock.unlock();
      task();
      lock.lock();
      continue;
    }
    if (timers_.empty()) {
      wake_.wait(lock);
    } else {
      double wait = timers_.begin()->first.first - now;
      wake_.wait_for(lock, std::chrono::duration<double>(wait));
    }
  }
}

}  // namespace vexo::posix
