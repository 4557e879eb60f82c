// The socket transport's shared state and its I/O thread (internal to dde_socket.*).
//
// Core is shared by the transport, its service and conversation objects (which may
// outlive it) and the I/O thread. Everything in it is guarded by `mutex`, except the
// advise callbacks of a ClientState, which only the engine thread touches. Only the I/O
// thread closes connection and listener sockets; the engine thread asks for it by marking
// a connection closing or queueing a listener in closeFds, then waking the thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/dde.h"
#include "platform/event_loop.h"
#include "platform/log_throttle.h"
#include "platform/posix/dde_socket.h"
#include "platform/posix/dde_wire.h"

namespace vexo::posix::ddesock {

using SteadyClock = std::chrono::steady_clock;
using OnChange = std::function<void(const std::string&)>;

struct TopicState {
  platform::DdeTopicHandlers handlers;
  std::map<std::string, std::string> items;  // lower-cased item -> value
};

struct ServiceState {
  std::string name;         // as registered
  std::string key;          // lower-cased
  std::string path;         // its socket file
  unsigned long inode = 0;  // of the socket file we bound, so we never unlink another's
  int listenFd = -1;
  bool gone = false;
  std::map<std::string, TopicState> topics;  // lower-cased topic
};

// The engine side of one client conversation.
struct ClientState {
  ClientState();
  ~ClientState();
  int wakeFd = -1;  // eventfd: the I/O thread signals an answer or the end
  bool open = true;
  bool waiting = false;
  bool answered = false;
  wire::Message answer;
  std::uint64_t connId = 0;
  std::string name;                                          // "service|topic", for log lines
  std::map<std::string, std::shared_ptr<OnChange>> advises;  // engine thread only
  void signal();
};

struct Conn {
  std::uint64_t id = 0;
  int fd = -1;
  std::string peer;                  // for log lines
  std::string peerKey;               // who the peer is, for the per-peer cap (server side only)
  bool tcp = false;                  // accepted on the TCP listener: must send the token first
  bool authenticated = false;        // sent the right token
  std::set<std::string> registered;  // lower-cased services it serves (a registration)
  SteadyClock::time_point lastHeard = SteadyClock::now();
  wire::Reader reader;
  bool partialTimed = false;
  SteadyClock::time_point partialSince;
  std::string out;       // bytes not yet written
  bool closing = false;  // close once `out` is written
  // Server side: the listener's service (null on TCP until the initiate names one).
  std::shared_ptr<ServiceState> service;
  bool initiated = false;
  std::string topic;              // lower-cased
  std::set<std::string> advised;  // lower-cased items
  // Client side.
  std::shared_ptr<ClientState> client;
};

struct Core : std::enable_shared_from_this<Core> {
  Core(platform::EventLoop& loop, SocketDdeTransport::Log log, SocketDdeTransport::Options o);
  ~Core();

  platform::EventLoop& loop;
  SocketDdeTransport::Log log;
  SocketDdeTransport::Options options;
  // How client calls wait (SocketDdeTransport::setWaiter). Engine thread only.
  platform::DdeTransport::Waiter waiter;

  std::mutex mutex;
  int wakeFd = -1;  // eventfd: wakes the I/O thread
  bool stopping = false;
  bool stopped = false;
  std::uint64_t nextId = 1;
  std::map<std::uint64_t, std::unique_ptr<Conn>> conns;
  std::map<std::string, std::shared_ptr<ServiceState>> services;  // lower-cased name
  std::vector<int> closeFds;  // listeners for the I/O thread to close
  int tcpFd = -1;
  // The TCP listener's token (hex) and its file, removed at stop.
  std::string tcpToken;
  std::string tokenPath;
  unsigned long tokenInode = 0;
  // Services other programs serve on 127.0.0.1 and registered over an authenticated TCP
  // connection: lower-cased name -> where, and the connection that holds the registration.
  struct Remote {
    std::string name;
    int port = 0;
    std::uint64_t connId = 0;
  };
  std::map<std::string, Remote> remotes;
  // Listeners resting after an accept failure (EMFILE, ...): fd -> until when, and the
  // length of the last rest.
  std::map<int, SteadyClock::time_point> restingUntil;
  std::map<int, double> restSeconds;
  // Refused and evicted connections: the first logged, then a count a minute.
  platform::LogThrottle refusals{"refused connections"};
  platform::LogThrottle evictions{"idle connections closed to make room"};
  std::thread thread;

  void start();
  void stop();
  void wake();
  // Posts a log line to the engine loop.
  void logLine(const std::string& line);
  // Adds a connection (mutex held); returns its id.
  std::uint64_t adopt(std::unique_ptr<Conn> conn);
  // Ends a conversation: the peer gets a Terminate if it can still take one.
  void terminate(Conn& conn);
  // Closes a connection at once (I/O thread, mutex held); reason "" for a normal end.
  void drop(std::uint64_t id, const std::string& reason);

 private:
  void run();
  void pollOnce(std::unique_lock<std::mutex>& lock);
  void acceptOn(int listenFd, const std::shared_ptr<ServiceState>& service);
  void readFrom(Conn& conn);
  bool drain(Conn& conn);  // false: the connection was dropped
  bool serverMessage(Conn& conn, const wire::Message& m);
  bool clientMessage(Conn& conn, const wire::Message& m);
  void initiate(Conn& conn, const wire::Message& m);
  // The first message on a TCP connection; false when the connection was dropped.
  bool authenticate(Conn& conn, const wire::Message& m);
  void registerRemote(Conn& conn, const wire::Message& m);
  void postToServer(Conn& conn, std::function<void(const platform::DdeTopicHandlers&)> fn);
  void flush(Conn& conn);
  void checkStalls();
  void flushAll();
  int pollTimeoutMs() const;
  bool resting(int listenFd, SteadyClock::time_point now) const;
  // Room for another served conversation of this peer: at the cap (of the peer, or in all)
  // the idlest connection is closed, so a new one always gets in.
  void makeRoom(const std::string& peerKey, const std::string& peer);
  // Logs a refused connection, throttled.
  void refused(const std::string& line);
};

}  // namespace vexo::posix::ddesock
