// Who is at the other end of a loopback TCP connection: the user owning the peer's socket.
//
// The kernel lists every TCP socket with its owner in /proc/net/tcp. A socket no process
// holds any more (the peer closed it at once: TIME_WAIT, an orphan) is listed with uid 0 and
// inode 0; such an entry says nothing about who opened it and is not taken as an answer.
#pragma once

#include <netinet/in.h>

#include <string>

namespace vexo::posix {

// The uid owning the peer's end of a connection from `peer` to our port `ourPort` on
// loopback, or -1 when it cannot be found (gone, not on this machine, /proc unreadable).
long LoopbackPeerUid(const sockaddr_in& peer, int ourPort);

// The same for an accepted IPv4 socket (its addresses read from the socket).
long LoopbackPeerUid(int fd);

// Whether an IPv4 address (network byte order) is a loopback one (127.0.0.0/8).
bool IsLoopback(const in_addr& address);

// The login name of `uid`, or its number when it has none.
std::string UserName(long uid);

}  // namespace vexo::posix
