// Helpers for the link transport tests: an engine loop the test thread pumps, a private
// link directory, and a raw socket peer that writes whatever bytes a test wants.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "platform/event_loop.h"
#include "platform/posix/dde_socket_dir.h"

namespace vexo::testing {

// Tasks posted by the transport's I/O thread wait here until the test thread runs them.
class PumpedLoop : public platform::EventLoop {
 public:
  void post(Task task) override {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    cv_.notify_all();
  }
  // The transport uses no timers.
  TimerId callAt(double, Task) override {
    ADD_FAILURE() << "unexpected timer";
    return 0;
  }
  void cancel(TimerId) override {}
  void run() override {
    pumpUntil([] { return false; }, 1e9);
  }
  void quit() override {}

  // Runs posted tasks on the calling thread until pred() holds or `seconds` passed.
  bool pumpUntil(const std::function<bool()>& pred, double seconds = 3.0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::unique_lock lock(mutex_);
    for (;;) {
      while (!tasks_.empty()) {
        Task t = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        t();
        lock.lock();
      }
      lock.unlock();
      bool done = pred();
      lock.lock();
      if (done) return true;
      if (cv_.wait_until(lock, deadline) == std::cv_status::timeout && tasks_.empty()) {
        lock.unlock();
        return pred();
      }
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Task> tasks_;
};

// Points XDG_RUNTIME_DIR at a fresh temporary directory for the test's lifetime.
class PrivateRuntimeDir {
 public:
  PrivateRuntimeDir() {
    char tmpl[] = "/tmp/vexodde-dde-test-XXXXXX";
    dir_ = mkdtemp(tmpl);
    const char* old = getenv("XDG_RUNTIME_DIR");
    if (old) old_ = old;
    hadOld_ = old != nullptr;
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  ~PrivateRuntimeDir() {
    if (hadOld_) {
      setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    std::filesystem::remove_all(dir_);
  }
  const std::string& path() const { return dir_; }
  std::string linkDir() const { return dir_ + "/vexodde-dde"; }

 private:
  std::string dir_;
  std::string old_;
  bool hadOld_ = false;
};

// A socket peer that writes raw bytes, for bad-input tests.
class RawPeer {
 public:
  explicit RawPeer(const std::string& path) : fd_(posix::ddesock::ConnectUnix(path, 1.0)) {}
  // A peer on the loopback TCP listener at `port`.
  explicit RawPeer(int port) : fd_(posix::ddesock::ConnectLoopback(port, 1.0)) {}
  ~RawPeer() { hangUp(); }
  bool connected() const { return fd_ >= 0; }
  void send(const std::string& bytes) {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void hangUp() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Reads what arrives within `seconds`, until the peer closes; `closed` tells which.
  std::string receive(double seconds, bool& closed) {
    std::string got;
    closed = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!closed) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[4096];
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n > 0) {
        got.append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EAGAIN) {
        closed = true;
      }
    }
    return got;
  }

 private:
  int fd_;
};

}  // namespace vexo::testing
