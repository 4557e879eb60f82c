// InProcTcp: listening sockets without a network, for tests on virtual time.
//
// The engine listens as on the real server; the test plays the clients: connect() to a port,
// send() bytes (the endpoint's handler runs at once, on the calling thread, which is the
// engine's), read what the endpoint wrote, each write kept apart so "one reply, one write"
// can be checked, and hang up. occupy() makes a port look taken by another program.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/tcp_server.h"

namespace vexo::sim {

class InProcTcp : public platform::TcpServer {
 public:
  InProcTcp();
  ~InProcTcp() override;
  std::unique_ptr<platform::TcpListener> listen(const std::string& address, int port,
                                                platform::TcpHandlers handlers,
                                                platform::TcpError& error) override;

  // Test side.
  void occupy(int port) { occupied_.insert(port); }
  bool listening(int port) const;
  std::string address(int port) const;  // the address a port listens on, "" when it does not
  // A new client of the listener on `port`, from `peer` (by default a process of this user);
  // 0 when nothing listens there or the endpoint refused the peer. No cap, no eviction.
  platform::TcpClientId connect(int port, const platform::TcpPeer& peer = OwnPeer());
  static platform::TcpPeer OwnPeer() {
    return platform::TcpPeer{"127.0.0.1:40000", true, 1000, "station", true};
  }
  // Bytes from a client; false when it is closed.
  bool send(platform::TcpClientId client, const std::string& bytes);
  void hangUp(platform::TcpClientId client);
  bool open(platform::TcpClientId client) const;
  // The writes the endpoint made to a client since the last take, one string per write.
  std::vector<std::string> takeWrites(platform::TcpClientId client);
  // The same, joined.
  std::string take(platform::TcpClientId client);

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::set<int> occupied_;
};

}  // namespace vexo::sim
