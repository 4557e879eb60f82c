// PosixTcpServer: listening TCP sockets on epoll, served on the engine thread.
//
// All sockets (listeners and clients) are non-blocking and registered in one epoll set. The
// engine thread does every accept, read, write and close, inside pump(). Two ways to drive it:
//  - with an EventLoop (the program): a watcher thread sleeps in poll() on the epoll set and,
//    when something is ready, posts one pump() to the loop and waits until it ran, so the
//    engine is woken on readiness and never polls; the watcher touches no socket itself;
//  - without one (tests on virtual time): the owner calls pump(timeout) between its own steps.
//
// Limits: at most kMaxClients clients per listener, and kMaxClientsPerUser from one user (on
// loopback the user owning the peer's socket, otherwise the peer's address): beyond either,
// the client idle the longest (of that user, or of all) is closed for the new one. At most
// kReadChunk bytes are read from one client per pump, so one chatty client cannot starve
// the others.
#pragma once

#include <memory>

#include "platform/event_loop.h"
#include "platform/tcp_server.h"

namespace vexo::posix {

namespace tcpsrv {
struct Core;
}

class PosixTcpServer : public platform::TcpServer {
 public:
  static constexpr std::size_t kMaxClients = 64;
  static constexpr std::size_t kMaxClientsPerUser = 16;
  static constexpr std::size_t kReadChunk = 16 * 1024;

  // loop: where the watcher posts its pumps; nullptr: the owner pumps.
  explicit PosixTcpServer(platform::EventLoop* loop = nullptr);
  ~PosixTcpServer() override;
  PosixTcpServer(const PosixTcpServer&) = delete;
  PosixTcpServer& operator=(const PosixTcpServer&) = delete;

  std::unique_ptr<platform::TcpListener> listen(const std::string& address, int port,
                                                platform::TcpHandlers handlers,
                                                platform::TcpError& error) override;

  // Serves what is ready, waiting at most `timeoutSeconds` for something to be (0: no wait).
  // Engine thread. Returns the number of socket events handled.
  int pump(double timeoutSeconds = 0);

 private:
  std::shared_ptr<tcpsrv::Core> core_;
};

}  // namespace vexo::posix
