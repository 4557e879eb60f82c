#include "platform/posix/peer_user.h"

#include <arpa/inet.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace vexo::posix {

long LoopbackPeerUid(const sockaddr_in& peer, int ourPort) {
  FILE* f = std::fopen("/proc/net/tcp", "re");
  if (!f) return -1;
  char line[512];
  long uid = -1;
  std::fgets(line, sizeof line, f);  // the heading
  while (uid < 0 && std::fgets(line, sizeof line, f)) {
    unsigned localAddr = 0, localPort = 0, remoteAddr = 0, remotePort = 0;
    unsigned long owner = 0, inode = 0;
    if (std::sscanf(line, " %*u: %8X:%4X %8X:%4X %*X %*X:%*X %*X:%*X %*X %lu %*d %lu", &localAddr,
                    &localPort, &remoteAddr, &remotePort, &owner, &inode) != 6)
      continue;
    // The peer's socket: its local end is the peer's address, its remote end our port; held
    // by a process (a socket without an inode is listed as root's, whoever opened it).
    if (localAddr == peer.sin_addr.s_addr && localPort == ntohs(peer.sin_port) &&
        static_cast<int>(remotePort) == ourPort && inode != 0)
      uid = static_cast<long>(owner);
  }
  std::fclose(f);
  return uid;
}

long LoopbackPeerUid(int fd) {
  sockaddr_in peer{}, ours{};
  socklen_t pl = sizeof peer, ol = sizeof ours;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&ours), &ol) != 0 ||
      peer.sin_family != AF_INET || !IsLoopback(peer.sin_addr))
    return -1;
  return LoopbackPeerUid(peer, ntohs(ours.sin_port));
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
