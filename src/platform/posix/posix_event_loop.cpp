#include "platform/posix/posix_event_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexo::posix {

PosixEventLoop::PosixEventLoop(const platform::Clock& clock) : clock_(clock) {
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0)
    throw std::runtime_error(std::string("event loop: eventfd failed: ") + std::strerror(errno));
}

PosixEventLoop::~PosixEventLoop() {
  ::close(wakeFd_);
}

void PosixEventLoop::wake() {
  const std::uint64_t one = 1;
  // A full counter (never, in practice) still leaves the descriptor readable: nothing lost.
  [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void PosixEventLoop::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(task));
  }
  wake();
}

PosixEventLoop::TimerId PosixEventLoop::callAt(double when, Task task) {
  TimerId id;
  bool fromRunner;
  {
    std::lock_guard lock(mutex_);
    id = nextId_++;
    timers_.emplace(std::make_pair(when, id), std::move(task));
    fromRunner = runner_ == std::this_thread::get_id();
  }
  // The running loop looks at its timers before it sleeps again; only a loop not yet running
  // (or another thread) needs the wake-up. A wake-up per timer would wake the loop twice.
  if (!fromRunner) wake();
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

PosixEventLoop::WatchId PosixEventLoop::whenReadable(int fd, Task ready) {
  if (fd < 0) return 0;
  std::lock_guard lock(mutex_);
  const WatchId id = nextWatch_++;
  watches_.emplace(id, std::make_pair(fd, std::move(ready)));
  return id;
}

void PosixEventLoop::cancelWatch(WatchId id) {
  std::lock_guard lock(mutex_);
  watches_.erase(id);
}

void PosixEventLoop::quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake();
}

bool PosixEventLoop::quitRequested() const {
  std::lock_guard lock(mutex_);
  return quit_;
}

void PosixEventLoop::run() {
  std::unique_lock lock(mutex_);
  runner_ = std::this_thread::get_id();
  std::vector<pollfd> fds;
  std::vector<WatchId> ids;
  while (!quit_) {
    if (!posted_.empty()) {
      Task task = std::move(posted_.front());
      posted_.pop_front();
      lock.unlock();
      task();
      lock.lock();
      continue;
    }
    const double now = clock_.now();
    if (!timers_.empty() && timers_.begin()->first.first <= now) {
      auto it = timers_.begin();
      Task task = std::move(it->second);
      timers_.erase(it);
      lock.unlock();
      task();
      lock.lock();
      continue;
    }
    // Sleep until a post, the next timer or bytes on a watched descriptor.
    fds.assign(1, pollfd{wakeFd_, POLLIN, 0});
    ids.clear();
    for (const auto& [id, watch] : watches_) {
      fds.push_back(pollfd{watch.first, POLLIN, 0});
      ids.push_back(id);
    }
    timespec timeout{};
    timespec* until = nullptr;
    if (!timers_.empty()) {
      const double wait = std::max(0.0, timers_.begin()->first.first - now);
      timeout.tv_sec = static_cast<time_t>(wait);
      timeout.tv_nsec = static_cast<long>(std::ceil((wait - std::floor(wait)) * 1e9));
      if (timeout.tv_nsec >= 1000000000L) {
        ++timeout.tv_sec;
        timeout.tv_nsec -= 1000000000L;
      }
      until = &timeout;
    }
    lock.unlock();
    const int ready = ::ppoll(fds.data(), fds.size(), until, nullptr);
    lock.lock();
    if (ready <= 0) continue;  // the timer is due, or a signal came: look again
    if (fds[0].revents != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] ssize_t n = ::read(wakeFd_, &count, sizeof count);
    }
    for (std::size_t i = 1; i < fds.size() && !quit_; ++i) {
      if (fds[i].revents == 0) continue;
      auto it = watches_.find(ids[i - 1]);
      if (it == watches_.end()) continue;  // cancelled by a task run meanwhile
      Task task = std::move(it->second.second);
      watches_.erase(it);
      lock.unlock();
      task();
      lock.lock();
    }
  }
  runner_ = {};
}

}  // namespace vexo::posix
