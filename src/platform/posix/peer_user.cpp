#include "platform/posix/peer_user.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace vexo::posix {

namespace {

constexpr unsigned kListen = 10;  // TCP_LISTEN, the state number the kernel reports

// One TCP socket-diagnostics request (an exact lookup, or a dump when `dump`); `each` sees
// every socket in the answer. 1: answered, 0: no such socket, -1: the interface failed.
int Diag(const inet_diag_req_v2& req, bool dump,
         const std::function<void(const inet_diag_msg&)>& each) {
  int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return -1;
  timeval limit{1, 0};  // the answer is there at once; never hang a listener on it
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  struct {
    nlmsghdr header;
    inet_diag_req_v2 body;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST | (dump ? NLM_F_DUMP : 0);
  message.header.nlmsg_seq = 1;
  message.body = req;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) != static_cast<ssize_t>(sizeof message)) {
    ::close(fd);
    return -1;
  }
  // The kernel answers while handling the request: the answer is queued by now.
  alignas(nlmsghdr) char buf[16384];
  int result = -1;
  for (bool more = true; more;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, static_cast<unsigned>(n));
         h = NLMSG_NEXT(h, n)) {
      if (h->nlmsg_type == NLMSG_DONE) {
        result = 1;
        more = false;
        break;
      }
      if (h->nlmsg_type == NLMSG_ERROR) {
        const auto* e = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
        result = h->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && e->error == -ENOENT ? 0 : -1;
        more = false;
        break;
      }
      if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
          h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
        each(*static_cast<const inet_diag_msg*>(NLMSG_DATA(h)));
        if (!dump) {  // an exact lookup answers with one message and no end marker
          result = 1;
          more = false;
          break;
        }
      }
    }
  }
  ::close(fd);
  return result;
}

inet_diag_req_v2 TcpRequest() {
  inet_diag_req_v2 req{};
  req.sdiag_family = AF_INET;
  req.sdiag_protocol = IPPROTO_TCP;
  req.idiag_states = ~0u;
  req.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  return req;
}

// Listening TCP sockets, through the interface: -1 when it fails. Only the listening table is
// walked (the state mask holds nothing else).
long DiagListenerUid(int port) {
  inet_diag_req_v2 req = TcpRequest();
  req.idiag_states = 1u << kListen;
  req.id.idiag_sport = htons(static_cast<std::uint16_t>(port));
  long uid = -1;
  int r = Diag(req, true, [&](const inet_diag_msg& m) {
    const in_addr_t local = m.id.idiag_src[0];
    if (m.idiag_state == kListen && ntohs(m.id.idiag_sport) == port &&
        (local == htonl(INADDR_LOOPBACK) || local == 0) && uid < 0)
      uid = static_cast<long>(m.idiag_uid);
  });
  return r < 0 ? -2 : uid;
}

}  // namespace

namespace peeruser {

bool DiagAvailable() {
  // 0 not known yet, 1 works, 2 missing. A dump of listeners answers (perhaps with none)
  // wherever the interface exists; an exact lookup cannot tell "no such socket" from "no
  // such interface" (both say ENOENT), so this is asked first, once.
  static std::atomic<int> state{0};
  int s = state.load();
  if (s == 0) {
    inet_diag_req_v2 req = TcpRequest();
    req.idiag_states = 1u << kListen;
    s = Diag(req, true, [](const inet_diag_msg&) {}) == 1 ? 1 : 2;
    state.store(s);
  }
  return s == 1;
}

namespace {

// One socket of /proc/net/tcp, as the scans need it.
struct TcpRow {
  unsigned localAddr = 0, localPort = 0, remoteAddr = 0, remotePort = 0, state = 0;
  unsigned long owner = 0, inode = 0;
};

// The uid of the first socket of the table `matches` takes, or -1.
long ScanTcpTable(const std::function<bool(const TcpRow&)>& matches) {
  FILE* f = std::fopen("/proc/net/tcp", "re");
  if (!f) return -1;
  char line[512];
  long uid = -1;
  bool heading = std::fgets(line, sizeof line, f) != nullptr;  // skipped
  while (heading && uid < 0 && std::fgets(line, sizeof line, f)) {
    TcpRow r;
    if (std::sscanf(line, " %*u: %8X:%4X %8X:%4X %X %*X:%*X %*X:%*X %*X %lu %*d %lu", &r.localAddr,
                    &r.localPort, &r.remoteAddr, &r.remotePort, &r.state, &r.owner, &r.inode) != 7)
      continue;
    if (matches(r)) uid = static_cast<long>(r.owner);
  }
  std::fclose(f);
  return uid;
}

}  // namespace

long ScanPeerUid(const sockaddr_in& peer, const sockaddr_in& ours) {
  // The peer's socket: its local end is the peer's address, its remote end ours; held by a
  // process.
  return ScanTcpTable([&](const TcpRow& r) {
    return r.localAddr == peer.sin_addr.s_addr && r.localPort == ntohs(peer.sin_port) &&
           r.remoteAddr == ours.sin_addr.s_addr && r.remotePort == ntohs(ours.sin_port) &&
           r.inode != 0;
  });
}

long ScanListenerUid(int port) {
  return ScanTcpTable([&](const TcpRow& r) {
    return r.state == kListen && static_cast<int>(r.localPort) == port &&
           (r.localAddr == htonl(INADDR_LOOPBACK) || r.localAddr == 0);
  });
}

}  // namespace peeruser

long LoopbackPeerUid(const sockaddr_in& peer, const sockaddr_in& ours) {
  if (!peeruser::DiagAvailable()) return peeruser::ScanPeerUid(peer, ours);
  // The peer's socket: its local end is the peer's address, its remote end ours.
  inet_diag_req_v2 req = TcpRequest();
  req.id.idiag_src[0] = peer.sin_addr.s_addr;
  req.id.idiag_sport = peer.sin_port;
  req.id.idiag_dst[0] = ours.sin_addr.s_addr;
  req.id.idiag_dport = ours.sin_port;
  long uid = -1;
  Diag(req, false, [&](const inet_diag_msg& m) {
    // The lookup may fall back to a listener on the peer's port: only the connected socket
    // counts, and only while a process holds it.
    if (m.idiag_state != kListen && m.id.idiag_sport == peer.sin_port &&
        m.id.idiag_dport == ours.sin_port && m.idiag_inode != 0)
      uid = static_cast<long>(m.idiag_uid);
  });
  return uid;
}

long LoopbackPeerUid(int fd) {
  sockaddr_in peer{}, ours{};
  socklen_t pl = sizeof peer, ol = sizeof ours;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&ours), &ol) != 0 ||
      peer.sin_family != AF_INET || !IsLoopback(peer.sin_addr))
    return -1;
  return LoopbackPeerUid(peer, ours);
}

long LoopbackListenerUid(int port) {
  if (peeruser::DiagAvailable()) {
    long uid = DiagListenerUid(port);
    if (uid != -2) return uid;
  }
  return peeruser::ScanListenerUid(port);
}

bool IsLoopback(const in_addr& address) {
  return (ntohl(address.s_addr) >> 24) == 127;
}

std::string UserName(long uid) {
  if (uid < 0) return "?";
  std::vector<char> buf(4096);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(static_cast<uid_t>(uid), &pw, buf.data(), buf.size(), &found) == 0 && found &&
      found->pw_name)
    return found->pw_name;
  return std::to_string(uid);
}

}  // namespace vexo::posix
