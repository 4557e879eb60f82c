// Helpers for link tests across processes: an engine loop on the real clock that the test
// thread runs in slices, and a child process with pipes on its stdin and stdout.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/event_loop.h"

// Runs an engine loop in real time on the test thread while a child process works beside it. Other
// threads may hand over tasks, but these run inside runUntil, one per turn, with the mutex
// released so that a task can itself post, schedule or cancel. The child is spoken to in lines,
// and output that arrives beyond the current line is buffered for the next read. Once its exit has
// been collected its pid is forgotten, so later waits and stops do nothing.
extern char** environ;

namespace vexo::testing {

// Posted tasks (from any thread) and timers on `clock`, run by runUntil on the test thread.
class SteppedLoop : public platform::EventLoop {
 public:
  explicit SteppedLoop(const platform::Clock& clock) : clock_(clock) {}

  void post(Task task) override {
    {
      std::lock_guard lock(mutex_);
      posted_.push_back(std::move(task));
    }
    cv_.notify_all();
  }
  TimerId callAt(double when, Task task) override {
    std::lock_guard lock(mutex_);
    TimerId id = next_++;
    // Keyed by time, then id: timers due at the same moment run in the order they were made,
    // because ids only grow.
    timers_.emplace(std::make_pair(when, id), std::move(task));
    return id;
  }
  void cancel(TimerId id) override {
    std::lock_guard lock(mutex_);
    // The map is ordered by time, so finding an id takes a full scan. An id that already ran or
    // never existed removes nothing.
    std::erase_if(timers_, [id](const auto& t) { return t.first.second == id; });
  }
  void run() override {
    runUntil([] { return false; }, 1e9);
  }
  void quit() override {}

  // Runs tasks and due timers until pred() holds (checked after each) or `seconds` passed.
  bool runUntil(const std::function<bool()>& pred, double seconds) {
    double deadline = clock_.now() + seconds;
    for (;;) {
      // Tested before the deadline, so a condition that already holds succeeds even with `seconds`
      // at 0.
      if (pred()) return true;
      Task task;
      {
        std::unique_lock lock(mutex_);
        double now = clock_.now();
        if (now >= deadline) return false;
        // Posted tasks go ahead of due timers; a timer gets its turn once the queue is empty.
        if (!posted_.empty()) {
          task = std::move(posted_.front());
          posted_.pop_front();
        } else if (!timers_.empty() && timers_.begin()->first.first <= now) {
          task = std::move(timers_.begin()->second);
          timers_.erase(timers_.begin());
        } else {
          double until = deadline;
          if (!timers_.empty()) until = std::min(until, timers_.begin()->first.first);
          // Sleeps until the next timer or the deadline, but at most 50 ms. callAt does not
          // notify, so the cap bounds how late a timer added by another thread is noticed, and how
          // late a condition changed without a post is seen.
          cv_.wait_for(lock, std::chrono::duration<double>(std::min(until - now, 0.05)));
          continue;
        }
      }
      task();
    }
  }

 private:
  const platform::Clock& clock_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Task> posted_;
  std::map<std::pair<double, TimerId>, Task> timers_;
  TimerId next_ = 1;
};

// A child process; its stdin and stdout are pipes to the test.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Actions run in the order added, so the pipe ends are closed after being copied to 0 and 1. A
    // child that kept in[1] would never see end of file on its own stdin.
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // posix_spawn does not search PATH, so argv[0] must be a path. It returns an error number
    // instead of setting errno.
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    // While this copy of the write end stayed open, readLine would get no end of file after the
    // child exits.
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~Child() {
    stop();
    if (stdin_ >= 0) close(stdin_);
    if (stdout_ >= 0) close(stdout_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  void writeLine(const std::string& line) {
    std::string s = line + "\n";
    if (::write(stdin_, s.data(), s.size()) != static_cast<ssize_t>(s.size())) perror("write");
  }
  // One line of stdout (without its end), or "" after `seconds`.
  std::string readLine(double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      // One read may bring several lines: after "a\nb\n" this call returns "a" and the next
      // returns "b" without touching the pipe.
      std::size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "";
      pollfd p{stdout_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[512];
      ssize_t n = ::read(stdout_, chunk, sizeof chunk);
      // End of file or an error also gives "", the same as a timeout or an empty line; an
      // unfinished last line stays in the buffer.
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // Exit status, waiting at most `seconds`; -1 when it has not ended.
  int wait(double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (pid_ > 0) {
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        // Death by signal is reported the way shells do it: SIGTERM, 15, gives 143.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() >= deadline) return -1;
      usleep(10000);
    }
    return -1;
  }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // -1 with the pid still set means the child outlived SIGTERM, so it is killed outright.
    if (wait(5.0) < 0 && pid_ > 0) {
      kill(pid_, SIGKILL);
      wait(5.0);
    }
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  std::string buffer_;
};

}  // namespace vexo::testing
