// Who is at the other end of a loopback TCP connection: the user owning the peer's socket.
//
// The kernel answers for one socket, found by its addresses, through its socket-diagnostics
// netlink interface: a lookup costs the same however many sockets the machine has. Where
// that interface is missing the lookup reads the kernel's whole socket table
// (/proc/net/tcp), whose cost grows with every socket (a flood's closed connections too).
// A socket no process holds any more (the peer closed it at once: TIME_WAIT, an orphan) is
// reported with uid 0 and inode 0; such an entry says nothing about who opened it and is not
// taken as an answer.
#pragma once

#include <netinet/in.h>

#include <string>

namespace vexo::posix {

// The uid owning the peer's end of a connection from `peer` to `ours` on loopback, or -1
// when it cannot be found (gone, not on this machine, no way to ask).
long LoopbackPeerUid(const sockaddr_in& peer, const sockaddr_in& ours);

// The same for an accepted IPv4 socket (its addresses read from the socket).
long LoopbackPeerUid(int fd);

// The uid owning the socket listening on 127.0.0.1:port (or on every address), or -1.
long LoopbackListenerUid(int port);

// Whether an IPv4 address (network byte order) is a loopback one (127.0.0.0/8).
bool IsLoopback(const in_addr& address);

// The login name of `uid`, or its number when it has none.
std::string UserName(long uid);

namespace peeruser {
// The same lookups through the socket table only (what is used where the netlink interface is
// missing), for tests that compare the two.
long ScanPeerUid(const sockaddr_in& peer, const sockaddr_in& ours);
long ScanListenerUid(int port);
// Whether the netlink interface answers on this system.
bool DiagAvailable();
}  // namespace peeruser

}  // namespace vexo::posix
