// Where link services live on disk, and the socket plumbing shared by both ends.
//
// One local stream socket per served service, named by the service name lower-cased, in
// a private directory: $XDG_RUNTIME_DIR/vexodde-dde/ when the runtime directory is the
// user's own (owned by the user, writable by nobody else), $XDG_RUNTIME_DIR/vexodde-dde-<uid>/
// when it is shared (XDG_RUNTIME_DIR=/tmp), /tmp/vexodde-dde-<uid>/ when XDG_RUNTIME_DIR is
// unset or not absolute. The directory must be a real directory (not
// a symlink), owned by this user, mode 0700; it is created so, and any other state is
// refused rather than repaired, because it is what keeps other users off the station.
// Used by the socket transport (dde_socket.*).
#pragma once

#include <string>

namespace vexo::posix::ddesock {

// The directory to use (not checked), from the environment.
std::string DefaultDirectory();

// Makes sure `dir` exists (create = true) and is safe as described above. Returns "" when
// it is, else the reason for a log line.
std::string CheckDirectory(const std::string& dir, bool create);

// Socket path of a service in `dir`; "" when the name is invalid or the path too long.
std::string SocketPath(const std::string& dir, const std::string& service);

// ASCII lower case, for names that match without regard to case.
std::string Lower(std::string s);

// Connects a stream socket to a local path (unix = true) or to 127.0.0.1:port, waiting at
// most timeoutSeconds. Returns the non-blocking fd, or -1 with errno set.
int ConnectUnix(const std::string& path, double timeoutSeconds);
int ConnectLoopback(int port, double timeoutSeconds);

// uid of the process at the other end of a local socket, or -1.
long PeerUid(int fd);

// Listening sockets; -1 with errno set on failure. ListenLoopback binds 127.0.0.1 only;
// port 0 picks a free port, reported in boundPort.
int ListenUnix(const std::string& path);
int ListenLoopback(int port, int& boundPort);

// True when something accepts connections on the socket path (a live server).
bool SomeoneListens(const std::string& path);

// The TCP listener's token: a TCP client proves it is this user by sending it first. The
// token is 32 random bytes as 64 hex digits, kept in a file only the user can read, in the
// link directory beside the sockets, one file per listening port.
std::string TokenPath(const std::string& dir, int port);
// A new random token; "" when the system has no randomness to give.
std::string NewToken();
// Writes `token` to `path` atomically (temporary file 0600, fsync, rename). Returns "" or
// the reason for a log line; `inode` is the written file's.
std::string WriteTokenFile(const std::string& path, const std::string& token, unsigned long& inode);
// Reads a token file, which must be a regular file of this user, readable by no one else.
// Returns "" with `token` set, or the reason.
std::string ReadTokenFile(const std::string& path, std::string& token);
// Compares two tokens in a time that does not depend on where they differ.
bool SameToken(const std::string& a, const std::string& b);

}  // namespace vexo::posix::ddesock
