#include "platform/posix/peer_user.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/posix/dde_socket_dir.h"

namespace vexo::posix {
namespace {

struct Lookup {
  const char* name;
  std::function<long(const sockaddr_in& peer, const sockaddr_in& ours)> peerUid;
  std::function<long(int port)> listenerUid;
};

// The lookup the listeners use (the kernel's per-socket answer where it has one) and the
// socket-table scan it falls back to must give the same answers.
const Lookup kLookups[] = {
    {"default", [](auto& p, auto& o) { return LoopbackPeerUid(p, o); }, &LoopbackListenerUid},
    {"table scan", &peeruser::ScanPeerUid, &peeruser::ScanListenerUid},
};

sockaddr_in Name(int fd, bool peer) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (peer)
    ::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len);
  else
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return a;
}

// A loopback connection made by a child running as `uid`; returns our accepted end, or -1.
// The child holds its end until `release` is written to, then closes it and exits.
int ConnectionFrom(uid_t uid, int listenFd, int port, pid_t& child, int& release) {
  int p[2];
  if (::pipe(p) != 0) return -1;
  child = ::fork();
  if (child == 0) {
    ::close(p[1]);
    if (uid != ::getuid() && (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0))
      _exit(1);
    int fd = ddesock::ConnectLoopback(port, 2);
    char c;
    if (::read(p[0], &c, 1) < 0) _exit(1);  // until released
    ::close(fd);
    _exit(fd >= 0 ? 0 : 1);
  }
  ::close(p[0]);
  release = p[1];
  for (int i = 0; i < 200; ++i) {
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) return fd;
    ::usleep(10000);
  }
  return -1;
}

TEST(PeerUser, NamesTheUserHoldingThePeersSocketAndNoOneOnceItIsGone) {
  int port = 0;
  int listenFd = ddesock::ListenLoopback(0, port);
  ASSERT_GE(listenFd, 0);
  std::vector<uid_t> users{::getuid()};
  if (::getuid() == 0) users.push_back(65534);  // nobody: a user other than the listener's
  for (uid_t uid : users) {
    pid_t child = -1;
    int release = -1;
    int fd = ConnectionFrom(uid, listenFd, port, child, release);
    ASSERT_GE(fd, 0);
    const sockaddr_in peer = Name(fd, true), ours = Name(fd, false);
    for (const Lookup& l : kLookups) {
      SCOPED_TRACE(std::string(l.name) + ", uid " + std::to_string(uid));
      EXPECT_EQ(l.peerUid(peer, ours), static_cast<long>(uid));
      sockaddr_in elsewhere = ours;  // the same peer, to another of our ports: not this one
      elsewhere.sin_port = htons(static_cast<std::uint16_t>(port == 65535 ? 1 : port + 1));
      EXPECT_EQ(l.peerUid(peer, elsewhere), -1);
    }
    // The peer closes first: its socket waits out TIME_WAIT held by no process, which the
    // kernel lists as root's.
    ASSERT_EQ(::write(release, "x", 1), 1);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0);
    for (const Lookup& l : kLookups) {
      SCOPED_TRACE(std::string(l.name) + " after the peer closed, uid " + std::to_string(uid));
      EXPECT_EQ(l.peerUid(peer, ours), -1);
    }
    ::close(release);
    ::close(fd);
  }
  for (const Lookup& l : kLookups) {
    SCOPED_TRACE(l.name);
    EXPECT_EQ(l.listenerUid(port), static_cast<long>(::getuid()));
  }
  ::close(listenFd);
  for (const Lookup& l : kLookups) {
    SCOPED_TRACE(std::string(l.name) + " after the listener closed");
    EXPECT_EQ(l.listenerUid(port), -1);
  }
}

}  // namespace
}  // namespace vexo::posix
