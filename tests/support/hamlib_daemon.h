// HamlibDaemon: a rigctld or rotctld started by a test on a free loopback port, in front of a
// device path (a simulator's pseudo-terminal). Stopped when this goes; kill() makes it die
// mid-pass, start() brings it back on the same port.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vexo::testing {

// 127.0.0.1:port (0: any free port).
inline sockaddr_in LoopbackAddress(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A loopback TCP port nobody listens on now.
inline int FreeLoopbackPort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = LoopbackAddress(0);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

class HamlibDaemon {
 public:
  // program: "rigctld" or "rotctld"; model: the library's model number; device: its path;
  // extra: further arguments.
  HamlibDaemon(std::string program, int model, std::string device,
               std::vector<std::string> extra = {})
      : program_(std::move(program)),
        model_(model),
        device_(std::move(device)),
        extra_(std::move(extra)),
        port_(FreeLoopbackPort()) {}
  ~HamlibDaemon() { kill(SIGTERM); }
  HamlibDaemon(const HamlibDaemon&) = delete;
  HamlibDaemon& operator=(const HamlibDaemon&) = delete;

  // Starts the daemon and waits (up to 10 s) until it answers a query from its device: a
  // daemon that only listens may not have its device open yet, and a client's first
  // commands would then time out on a busy machine.
  bool start() {
    std::vector<std::string> args = {
        program_,    "-m", std::to_string(model_), "-r", device_, "-s", "9600", "-T",
        "127.0.0.1", "-t", std::to_string(port_)};
    args.insert(args.end(), extra_.begin(), extra_.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, program_.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
      return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (answers()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void kill(int sig) {
    if (pid_ <= 0) return;
    ::kill(pid_, sig);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  // "127.0.0.1:PORT": the address the network model is given.
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

 private:
  // One query on a fresh connection ("f" to rigctld, "p" to rotctld) that comes back without
  // an error report.
  bool answers() const {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = LoopbackAddress(port_);
    timeval wait{2, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    bool ok = false;
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      const std::string query = program_ == "rotctld" ? "p\n" : "f\n";
      char reply[256];
      ssize_t n = 0;
      if (::write(s, query.data(), query.size()) == static_cast<ssize_t>(query.size()))
        n = ::read(s, reply, sizeof reply);
      ok = n > 0 && std::string(reply, static_cast<size_t>(n)).rfind("RPRT -", 0) != 0;
    }
    ::close(s);
    return ok;
  }

  std::string program_;
  int model_;
  std::string device_;
  std::vector<std::string> extra_;
  int port_;
  pid_t pid_ = -1;
};

}  // namespace vexo::testing
