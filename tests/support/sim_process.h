// SimProcess: a `vexodde-sim` process serving one simulated device on a pseudo-terminal,
// for tests and benchmarks that talk to it through the real termios code. The terminal's
// path is the simulator's first output line; the process is stopped when this goes. Its
// standard error goes to a file, read back by outOfBand() and copied to this process's
// standard error when the simulator goes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace vexo::testing {

class SimProcess {
 public:
  // args: the simulator's arguments, e.g. {"IC-910", "--baud", "9600"}.
  explicit SimProcess(std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char tmpl[] = "/tmp/vexodde-sim-stderr-XXXXXX";
    if (int fd = mkstemp(tmpl); fd >= 0) {
      ::close(fd);
      errPath_ = tmpl;
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath_.c_str(),
                                       O_WRONLY | O_APPEND, 0);
    }
    std::string program = VEXO_BUILD_DIR "/vexodde-sim";
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char c;
    while (pid_ > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') path_ += c;
    ::close(out[0]);
  }
  ~SimProcess() {
    kill(SIGTERM);
    if (errPath_.empty()) return;
    std::cerr << errorOutput();
    std::remove(errPath_.c_str());
  }
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // The pseudo-terminal's path, or empty when the simulator did not start.
  const std::string& path() const { return path_; }

  // What the simulator wrote on its standard error so far.
  std::string errorOutput() const {
    std::ifstream in(errPath_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The frequencies (Hz) the simulated radio reported as sent outside its bands so far.
  std::vector<long long> outOfBand() const {
    std::vector<long long> out;
    std::istringstream lines(errorOutput());
    for (std::string line; std::getline(lines, line);) {
      long long hz = 0;
      if (std::sscanf(line.c_str(), "vexodde-sim: out of band: %lld Hz", &hz) == 1)
        out.push_back(hz);
    }
    return out;
  }

  // Sends `sig` and waits for the process; its wait status, or -1 when it is already gone.
  int kill(int sig) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, sig);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  std::string path_;
  std::string errPath_;  // the simulator's standard error
};

}  // namespace vexo::testing
