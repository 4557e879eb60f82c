/*
 * Finds and checks the private link directory, builds the socket and token paths inside it, opens
 * the local and loopback sockets, and makes, stores, reads and compares the TCP token. Socket
 * calls hand back a descriptor or -1 with errno set. Calls that return a message use "" for
 * success. SocketPath yields the path that ListenUnix, ConnectUnix and SomeoneListens take, and a
 * caller must test it for "" first. The token goes from NewToken through WriteTokenFile to
 * ReadTokenFile on the client's side, and SameToken compares two of them.
 */
#include "platform/posix/dde_socket_dir.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dde.h"

namespace vexo::posix::ddesock {

// For uid 1000 with /run/user/1000 owned by that user and not writable by others, the result is
// /run/user/1000/vexodde-dde. With XDG_RUNTIME_DIR unset or relative it is /tmp/vexodde-dde-1000.
// Nothing is created or checked here; that is CheckDirectory's part.
std::string DefaultDirectory() {
  const std::string withUid = "/vexodde-dde-" + std::to_string(getuid());
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (!xdg || xdg[0] != '/') return "/tmp" + withUid;
  // A runtime directory shared with other users (XDG_RUNTIME_DIR=/tmp, say) would give
  // every user the same link directory, and only the first could have it.
  struct stat st {};
  bool own = ::stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
             (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  return std::string(xdg) + (own ? "/vexodde-dde" : withUid);
}

std::string CheckDirectory(const std::string& dir, bool create) {
  // An existing directory is no error at this point, because the checks below judge it just like a
  // new one.
  if (create && mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return "cannot create link directory " + dir + ": " + std::strerror(errno);
  }
  struct stat st {};
  // lstat does not follow a symlink, so a link pointing at a directory fails the S_ISDIR test
  // instead of passing as its target.
  if (lstat(dir.c_str(), &st) != 0) {
    return "link directory " + dir + " is not there: " + std::strerror(errno);
  }
  if (!S_ISDIR(st.st_mode))
    return "link directory " + dir + " is not a directory (or is a symlink)";
  if (st.st_uid != getuid()) return "link directory " + dir + " belongs to another user";
  // The mask includes the setuid, setgid and sticky bits, so 01700 is refused as well as 0755. A
  // wrong mode is reported, not corrected.
  if ((st.st_mode & 07777) != 0700) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return "link directory " + dir + " has mode " + mode + ", not 0700";
  }
  return "";
}

// Changes ASCII letters only, whatever the locale, so a service name maps to the same socket file
// in every process.
std::string Lower(std::string s) {
  for (auto& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string SocketPath(const std::string& dir, const std::string& service) {
  if (!platform::ValidDdeServiceName(service)) return "";
  std::string path = dir + "/" + Lower(service);
  // sun_path must also hold the terminating NUL, so with its 108 bytes on Linux the longest usable
  // path is 107 characters.
  if (path.size() >= sizeof(sockaddr_un::sun_path)) return "";
  return path;
}

namespace {

sockaddr_un UnixAddress(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // Copies at most one byte less than the array holds; the zeroed struct supplies the NUL. A
  // longer path would be cut short, which SocketPath prevents by returning "" for it.
  std::memcpy(a.sun_path, path.c_str(), std::min(path.size(), sizeof a.sun_path - 1));
  return a;
}

sockaddr_in LoopbackAddress(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Blocking connect bounded by SO_SNDTIMEO (a full backlog of a hung server waits that
// long), then the fd is made non-blocking for the transport's I/O thread.
int ConnectBounded(int domain, const sockaddr* addr, socklen_t len, double timeoutSeconds) {
  int fd = socket(domain, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeoutSeconds);
  // The fraction becomes microseconds: 0.5 s gives tv_sec 0 and tv_usec 500000. A time-out of 0
  // would set no limit at all, since the kernel reads a zero timeval as waiting forever.
  tv.tv_usec = static_cast<suseconds_t>((timeoutSeconds - std::floor(timeoutSeconds)) * 1e6);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  int rc;
  do {
    rc = ::connect(fd, addr, len);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // close() may overwrite errno, so the cause of the failed connect is kept for the caller.
    int e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

// The queue of connections not yet accepted is as long as the system allows: while it is full
// a new TCP connection's first packet is dropped and sent again only a second later, which a
// burst of connects meets whenever the I/O thread is kept off the processor for a moment.
int Listening(int fd, const sockaddr* addr, socklen_t len) {
  if (fd < 0) return -1;
  if (bind(fd, addr, len) != 0 || listen(fd, SOMAXCONN) != 0) {
    int e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

}  // namespace

int ConnectUnix(const std::string& path, double timeoutSeconds) {
  sockaddr_un a = UnixAddress(path);
  return ConnectBounded(AF_UNIX, reinterpret_cast<sockaddr*>(&a), sizeof a, timeoutSeconds);
}

int ConnectLoopback(int port, double timeoutSeconds) {
  sockaddr_in a = LoopbackAddress(port);
  return ConnectBounded(AF_INET, reinterpret_cast<sockaddr*>(&a), sizeof a, timeoutSeconds);
}

// The kernel supplies these credentials for a local socket, so the peer cannot choose them. -1
// means unknown and must not be taken for a uid.
long PeerUid(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return -1;
  return static_cast<long>(cred.uid);
}

int ListenUnix(const std::string& path) {
  sockaddr_un a = UnixAddress(path);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return Listening(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

int ListenLoopback(int port, int& boundPort) {
  sockaddr_in a = LoopbackAddress(port);
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  // Lets a restarted program bind its port again while old connections on it are still in
  // TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  fd = Listening(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  if (fd < 0) return -1;
  socklen_t len = sizeof a;
  // With port 0 the kernel picks the port at bind, so the real number has to be read back.
  // boundPort is left alone on failure.
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  boundPort = ntohs(a.sin_port);
  return fd;
}

bool SomeoneListens(const std::string& path) {
  int fd = ConnectUnix(path, 0.5);
  // Only a refused connection (a leftover socket file) or a missing file proves that nobody
  // listens. Other failures, such as a time-out on a full backlog, count as a live server, so its
  // file is not taken for stale.
  if (fd < 0) return errno != ECONNREFUSED && errno != ENOENT;
  close(fd);
  return true;
}

}  // namespace vexo::posix::ddesock

namespace vexo::posix::ddesock {

std::string TokenPath(const std::string& dir, int port) {
  return dir + "/tcp-token-" + std::to_string(port);
}

// Returns 32 random bytes as 64 hex digits, or "" when the system cannot supply them all.
std::string NewToken() {
  unsigned char bytes[32];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  // The fallback keeps the bytes already obtained and reads just the rest.
  if (got < sizeof bytes) {
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    while (got < sizeof bytes) {
      ssize_t n = read(fd, bytes + got, sizeof bytes - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    close(fd);
    if (got < sizeof bytes) return "";
  }
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) {
    // High half first: byte 0xa7 becomes "a7".
    hex.push_back(kHex[b >> 4]);
    hex.push_back(kHex[b & 15]);
  }
  return hex;
}

std::string WriteTokenFile(const std::string& path, const std::string& token,
                           unsigned long& inode) {
  // The temporary file sits in the same directory, so the rename replaces the token file in one
  // step and a reader finds either the old file or the complete new one.
  std::string tmp = path + ".XXXXXX";
  int fd = mkstemp(tmp.data());  // mode 0600
  if (fd < 0) return "cannot write " + path + ": " + std::strerror(errno);
  std::string text = token + "\n";
  bool ok = fchmod(fd, 0600) == 0 &&
            write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
            fsync(fd) == 0;
  int e = errno;
  struct stat st {};
  ok = ok && fstat(fd, &st) == 0;
  close(fd);
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    if (ok) e = errno;
    unlink(tmp.c_str());
    return "cannot write " + path + ": " + std::strerror(e);
  }
  // A rename keeps the inode, so the number taken from the open temporary file also identifies the
  // final one. It is set on success only.
  inode = st.st_ino;
  return "";
}

std::string ReadTokenFile(const std::string& path, std::string& token) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return "cannot read the token file " + path + ": " + std::strerror(errno);
  struct stat st {};
  std::string problem;
  // The checks use the open descriptor, not the path, so they apply to the very file that is read
  // even if the path is replaced meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    problem = "the token file " + path + " is not a regular file";
  } else if (st.st_uid != getuid()) {
    problem = "the token file " + path + " belongs to another user";
  } else if ((st.st_mode & 077) != 0) {
    problem = "the token file " + path + " is readable by other users";
  }
  char buf[256];
  ssize_t n = problem.empty() ? read(fd, buf, sizeof buf) : 0;
  close(fd);
  if (!problem.empty()) return problem;
  std::string text(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  // Removes the newline that WriteTokenFile appends, which would otherwise make the comparison
  // fail.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  if (text.empty()) return "the token file " + path + " is empty";
  token = text;
  return "";
}

bool SameToken(const std::string& a, const std::string& b) {
  // Every byte of the longer one is looked at whatever the contents.
  std::size_t n = std::max(a.size(), b.size());
  // Differing lengths count as a difference from the start. Missing bytes are read as 0 below, so
  // without this a string would equal itself with a NUL appended.
  unsigned diff = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned>(x ^ y);
  }
  return diff == 0;
}

}  // namespace vexo::posix::ddesock
