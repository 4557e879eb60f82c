// The socket transport's I/O thread: accepting, reading, answering and writing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/posix/dde_socket_core.h"
#include "platform/posix/dde_socket_dir.h"
#include "platform/posix/peer_user.h"

namespace vexo::posix::ddesock {

using wire::Verb;

namespace {

// One read takes the whole eventfd counter and resets it to 0; the next fails with EAGAIN and ends
// the loop. The descriptor must be non-blocking, or that second read would hang the I/O thread.
void DrainEventFd(int fd) {
  std::uint64_t v;
  while (read(fd, &v, sizeof v) > 0) {
  }
}

bool OutOfResources(int err) {
  return err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM;
}

std::string VerbHex(std::uint8_t verb) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%02X", verb);
  return b;
}

}  // namespace

ClientState::ClientState() : wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ClientState::~ClientState() {
  if (wakeFd >= 0) close(wakeFd);
}

// The result of the write can be ignored: it fails with EAGAIN only when the counter is full, and
// then wakeFd is readable already and the waiter wakes anyway.
void ClientState::signal() {
  std::uint64_t one = 1;
  ssize_t n = write(wakeFd, &one, sizeof one);
  (void)n;
}

Core::Core(platform::EventLoop& l, SocketDdeTransport::Log lg, SocketDdeTransport::Options o)
    : loop(l),
      log(std::move(lg)),
      options(std::move(o)),
      wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Core::~Core() {
  stop();
  if (wakeFd >= 0) close(wakeFd);
}

// The thread holds a bare this, so the object must outlive it. The destructor therefore calls
// stop(), which joins the thread, before any member goes away.
void Core::start() {
  thread = std::thread([this] { run(); });
}

// Makes the poll in pollOnce return, so that output queued or state changed by another thread is
// handled now. It touches only wakeFd and needs no lock.
void Core::wake() {
  std::uint64_t one = 1;
  ssize_t n = write(wakeFd, &one, sizeof one);
  (void)n;
}

// Posts the line to the event loop instead of calling log here, since the callers in this file
// hold the mutex. The task carries its own copy of log and does not depend on Core still existing.
void Core::logLine(const std::string& line) {
  if (!log) return;
  loop.post([log = log, line] { log(line); });
}

// Ids count up and are not reused, so an id saved by pollOnce or by a sweep finds nothing once its
// connection is dropped, even if a newer connection got the same descriptor number.
std::uint64_t Core::adopt(std::unique_ptr<Conn> conn) {
  conn->id = nextId++;
  std::uint64_t id = conn->id;
  conns[id] = std::move(conn);
  return id;
}

// Only queues the goodbye: closing makes flush send what is left in out and then drop the
// connection. Answers queued earlier go out first, and a second call adds nothing.
void Core::terminate(Conn& conn) {
  if (conn.closing) return;
  conn.out += wire::Encode(Verb::Terminate);
  conn.closing = true;
}

// Closes the connection and destroys its Conn, so no reference to it may be used afterwards; drain
// and the message handlers return false to say so. An id already gone is ignored, and output still
// in out is discarded.
void Core::drop(std::uint64_t id, const std::string& reason) {
  auto it = conns.find(id);
  if (it == conns.end()) return;
  Conn& c = *it->second;
  close(c.fd);
  if (c.client) {
    // Marked closed before the signal, so that a thread waiting for an answer wakes and can see
    // that none will come.
    c.client->open = false;
    c.client->signal();
  }
  if (!reason.empty()) logLine("link: conversation with " + c.peer + " ended: " + reason);
  // A registration lasts as long as the connection that made it, so the entries carrying this id
  // go too. erase returns the next iterator, hence the loop steps forward itself only when it
  // keeps an entry.
  for (auto r = remotes.begin(); r != remotes.end();) {
    if (r->second.connId == id) {
      logLine("link: " + r->second.name +
              " is no longer served on 127.0.0.1:" + std::to_string(r->second.port));
      r = remotes.erase(r);
    } else {
      ++r;
    }
  }
  conns.erase(it);
}

// Sets stopping under the mutex, then joins with it released, because the I/O thread needs the
// mutex to get out of pollOnce. Only after the join is the shared state torn down. A later call,
// such as the destructor's, returns at stopped.
void Core::stop() {
  {
    std::lock_guard lock(mutex);
    if (stopped) return;
    stopping = true;
  }
  wake();
  if (thread.joinable()) thread.join();
  std::lock_guard lock(mutex);
  for (auto& [id, c] : conns) {
    close(c->fd);
    if (c->client) {
      c->client->open = false;
      c->client->signal();
    }
  }
  conns.clear();
  for (int fd : closeFds) close(fd);
  closeFds.clear();
  for (auto& [key, s] : services) {
    close(s->listenFd);
    struct stat st {};
    // The path is removed only while it still names the recorded file: if another process has put
    // its own socket there, the inode differs and that one stays.
    if (lstat(s->path.c_str(), &st) == 0 && st.st_ino == s->inode) unlink(s->path.c_str());
    s->gone = true;
  }
  services.clear();
  if (tcpFd >= 0) close(tcpFd);
  tcpFd = -1;
  remotes.clear();
  if (!tokenPath.empty()) {
    struct stat st {};
    if (lstat(tokenPath.c_str(), &st) == 0 && st.st_ino == tokenInode) unlink(tokenPath.c_str());
  }
  stopped = true;
}

// Holds the mutex for the thread's whole life except while poll waits. Other threads get at the
// shared state only in those gaps, and the handlers called from here do no locking of their own.
void Core::run() {
  std::unique_lock lock(mutex);
  while (!stopping) pollOnce(lock);
}

void Core::pollOnce(std::unique_lock<std::mutex>& lock) {
  // fds and slots are filled in step, so slots[i] tells what fds[i] is. Connections are kept by id
  // because an earlier handler in the same pass may drop them, services by shared_ptr so that
  // their state survives while the mutex is released.
  struct Slot {
    int kind;  // 0 wake, 1 service listener, 2 TCP listener, 3 connection
    std::uint64_t id;
    std::shared_ptr<ServiceState> service;
  };
  std::vector<pollfd> fds;
  std::vector<Slot> slots;
  fds.push_back({wakeFd, POLLIN, 0});
  slots.push_back({0, 0, nullptr});
  const auto now = SteadyClock::now();
  for (auto& [key, s] : services) {
    // A resting listener is left out of this poll; pollTimeoutMs ends the wait when its rest is
    // over.
    if (resting(s->listenFd, now)) continue;
    fds.push_back({s->listenFd, POLLIN, 0});
    slots.push_back({1, 0, s});
  }
  if (tcpFd >= 0 && !resting(tcpFd, now)) {
    fds.push_back({tcpFd, POLLIN, 0});
    slots.push_back({2, 0, nullptr});
  }
  for (auto& [id, c] : conns) {
    short events = POLLIN;
    // POLLOUT is asked for only while output waits. An idle socket is nearly always writable, and
    // poll would otherwise return at once, over and over.
    if (!c->out.empty()) events |= POLLOUT;
    fds.push_back({c->fd, events, 0});
    slots.push_back({3, id, nullptr});
  }
  int timeout = pollTimeoutMs();
  lock.unlock();
  int n = poll(fds.data(), fds.size(), timeout);
  lock.lock();
  // These are closed only after poll has returned, so that poll is not left watching a number that
  // was closed and reused under it.
  for (int fd : closeFds) close(fd);
  closeFds.clear();
  if (stopping) return;
  if (n > 0) {
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      const Slot& slot = slots[i];
      if (slot.kind == 0) {
        DrainEventFd(wakeFd);
      } else if (slot.kind == 1) {
        // The service may have been withdrawn while the mutex was free and its listener closed
        // just above, so gone is tested before the number is used.
        if (!slot.service->gone) acceptOn(fds[i].fd, slot.service);
      } else if (slot.kind == 2) {
        if (tcpFd >= 0) acceptOn(tcpFd, nullptr);
      } else {
        auto it = conns.find(slot.id);
        // Any event leads to a read, be it POLLHUP, POLLERR or a bare POLLOUT: read then reports
        // the failure, or EAGAIN when nothing is there. Writing is left to flushAll.
        if (it != conns.end()) readFrom(*it->second);
      }
    }
  }
  // Both calls run even when poll timed out or only wakeFd fired. That is how output queued by
  // other threads gets sent and how the deadlines are enforced.
  flushAll();
  checkStalls();
}

// Accepts until accept4 fails. With a service it is a local socket, and a peer whose uid is
// unknown or different is refused. Without one it is the TCP listener, where an unknown uid may
// pass because authenticate still demands the token. makeRoom runs before adopt, so the newcomer
// is neither counted nor chosen as the victim.
void Core::acceptOn(int listenFd, const std::shared_ptr<ServiceState>& service) {
  for (;;) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    int fd =
        accept4(listenFd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      if (OutOfResources(errno)) {
        // The pending connection stays queued and the listener stays readable: polling it
        // again at once would spin. Rest it, longer each time, until accepting works again.
        double& rest = restSeconds[listenFd];
        if (rest == 0)
          logLine(std::string("link: cannot accept connections (") + std::strerror(errno) +
                  "); trying again shortly");
        // The rests are 0.05, 0.1, 0.2, 0.4 and 0.8 s, then 1 s each, as 1.6 is cut to 1. Only the
        // first failure of a series is logged, while rest is still 0.
        rest = rest == 0 ? 0.05 : std::min(rest * 2, 1.0);
        restingUntil[listenFd] =
            SteadyClock::now() +
            std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(rest));
      }
      return;  // EAGAIN, or a transient error the next poll retries
    }
    // A success ends the series: the next failure is logged again and starts from 0.05 s.
    restSeconds.erase(listenFd);
    restingUntil.erase(listenFd);
    auto conn = std::make_unique<Conn>();
    conn->fd = fd;
    conn->service = service;
    if (service) {
      ucred cred{};
      socklen_t cl = sizeof cred;
      const bool known = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &cl) == 0;
      if (!known || cred.uid != getuid()) {
        refused("link: refused a connection to " + service->name + " from " +
                (known ? "user " + UserName(cred.uid) + " (uid " + std::to_string(cred.uid) + ")"
                       : std::string("an unknown process")));
        close(fd);
        continue;
      }
      conn->peer = service->name + " peer";
      // The per-peer cap counts by this key: by process on a local socket, by user on TCP, or by
      // address when the TCP user is unknown.
      conn->peerKey = "pid " + std::to_string(cred.pid);
    } else {
      auto* in = reinterpret_cast<sockaddr_in*>(&addr);
      // Only the first byte of the address is tested, so the whole loopback block passes and not
      // just one address.
      if (addr.ss_family != AF_INET || (ntohl(in->sin_addr.s_addr) >> 24) != 127) {
        refused("link: refused a TCP connection from outside this machine");
        close(fd);
        continue;
      }
      char peerAddr[INET_ADDRSTRLEN] = "?";
      inet_ntop(AF_INET, &in->sin_addr, peerAddr, sizeof peerAddr);
      conn->peer = std::string(peerAddr) + ":" + std::to_string(ntohs(in->sin_port));
      long uid = LoopbackPeerUid(fd);
      if (uid >= 0 && uid != static_cast<long>(getuid())) {
        refused("link: refused a TCP connection from " + conn->peer + " of user " + UserName(uid) +
                " (uid " + std::to_string(uid) + ")");
        close(fd);
        continue;
      }
      conn->peerKey = uid >= 0 ? "uid " + std::to_string(uid) : std::string("tcp ") + peerAddr;
      conn->tcp = true;
    }
    makeRoom(conn->peerKey, conn->peer);
    adopt(std::move(conn));
  }
}

bool Core::resting(int listenFd, SteadyClock::time_point now) const {
  auto it = restingUntil.find(listenFd);
  return it != restingUntil.end() && now < it->second;
}

// Looks first at this peer's connections, then at everybody's, and drops at most one each time.
// With a cap of 4 and four counted, one goes and the newcomer makes four again. The second round
// counts afresh, so a drop in the first may already have made the room.
void Core::makeRoom(const std::string& peerKey, const std::string& peer) {
  for (bool ofThePeer : {true, false}) {
    std::size_t count = 0;
    Conn* victim = nullptr;
    // Idlest first: a connection that never started a conversation, then the one silent the
    // longest; a registered bridge last, since others reach a service through it.
    auto rank = [](const Conn& c) {
      // Tuples compare from left to right and false sorts before true, so lastHeard decides only
      // between connections that are alike in the first two.
      return std::make_tuple(!c.registered.empty(), c.initiated, c.lastHeard);
    };
    for (auto& [id, c] : conns) {
      if (c->client || c->closing) continue;  // our own conversations with other programs
      if (ofThePeer && c->peerKey != peerKey) continue;
      ++count;
      if (!victim || rank(*c) < rank(*victim)) victim = c.get();
    }
    const std::size_t cap = ofThePeer ? options.maxConnectionsPerPeer : options.maxConnections;
    if (count < cap || !victim) continue;
    for (const std::string& line :
         evictions.note("link: closed the idle connection of " + victim->peer + " (" +
                        victim->peerKey + ") to make room for " + peer + " (" + peerKey + ")"))
      logLine(line);
    drop(victim->id, "");
  }
}

void Core::refused(const std::string& line) {
  for (const std::string& l : refusals.note(line)) logLine(l);
}

// Takes at most 64 reads of 16 KiB, 1 MiB in all, per call. What stays in the socket makes the
// next poll return at once.
void Core::readFrom(Conn& conn) {
  char buf[16384];
  // Bounded so one flooding peer cannot starve the others; poll brings us back.
  for (int pass = 0; pass < 64; ++pass) {
    ssize_t n = read(conn.fd, buf, sizeof buf);
    if (n > 0) {
      conn.lastHeard = SteadyClock::now();
      conn.reader.feed(buf, static_cast<std::size_t>(n));
      // false means that drain dropped the connection: conn no longer exists and may not be
      // touched again.
      if (!drain(conn)) return;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // A reset is a hang-up with our last answer unread: the same as an end of stream.
    if (n == 0 || errno == ECONNRESET) {
      // Bytes left in the reader mean that a message was cut short. A hang-up between messages is
      // normal and is not logged.
      drop(conn.id, conn.reader.partial() ? "disconnected in the middle of a message" : "");
    } else {
      drop(conn.id, std::strerror(errno));
    }
    return;
  }
}

// Handles each complete message in the reader. True means that it needs more bytes, false that the
// connection is gone.
bool Core::drain(Conn& conn) {
  for (;;) {
    wire::Message m;
    switch (conn.reader.next(m)) {
      case wire::Reader::Status::NeedMore:
        return true;
      case wire::Reader::Status::TooLong:
        drop(conn.id, "message of " + std::to_string(conn.reader.lastLength()) +
                          " bytes is over the 64 KiB limit");
        return false;
      case wire::Reader::Status::UnknownVerb:
        drop(conn.id, "unknown verb " + VerbHex(conn.reader.lastVerb()));
        return false;
      case wire::Reader::Status::Malformed:
        drop(conn.id, "malformed message (verb " + VerbHex(conn.reader.lastVerb()) + ")");
        return false;
      case wire::Reader::Status::Message:
        break;
    }
    // Later messages are still decoded, so a framing error drops the connection at once, but none
    // is acted on while the last output drains.
    if (conn.closing) continue;  // we already said goodbye
    bool kept = conn.client ? clientMessage(conn, m) : serverMessage(conn, m);
    if (!kept) return false;
  }
}

// Binds the conversation to a service and a topic, both compared in lower case. A local connection
// already has its service and the name must agree with it; a TCP client's is looked up. The reader
// has checked the field count, so both texts exist. After a refusal, closing lets flush send the
// Nack before the drop.
void Core::initiate(Conn& conn, const wire::Message& m) {
  std::string key = Lower(m.texts[0]);
  auto svc = conn.service;
  if (!svc) {
    auto it = services.find(key);
    if (it != services.end()) svc = it->second;
  }
  std::string topic = Lower(m.texts[1]);
  if (!svc || svc->gone || svc->key != key || svc->topics.count(topic) == 0) {
    conn.out += wire::EncodeNack(platform::kDdeNoServer);
    conn.closing = true;
    return;
  }
  conn.service = svc;
  conn.topic = topic;
  conn.initiated = true;
  // The log label grows, for example, from "Quotes peer" to "Quotes|Live (Quotes peer)", with the
  // topic in the client's own spelling.
  conn.peer = svc->name + "|" + m.texts[1] + " (" + conn.peer + ")";
  conn.out += wire::Encode(Verb::Ack);
}

// Runs fn on the event loop with the topic's handlers. The weak pointers turn the task into
// nothing when the core or service has gone, and the topic is looked up again because it may have
// been withdrawn meanwhile. shared_from_this needs a Core that is owned by a shared_ptr.
void Core::postToServer(Conn& conn, std::function<void(const platform::DdeTopicHandlers&)> fn) {
  std::weak_ptr<Core> weakCore = shared_from_this();
  std::weak_ptr<ServiceState> weakSvc = conn.service;
  loop.post([weakCore, weakSvc, topic = conn.topic, fn = std::move(fn)] {
    auto core = weakCore.lock();
    auto svc = weakSvc.lock();
    if (!core || !svc) return;
    platform::DdeTopicHandlers handlers;
    {
      std::lock_guard lock(core->mutex);
      auto it = svc->topics.find(topic);
      if (svc->gone || it == svc->topics.end()) return;
      // Copied under the mutex but called after its release, so a handler that takes the mutex
      // itself does not deadlock.
      handlers = it->second.handlers;
    }
    fn(handlers);
  });
}

bool Core::authenticate(Conn& conn, const wire::Message& m) {
  // Refused either way with a Nack 285 (the answer a client waiting on its first message
  // understands) and the connection closed; the log names the reason, never the token.
  bool sent = m.verb == Verb::Auth;
  // The order matters: texts[0] is sure to exist only when the verb is Auth. An empty tcpToken
  // refuses every client, even one that sends an empty token.
  if (!sent || tcpToken.empty() || !SameToken(m.texts[0], tcpToken)) {
    logLine("link: refused TCP client " + conn.peer + ": " +
            (sent ? std::string("wrong token")
                  : "no token (sent " + VerbHex(static_cast<std::uint8_t>(m.verb)) + " first)"));
    conn.out += wire::EncodeNack(platform::kDdeRefused);
    conn.closing = true;
    return true;
  }
  conn.authenticated = true;
  conn.out += wire::Encode(Verb::Ack);
  return true;
}

void Core::registerRemote(Conn& conn, const wire::Message& m) {
  const std::string& name = m.texts[0];
  const std::string& portText = m.texts[1];
  char* end = nullptr;
  long port = portText.empty() ? 0 : std::strtol(portText.c_str(), &end, 10);
  std::string key = Lower(name);
  // The first test that matches gives the reason. An empty port text leaves port at 0 and stops at
  // port < 1, before *end would follow a null pointer; "80x" parses as 80 but leaves end on the x.
  // A refusal keeps the connection open.
  const char* why = !platform::ValidDdeServiceName(name) ? "not a valid service name"
                    : port < 1 || port > 65535 || *end   ? "not a port number"
                    : services.count(key)                ? "served by this program"
                    : remotes.count(key)                 ? "already registered"
                                                         : nullptr;
  if (why) {
    logLine("link: refused to register \"" + name + "\" from " + conn.peer + ": " + why);
    conn.out += wire::EncodeNack(platform::kDdeRefused);
    return;
  }
  remotes[key] = Remote{name, static_cast<int>(port), conn.id};
  // From here on serverMessage takes only Register and Terminate on this connection, and
  // checkStalls no longer times its silence.
  conn.registered.insert(key);
  logLine("link: " + name + " is served on 127.0.0.1:" + std::to_string(port) + " (registered by " +
          conn.peer + ")");
  conn.out += wire::Encode(Verb::Ack);
}

// Goes by the connection's state: TCP must authenticate first and then becomes either a
// registration or a conversation, while a local one begins with Initiate. Returns false once conn
// has been dropped.
bool Core::serverMessage(Conn& conn, const wire::Message& m) {
  if (conn.tcp && !conn.authenticated) return authenticate(conn, m);
  if (!conn.initiated && conn.tcp && (m.verb == Verb::Register || !conn.registered.empty())) {
    if (m.verb == Verb::Register) {
      registerRemote(conn, m);
      return true;
    }
    if (m.verb == Verb::Terminate) {
      drop(conn.id, "");
      return false;
    }
    drop(conn.id, "sent " + VerbHex(static_cast<std::uint8_t>(m.verb)) + " on a registration");
    return false;
  }
  if (!conn.initiated) {
    if (m.verb != Verb::Initiate) {
      drop(conn.id, "sent " + VerbHex(static_cast<std::uint8_t>(m.verb)) + " before initiate");
      return false;
    }
    initiate(conn, m);
    return true;
  }
  auto topicIt = conn.service->topics.find(conn.topic);
  // Worked out for each message, since a topic can vanish between two of them. topicIt may be end
  // and is followed only where offered holds.
  bool offered = !conn.service->gone && topicIt != conn.service->topics.end();
  auto refuse = [&](int error) { conn.out += wire::EncodeNack(static_cast<std::uint32_t>(error)); };
  switch (m.verb) {
    case Verb::Request: {
      // The comma queues the Nack and then returns true: a refused request does not end the
      // conversation.
      if (!offered) return refuse(platform::kDdeNotOpen), true;
      auto it = topicIt->second.items.find(Lower(m.texts[0]));
      std::string frame;
      if (it != topicIt->second.items.end()) frame = wire::Encode(Verb::Value, {it->second});
      // An empty frame covers both an unknown item and a value too long to encode: verb and count
      // take 5 bytes, so 65531 is the longest. An empty value still makes a frame of 9 bytes and
      // is answered.
      if (frame.empty()) return refuse(platform::kDdeRefused), true;
      conn.out += frame;
      return true;
    }
    case Verb::Poke:
      if (!offered || !topicIt->second.handlers.onPoke) return refuse(platform::kDdeRefused), true;
      postToServer(conn, [item = m.texts[0], text = m.texts[1]](const auto& h) {
        if (h.onPoke) h.onPoke(item, text);
      });
      // The Ack means that the poke was handed over; it does not wait for the handler to run.
      conn.out += wire::Encode(Verb::Ack);
      return true;
    case Verb::Execute:
      if (!offered || !topicIt->second.handlers.onExecute) {
        return refuse(platform::kDdeRefused), true;
      }
      postToServer(conn, [command = m.texts[0]](const auto& h) {
        if (h.onExecute) h.onExecute(command);
      });
      conn.out += wire::Encode(Verb::Ack);
      return true;
    case Verb::Advise:
      conn.advised.insert(Lower(m.texts[0]));
      conn.out += wire::Encode(Verb::Ack);
      return true;
    case Verb::Unadvise:
      conn.advised.erase(Lower(m.texts[0]));
      conn.out += wire::Encode(Verb::Ack);
      return true;
    case Verb::Terminate:
      drop(conn.id, "");
      return false;
    default:
      drop(conn.id,
           "sent " + VerbHex(static_cast<std::uint8_t>(m.verb)) + ", which a server does not take");
      return false;
  }
}

// Answers carry no id, so they are matched by state alone: one that comes with no question
// waiting, or a second one to the same question, ends the conversation.
bool Core::clientMessage(Conn& conn, const wire::Message& m) {
  ClientState& c = *conn.client;
  switch (m.verb) {
    case Verb::Ack:
    case Verb::Nack:
    case Verb::Value:
      if (!c.waiting || c.answered) {
        drop(conn.id, "sent an answer nobody asked for");
        return false;
      }
      c.answer = m;
      c.answered = true;
      c.signal();
      return true;
    case Verb::Data: {
      std::weak_ptr<Core> weakCore = shared_from_this();
      std::weak_ptr<ClientState> weakClient = conn.client;
      // The item is looked up at delivery and not here, so an unadvise or a close in the meantime
      // silences a change that is already queued.
      loop.post([weakCore, weakClient, item = Lower(m.texts[0]), text = m.texts[1]] {
        auto core = weakCore.lock();
        auto client = weakClient.lock();
        if (!core || !client) return;
        {
          std::lock_guard lock(core->mutex);
          if (!client->open) return;
        }
        auto it = client->advises.find(item);
        if (it == client->advises.end()) return;
        auto keep = it->second;  // the callback may unadvise itself
        (*keep)(text);
      });
      return true;
    }
    case Verb::Terminate:
      drop(conn.id, "");
      return false;
    default:
      drop(conn.id,
           "sent " + VerbHex(static_cast<std::uint8_t>(m.verb)) + ", which a client does not take");
      return false;
  }
}

// Sends until out is empty or the socket is full. Then too much unsent output drops the peer, and
// a closing connection is dropped once its last bytes are out. conn may be gone on return.
void Core::flush(Conn& conn) {
  while (!conn.out.empty()) {
    // MSG_NOSIGNAL makes a write to a departed peer fail with EPIPE instead of raising SIGPIPE,
    // which by default ends the process.
    ssize_t n = send(conn.fd, conn.out.data(), conn.out.size(), MSG_NOSIGNAL);
    if (n > 0) {
      conn.out.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // A peer that hung up is a disconnect, told the same way as one seen by read().
    bool hungUp = errno == EPIPE || errno == ECONNRESET;
    if (hungUp && conn.reader.partial()) {
      drop(conn.id, "disconnected in the middle of a message");
    } else {
      drop(conn.id, conn.closing || hungUp ? "" : std::string(std::strerror(errno)));
    }
    return;
  }
  if (conn.out.size() > options.maxQueuedBytes) {
    drop(conn.id,
         "the peer stopped reading (" + std::to_string(conn.out.size()) + " bytes waiting)");
  } else if (conn.closing && conn.out.empty()) {
    drop(conn.id, "");
  }
}

void Core::flushAll() {
  // Ids are gathered first because flush may drop a connection, and erasing it from conns would
  // break the loop's iterator. A closing connection is taken even with nothing to send, since
  // flush is what ends it.
  std::vector<std::uint64_t> ids;
  for (auto& [id, c] : conns) {
    if (!c->out.empty() || c->closing) ids.push_back(id);
  }
  for (auto id : ids) {
    auto it = conns.find(id);
    if (it != conns.end()) flush(*it->second);
  }
}

void Core::checkStalls() {
  auto now = SteadyClock::now();
  for (platform::LogThrottle* t : {&refusals, &evictions})
    if (std::string count = t->flush(now); !count.empty()) logLine("link: " + count);
  auto limit = std::chrono::duration<double>(options.stallTimeout);
  std::vector<std::uint64_t> stalled;
  for (auto& [id, c] : conns) {
    // The clock starts at the first pass that finds a partial message and is cleared only by a
    // pass that finds the buffer empty, so further bytes of the same message do not extend the
    // time.
    if (!c->reader.partial()) {
      c->partialTimed = false;
    } else if (!c->partialTimed) {
      c->partialTimed = true;
      c->partialSince = now;
    } else if (now - c->partialSince >= limit) {
      stalled.push_back(id);
    }
  }
  for (auto id : stalled) drop(id, "stalled in the middle of a message");

  // Served connections that never initiate, or initiated ones that fell silent with nothing
  // to be told, hold a place another program may need.
  std::vector<std::pair<std::uint64_t, std::string>> idle;
  for (auto& [id, c] : conns) {
    if (c->client || c->closing || !c->registered.empty()) continue;
    double quiet = std::chrono::duration<double>(now - c->lastHeard).count();
    if (!c->initiated && quiet >= options.initiateTimeout)
      idle.emplace_back(id, "no initiate within " +
                                std::to_string(static_cast<int>(options.initiateTimeout)) + " s");
    else if (c->initiated && c->advised.empty() && quiet >= options.idleTimeout)
      idle.emplace_back(id,
                        "idle for " + std::to_string(static_cast<int>(options.idleTimeout)) + " s");
  }
  for (auto& [id, why] : idle) drop(id, why);
}

int Core::pollTimeoutMs() const {
  auto now = SteadyClock::now();
  auto limit = std::chrono::duration<double>(options.stallTimeout);
  double best = -1;
  auto consider = [&best](double left) {
    if (best < 0 || left < best) best = left;
  };
  for (auto& [id, c] : conns) {
    // The exemptions match those in checkStalls and must change with them: a deadline counted here
    // but not acted on there would stay overdue.
    if (!c->client && !c->closing && c->registered.empty()) {
      double quiet = std::chrono::duration<double>(now - c->lastHeard).count();
      if (!c->initiated)
        consider(options.initiateTimeout - quiet);
      else if (c->advised.empty())
        consider(options.idleTimeout - quiet);
    }
    if (!c->reader.partial()) continue;
    // A partial message not yet timed gets its clock started by the next pass.
    consider(c->partialTimed ? std::chrono::duration<double>(c->partialSince + limit - now).count()
                             : 0);
  }
  for (auto& [fd, until] : restingUntil)
    if (now < until) consider(std::chrono::duration<double>(until - now).count());
  if (best < 0) return -1;
  // Rounded up so that poll does not wake just before the deadline and spin: 0.0504 s gives 50 + 1
  // = 51 ms.
  return best <= 0 ? 0 : static_cast<int>(best * 1000) + 1;
}

}  // namespace vexo::posix::ddesock
