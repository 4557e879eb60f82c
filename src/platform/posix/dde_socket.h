// SocketDdeTransport: the real link transport, over local stream sockets.
//
// Each served service is a socket in the private link directory (see dde_socket_dir.h);
// optionally, all services of this transport are also reachable on a TCP listener bound to
// 127.0.0.1, for a tracking program behind a bridge. The wire format is dde_wire.h,
// written down for other programs in docs/link-protocol.md.
//
// Threads: one I/O thread per transport accepts, reads and writes every socket. Server
// work (execute and poke handlers) and advise notifications are posted as tasks on the
// engine EventLoop, whose post() must be thread-safe; log lines too, so the log callback
// runs on the engine thread. Requests are answered by the I/O thread from the published
// values. Client calls wait for the answer or the request time-out (2 s by default), never
// spinning: through the engine's waiter (setWaiter) where it can wait, else in poll().
//
// Who may talk: over the local socket only this user's processes (the directory is 0700,
// and each accepted peer's uid is checked with SO_PEERCRED; a client also checks the
// server's uid); over TCP only loopback peers that send the listener's token first (a file
// only this user can read) and, where the system names the peer's user, are this user.
//
// Robustness: a message over 64 KiB, an unknown verb, a malformed body, a message that
// arrives out of turn, a peer that stops in the middle of a message for longer than the
// stall time-out (5 s), a peer that stops reading its notifications (over 1 MiB queued),
// and a peer that disconnects mid-message each end that one conversation with a log line;
// the other conversations go on. Served conversations are capped in all and per peer (the
// idlest closed to make room for a new one; refusals and such closings are logged once, then
// counted once a minute); a
// connection that does not initiate within 10 s, or an initiated one without advise links
// silent for 30 minutes, is closed. When accepting fails for want of resources (EMFILE), the
// listener rests for a growing pause instead of spinning on a socket that stays readable. A stale
// socket file (nobody listening) is replaced when the service is registered; a live one makes
// registration fail.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/dde.h"
#include "platform/event_loop.h"

namespace vexo::posix {

namespace ddesock {
struct Core;
}

class SocketDdeTransport : public platform::DdeTransport {
 public:
  using Log = std::function<void(const std::string&)>;
  struct Options {
    std::string directory;                                 // empty: ddesock::DefaultDirectory()
    double requestTimeout = platform::kDdeRequestTimeout;  // seconds
    double stallTimeout = 5.0;             // seconds a half-received message may wait for its rest
    std::size_t maxQueuedBytes = 1 << 20;  // unsent bytes to one peer before it is dropped
    // Conversations served at once: in all, and per peer (a local process; on TCP the user
    // owning the peer's socket). A connection beyond either still gets in: the idlest one
    // (of that peer, or of all) is closed for it, never-initiated connections first.
    std::size_t maxConnections = 64;
    std::size_t maxConnectionsPerPeer = 16;
    double initiateTimeout = 10.0;  // seconds a new connection may take to initiate
    // Seconds an initiated conversation without advise links may stay silent.
    double idleTimeout = 1800.0;
  };

  explicit SocketDdeTransport(platform::EventLoop& loop, Log log = {});
  SocketDdeTransport(platform::EventLoop& loop, Log log, Options options);
  ~SocketDdeTransport() override;
  SocketDdeTransport(const SocketDdeTransport&) = delete;
  SocketDdeTransport& operator=(const SocketDdeTransport&) = delete;

  std::unique_ptr<platform::DdeConversation> connect(const std::string& service,
                                                     const std::string& topic, int& error) override;
  std::unique_ptr<platform::DdeService> registerService(const std::string& name,
                                                        int& error) override;
  void setWaiter(Waiter wait) override;

  // Also serves every registered service on 127.0.0.1:port (port 0 picks a free one,
  // reported in boundPort). Returns 0, or the errno of the failure (also logged). Once.
  // A TCP client must send the listener's token first: a fresh random one is written to
  // ddesock::TokenPath(directory(), boundPort), mode 0600, and removed when the transport
  // ends. A TCP client may also register a service it serves on another loopback port
  // (a bridge); connect() then reaches that service there while the registration lasts.
  int listenTcp(int port, int& boundPort);
  // A conversation with a service served on 127.0.0.1:port, sending `token` first; an
  // empty token is read from that port's token file in the link directory.
  std::unique_ptr<platform::DdeConversation> connectTcp(int port, const std::string& service,
                                                        const std::string& topic, int& error,
                                                        std::string token = "");

  // The link directory in use.
  const std::string& directory() const;

 private:
  std::shared_ptr<ddesock::Core> core_;
};

}  // namespace vexo::posix
