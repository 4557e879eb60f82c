#include "platform/posix/tcp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/posix/peer_user.h"

namespace vexo::posix {

using platform::TcpClientId;
using platform::TcpError;

namespace tcpsrv {

struct Client {
  std::uint64_t key = 0;  // its entry in the epoll set
  platform::TcpPeer peer;
  std::string userKey;  // whose connections count together: "uid N", or the peer's address
  std::chrono::steady_clock::time_point lastHeard;  // connected, or last sent something
};

struct ListenerState {
  std::uint64_t key = 0;  // its entry in the epoll set
  int fd = -1;
  int port = 0;
  std::shared_ptr<platform::TcpHandlers> handlers;
  std::map<TcpClientId, Client> clients;
  TcpClientId nextClient = 1;
  // After accept failed for lack of resources (EMFILE and the like) the listener, still
  // readable, rests out of the epoll set until this time, then is armed again.
  std::chrono::steady_clock::time_point restUntil{};
  std::chrono::milliseconds rest{0};  // the current rest, doubled on each failure up to 1 s
  bool resting = false;
};

// One socket in the epoll set: a listener, or a client of a listener.
struct Entry {
  int fd = -1;
  std::shared_ptr<ListenerState> owner;
  TcpClientId client = 0;  // 0: the listener itself
};

struct Core : std::enable_shared_from_this<Core> {
  explicit Core(platform::EventLoop* l) : loop(l) {
    epfd = ::epoll_create1(EPOLL_CLOEXEC);
    stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  ~Core() {
    for (auto& [key, e] : entries) ::close(e.fd);
    if (epfd >= 0) ::close(epfd);
    if (stopFd >= 0) ::close(stopFd);
  }

  platform::EventLoop* loop;
  int epfd = -1;
  int stopFd = -1;
  std::uint64_t nextKey = 1;
  std::map<std::uint64_t, Entry> entries;

  // Watcher hand-shake.
  std::thread watcher;
  std::mutex mutex;
  std::condition_variable cv;
  bool pumped = false;
  bool stopping = false;
  std::chrono::steady_clock::time_point wakeAt{};  // the earliest end of a listener's rest

  std::uint64_t add(int fd, std::shared_ptr<ListenerState> owner, TcpClientId client) {
    std::uint64_t key = nextKey++;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = key;
    if (::epoll_ctl(epfd, EPOLL_CTL_ADD, fd, &ev) != 0) return 0;
    entries[key] = Entry{fd, std::move(owner), client};
    return key;
  }

  void remove(std::uint64_t key) {
    auto it = entries.find(key);
    if (it == entries.end()) return;
    ::epoll_ctl(epfd, EPOLL_CTL_DEL, it->second.fd, nullptr);
    ::close(it->second.fd);
    entries.erase(it);
  }

  void closeClient(ListenerState& l, TcpClientId id) {
    auto it = l.clients.find(id);
    if (it == l.clients.end()) return;
    remove(it->second.key);
    l.clients.erase(it);
  }

  // The peer of a new connection on `fd`, accepted from `from`.
  static platform::TcpPeer peerOf(int fd, const sockaddr_in& from) {
    platform::TcpPeer p;
    char text[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    p.address = std::string(text) + ":" + std::to_string(ntohs(from.sin_port));
    p.loopback = from.sin_family == AF_INET && IsLoopback(from.sin_addr);
    if (p.loopback) p.uid = LoopbackPeerUid(fd);
    if (p.uid >= 0) {
      p.user = UserName(p.uid);
      p.ownUser = p.uid == static_cast<long>(::getuid());
    }
    return p;
  }

  // Closes the client idle the longest among those of `userKey` ("" for all) to make room.
  void evictIdlest(const std::shared_ptr<ListenerState>& l, const std::string& userKey) {
    auto victim = l->clients.end();
    for (auto it = l->clients.begin(); it != l->clients.end(); ++it) {
      if (!userKey.empty() && it->second.userKey != userKey) continue;
      if (victim == l->clients.end() || it->second.lastHeard < victim->second.lastHeard)
        victim = it;
    }
    if (victim == l->clients.end()) return;
    TcpClientId id = victim->first;
    platform::TcpPeer peer = victim->second.peer;
    closeClient(*l, id);
    auto handlers = l->handlers;
    if (handlers->onEvict) handlers->onEvict(id, peer);
  }

  void closeListener(ListenerState& l) {
    while (!l.clients.empty()) closeClient(l, l.clients.begin()->first);
    remove(l.key);
    l.fd = -1;
  }

  void arm(const ListenerState& l, std::uint32_t events) {
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = l.key;
    ::epoll_ctl(epfd, EPOLL_CTL_MOD, l.fd, &ev);
  }

  // Takes a listener out of the epoll set for a rest, so a readable listener whose accept fails
  // does not wake the engine over and over.
  void rest(ListenerState& l) {
    using namespace std::chrono;
    l.rest = std::clamp(l.rest * 2, milliseconds(50), milliseconds(1000));
    l.restUntil = steady_clock::now() + l.rest;
    l.resting = true;
    arm(l, 0);
    std::lock_guard lock(mutex);
    if (wakeAt == steady_clock::time_point{} || l.restUntil < wakeAt) wakeAt = l.restUntil;
  }

  // Arms again the listeners whose rest is over.
  void endRests() {
    const auto now = std::chrono::steady_clock::now();
    for (auto& [key, e] : entries) {
      ListenerState& l = *e.owner;
      if (e.client != 0 || !l.resting || l.restUntil > now) continue;
      l.resting = false;
      arm(l, EPOLLIN);
    }
  }

  void acceptOn(const std::shared_ptr<ListenerState>& l) {
    for (;;) {
      sockaddr_in from{};
      socklen_t len = sizeof from;
      int fd =
          ::accept4(l->fd, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) rest(*l);
        return;  // EAGAIN: all taken; anything else: try again on the next event
      }
      l->rest = std::chrono::milliseconds(0);
      Client c;
      c.peer = peerOf(fd, from);
      auto handlers = l->handlers;
      if (handlers->admit && !handlers->admit(c.peer)) {
        ::close(fd);
        if (l->fd < 0) return;
        continue;
      }
      c.userKey = c.peer.uid >= 0 ? "uid " + std::to_string(c.peer.uid)
                                  : c.peer.address.substr(0, c.peer.address.rfind(':'));
      // A new client always gets in: the idlest of its user's, or of all, makes room.
      std::size_t theirs = 0;
      for (const auto& [id, other] : l->clients) theirs += other.userKey == c.userKey;
      if (theirs >= PosixTcpServer::kMaxClientsPerUser) evictIdlest(l, c.userKey);
      if (l->fd >= 0 && l->clients.size() >= PosixTcpServer::kMaxClients) evictIdlest(l, "");
      if (l->fd < 0) {  // a handler closed the listener
        ::close(fd);
        return;
      }
      TcpClientId id = l->nextClient++;
      std::uint64_t key = add(fd, l, id);
      if (key == 0) {
        ::close(fd);
        continue;
      }
      c.key = key;
      c.lastHeard = std::chrono::steady_clock::now();
      l->clients[id] = std::move(c);
      if (handlers->onConnect) handlers->onConnect(id);
      if (l->fd < 0) return;  // the handler closed the listener
    }
  }

  void readFrom(std::uint64_t key) {
    char buf[4096];
    std::size_t total = 0;
    while (total < PosixTcpServer::kReadChunk) {
      auto it = entries.find(key);
      if (it == entries.end()) return;  // closed by a handler
      std::shared_ptr<ListenerState> l = it->second.owner;
      TcpClientId id = it->second.client;
      ssize_t n = ::recv(it->second.fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
      auto handlers = l->handlers;
      if (n <= 0) {
        closeClient(*l, id);
        if (handlers->onClose) handlers->onClose(id);
        return;
      }
      total += static_cast<std::size_t>(n);
      if (auto c = l->clients.find(id); c != l->clients.end())
        c->second.lastHeard = std::chrono::steady_clock::now();
      if (handlers->onData)
        handlers->onData(id, std::string_view(buf, static_cast<std::size_t>(n)));
    }
  }

  int pump(double timeoutSeconds) {
    epoll_event events[32];
    int ms = timeoutSeconds <= 0 ? 0 : static_cast<int>(std::ceil(timeoutSeconds * 1000));
    endRests();
    int n = ::epoll_wait(epfd, events, 32, ms);
    for (int i = 0; i < n; ++i) {
      auto it = entries.find(events[i].data.u64);
      if (it == entries.end()) continue;  // closed by an earlier handler of this pump
      if (it->second.client == 0) {
        acceptOn(it->second.owner);
      } else {
        readFrom(events[i].data.u64);
      }
    }
    return n < 0 ? 0 : n;
  }

  // The watcher thread: wakes the engine when a socket is ready, touches none itself.
  void watch() {
    pollfd fds[2] = {{epfd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    for (;;) {
      int timeoutMs = -1;  // sleep until a socket is ready, or a listener's rest ends
      {
        std::lock_guard lock(mutex);
        if (wakeAt != std::chrono::steady_clock::time_point{}) {
          auto left = std::chrono::ceil<std::chrono::milliseconds>(
              wakeAt - std::chrono::steady_clock::now());
          timeoutMs = static_cast<int>(std::max<long long>(0, left.count()));
          wakeAt = {};
        }
      }
      if (::poll(fds, 2, timeoutMs) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      {
        std::lock_guard lock(mutex);
        pumped = false;
      }
      std::weak_ptr<Core> weak = weak_from_this();
      loop->post([weak] {
        auto core = weak.lock();
        if (!core) return;
        core->pump(0);
        {
          std::lock_guard lock(core->mutex);
          core->pumped = true;
        }
        core->cv.notify_all();
      });
      std::unique_lock lock(mutex);
      cv.wait(lock, [this] { return pumped || stopping; });
      if (stopping) return;
    }
  }

  void stop() {
    if (!watcher.joinable()) return;
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    cv.notify_all();
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(stopFd, &one, sizeof one);
    watcher.join();
  }
};

class Listener : public platform::TcpListener {
 public:
  Listener(std::shared_ptr<Core> core, std::shared_ptr<ListenerState> state)
      : core_(std::move(core)), state_(std::move(state)) {}
  ~Listener() override { core_->closeListener(*state_); }

  int port() const override { return state_->port; }
  std::size_t clientCount() const override { return state_->clients.size(); }

  bool send(TcpClientId client, std::string_view bytes) override {
    auto it = state_->clients.find(client);
    if (it == state_->clients.end()) return false;
    int fd = core_->entries[it->second.key].fd;
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n == static_cast<ssize_t>(bytes.size())) return true;
    core_->closeClient(*state_, client);  // gone, or not reading its replies
    return false;
  }

  void close(TcpClientId client) override { core_->closeClient(*state_, client); }

 private:
  std::shared_ptr<Core> core_;
  std::shared_ptr<ListenerState> state_;
};

TcpError bindError(int e) {
  switch (e) {
    case EADDRINUSE:
      return TcpError::kPortTaken;
    case EADDRNOTAVAIL:
      return TcpError::kBadAddress;
    case EACCES:
    case EPERM:
      return TcpError::kNotAllowed;
    default:
      return TcpError::kFailed;
  }
}

}  // namespace tcpsrv

PosixTcpServer::PosixTcpServer(platform::EventLoop* loop)
    : core_(std::make_shared<tcpsrv::Core>(loop)) {
  if (loop) core_->watcher = std::thread([core = core_.get()] { core->watch(); });
}

PosixTcpServer::~PosixTcpServer() {
  core_->stop();
}

int PosixTcpServer::pump(double timeoutSeconds) {
  return core_->pump(timeoutSeconds);
}

std::unique_ptr<platform::TcpListener> PosixTcpServer::listen(const std::string& address, int port,
                                                              platform::TcpHandlers handlers,
                                                              TcpError& error) {
  if (port < 0 || port > 65535) {
    error = TcpError::kBadPort;
    return nullptr;
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<std::uint16_t>(port));
  const std::string numeric = address == "localhost" ? "127.0.0.1" : address;
  if (::inet_pton(AF_INET, numeric.c_str(), &sa.sin_addr) != 1) {
    error = TcpError::kBadAddress;
    return nullptr;
  }
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = TcpError::kFailed;
    return nullptr;
  }
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);  // a restart within TIME_WAIT
  // A full queue of unaccepted connections drops a new connection's first packet, which the
  // client sends again only a second later: the queue is as long as the system allows.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    error = tcpsrv::bindError(errno);
    ::close(fd);
    return nullptr;
  }
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);

  auto state = std::make_shared<tcpsrv::ListenerState>();
  state->fd = fd;
  state->port = ntohs(sa.sin_port);
  state->handlers = std::make_shared<platform::TcpHandlers>(std::move(handlers));
  state->key = core_->add(fd, state, 0);
  if (state->key == 0) {
    ::close(fd);
    error = TcpError::kFailed;
    return nullptr;
  }
  error = TcpError::kOk;
  return std::make_unique<tcpsrv::Listener>(core_, std::move(state));
}

}  // namespace vexo::posix
