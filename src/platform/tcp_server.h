// TcpServer: listening TCP sockets for line-oriented endpoints (the Hamlib NET ports).
//
// A listener is bound to one address and port. Each client it accepts gets an id, unique for
// that listener; the bytes a client sends are handed over as they arrive (the endpoint frames
// them into lines), and a reply goes out with send() in one write, so a client that reads a
// reply with a single recv() gets all of it. Destroying a listener releases its port and
// closes every client it accepted.
//
// Threads: every method here is called on the engine thread, and the handlers run there too:
// the real implementation posts its work on the engine's EventLoop (or is pumped by its
// owner), never running a handler on an I/O thread.
//
// Failures are results: listen() returns nullptr with a TcpError; send() to a client that is
// gone, or that stopped reading so its reply would not fit, returns false and closes it.
//
// Who may connect: each new connection is shown to the endpoint's admit() (its peer: address,
// and on loopback the user owning the peer's socket) before it counts; one refused is closed
// at once. A new connection always gets in: when a listener holds its most clients in all, or
// from that peer's user, the client idle the longest (of that user, or of all) is closed to
// make room and reported to onEvict(). Idle means nothing received since connecting, so a
// client that sends commands is never the first to go.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vexo::platform {

using TcpClientId = std::uint64_t;

enum class TcpError {
  kOk = 0,
  kPortTaken,   // another socket holds the address and port
  kBadAddress,  // not a numeric IPv4 address (or "localhost"), or not one of this machine
  kBadPort,     // outside 1..65535
  kNotAllowed,  // the system refused (a privileged port, a sandbox)
  kFailed,      // anything else
};

// The other end of a connection.
struct TcpPeer {
  std::string address;    // "127.0.0.1:51234"
  bool loopback = false;  // from this machine over 127.0.0.0/8
  long uid = -1;          // the user owning the peer's socket (loopback only); -1 unknown
  std::string user;       // that user's login name ("" when unknown)
  bool ownUser = false;   // the user this program runs as
};

struct TcpHandlers {
  // Whether this peer may connect; unset: everyone.
  std::function<bool(const TcpPeer&)> admit;
  std::function<void(TcpClientId)> onConnect;
  std::function<void(TcpClientId, std::string_view bytes)> onData;
  // The client hung up or its connection broke; not called for close() by the engine.
  std::function<void(TcpClientId)> onClose;
  // The client was closed to make room for a new connection (after its onConnect, in place
  // of onClose).
  std::function<void(TcpClientId, const TcpPeer&)> onEvict;
};

class TcpListener {
 public:
  virtual ~TcpListener() = default;  // releases the port, closes every client
  // The port bound (the one asked for, or the one the system chose for 0).
  virtual int port() const = 0;
  virtual std::size_t clientCount() const = 0;
  // Sends `bytes` in one write. False when the client is gone or could not take them all
  // (it is then closed, without onClose).
  virtual bool send(TcpClientId client, std::string_view bytes) = 0;
  // Closes one client; unknown ids are ignored. No onClose follows.
  virtual void close(TcpClientId client) = 0;
};

class TcpServer {
 public:
  virtual ~TcpServer() = default;
  // Listens on address:port (port 0: any free port). nullptr with `error` on failure.
  virtual std::unique_ptr<TcpListener> listen(const std::string& address, int port,
                                              TcpHandlers handlers, TcpError& error) = 0;
};

}  // namespace vexo::platform
