// The listening-socket implementation: readiness wakes the engine loop, handlers run on the
// engine thread, replies go out in one write, and failures are results.
#include "platform/posix/tcp_server.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/posix_event_loop.h"
#include "platform/posix/system_clock.h"

namespace vexo {
namespace {

using platform::TcpClientId;
using platform::TcpError;

int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(static_cast<std::uint16_t>(port));
  timeval tv{5, 0};  // a test that goes wrong fails instead of hanging
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  return fd;
}

std::string receive(int fd) {
  char buf[512];
  ssize_t n = ::recv(fd, buf, sizeof buf, 0);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

TEST(PosixTcpServer, ReadinessWakesTheEngineLoopWhichRunsTheHandlers) {
  posix::SystemClock clock;
  posix::PosixEventLoop loop(clock);
  posix::PosixTcpServer tcp(&loop);
  std::thread engine([&] { loop.run(); });
  auto onEngine = [&](auto f) {
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto result = task.get_future();
    loop.post([&task] { task(); });
    return result.get();
  };

  std::unique_ptr<platform::TcpListener> listener;
  std::vector<std::thread::id> handlerThreads;
  int port = onEngine([&] {
    platform::TcpHandlers h;
    h.onData = [&](TcpClientId id, std::string_view bytes) {
      handlerThreads.push_back(std::this_thread::get_id());
      listener->send(id, "got " + std::string(bytes));
    };
    TcpError error = TcpError::kFailed;
    listener = tcp.listen("127.0.0.1", 0, std::move(h), error);
    EXPECT_EQ(error, TcpError::kOk);
    return listener ? listener->port() : 0;
  });
  ASSERT_NE(port, 0);

  int a = connectTo(port);
  int b = connectTo(port);
  ASSERT_EQ(::send(a, "one\n", 4, 0), 4);
  EXPECT_EQ(receive(a), "got one\n");
  ASSERT_EQ(::send(b, "two\n", 4, 0), 4);
  EXPECT_EQ(receive(b), "got two\n");
  EXPECT_EQ(onEngine([&] { return listener->clientCount(); }), 2u);

  // Destroying the listener closes its clients: they read the end of the stream.
  onEngine([&] {
    listener.reset();
    return 0;
  });
  char c;
  EXPECT_EQ(::recv(a, &c, 1, 0), 0);
  EXPECT_EQ(::recv(b, &c, 1, 0), 0);
  int late = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(static_cast<std::uint16_t>(port));
  EXPECT_NE(::connect(late, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);  // port released
  ::close(late);

  std::thread::id engineId = onEngine([] { return std::this_thread::get_id(); });
  for (auto id : handlerThreads) EXPECT_EQ(id, engineId);
  loop.quit();
  engine.join();
  ::close(a);
  ::close(b);
}

TEST(PosixTcpServer, FailuresAreResults) {
  posix::PosixTcpServer tcp;
  TcpError error = TcpError::kOk;
  auto first = tcp.listen("localhost", 0, {}, error);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(tcp.listen("127.0.0.1", first->port(), {}, error), nullptr);
  EXPECT_EQ(error, TcpError::kPortTaken);
  EXPECT_EQ(tcp.listen("999.1.1.1", 0, {}, error), nullptr);
  EXPECT_EQ(error, TcpError::kBadAddress);
  EXPECT_EQ(tcp.listen("192.0.2.1", 0, {}, error), nullptr);  // not an address of this host
  EXPECT_EQ(error, TcpError::kBadAddress);
  EXPECT_EQ(tcp.listen("127.0.0.1", 70000, {}, error), nullptr);
  EXPECT_EQ(error, TcpError::kBadPort);
}

TEST(PosixTcpServer, HangUpsAndTheClientCap) {
  posix::PosixTcpServer tcp;  // pumped here
  std::vector<TcpClientId> connected, closed, evicted;
  std::vector<platform::TcpPeer> admitted, evictedPeers;
  bool refuse = false;
  platform::TcpHandlers h;
  h.admit = [&](const platform::TcpPeer& p) {
    admitted.push_back(p);
    return !refuse;
  };
  h.onConnect = [&](TcpClientId id) { connected.push_back(id); };
  h.onClose = [&](TcpClientId id) { closed.push_back(id); };
  h.onEvict = [&](TcpClientId id, const platform::TcpPeer& p) {
    evicted.push_back(id);
    evictedPeers.push_back(p);
  };
  TcpError error = TcpError::kFailed;
  auto listener = tcp.listen("127.0.0.1", 0, std::move(h), error);
  ASSERT_NE(listener, nullptr);
  const std::size_t cap = posix::PosixTcpServer::kMaxClientsPerUser;
  char c;

  // Every connection is shown to admit() with its peer; a refused one is closed at once.
  refuse = true;
  int refusedFd = connectTo(listener->port());
  tcp.pump(1);
  EXPECT_EQ(::recv(refusedFd, &c, 1, 0), 0);
  ::close(refusedFd);
  ASSERT_EQ(admitted.size(), 1u);
  EXPECT_TRUE(admitted[0].loopback);
  EXPECT_EQ(admitted[0].uid, static_cast<long>(::getuid()));
  EXPECT_TRUE(admitted[0].ownUser);
  EXPECT_EQ(admitted[0].address.rfind("127.0.0.1:", 0), 0u);
  EXPECT_TRUE(connected.empty());
  refuse = false;

  std::vector<int> fds;
  for (std::size_t n = 0; n < cap; ++n) {
    fds.push_back(connectTo(listener->port()));
    tcp.pump(1);  // accepted before the next, so the backlog never fills
  }
  ASSERT_EQ(connected.size(), cap);
  // The first client talks: the second is now the idlest, and makes room for one more.
  ASSERT_EQ(::send(fds[0], "x", 1, 0), 1);
  tcp.pump(1);
  fds.push_back(connectTo(listener->port()));
  tcp.pump(1);
  EXPECT_EQ(connected.size(), cap + 1);
  EXPECT_EQ(evicted, std::vector<TcpClientId>{connected[1]});
  ASSERT_EQ(evictedPeers.size(), 1u);
  EXPECT_EQ(evictedPeers[0].uid, static_cast<long>(::getuid()));
  EXPECT_EQ(::recv(fds[1], &c, 1, 0), 0);  // the evicted one was closed
  EXPECT_EQ(listener->clientCount(), cap);
  EXPECT_TRUE(closed.empty());  // an eviction is not reported as a hang-up

  ::close(fds[0]);
  while (closed.empty() && tcp.pump(1) > 0) {
  }
  EXPECT_EQ(closed, std::vector<TcpClientId>{connected[0]});
  EXPECT_FALSE(listener->send(connected[0], "x"));  // gone
  EXPECT_TRUE(listener->send(connected[2], "x"));
  listener->close(connected[2]);
  EXPECT_EQ(::recv(fds[2], &c, 1, 0), 1);  // what was sent before the close arrives
  EXPECT_EQ(::recv(fds[2], &c, 1, 0), 0);
  EXPECT_EQ(listener->clientCount(), cap - 2);
  for (std::size_t n = 1; n < fds.size(); ++n) ::close(fds[n]);
}

// With the descriptor limit reached, accept fails with EMFILE while the listener stays readable:
// the server must rest instead of waking the engine over and over.
TEST(PosixTcpServer, AcceptFailureRestsInsteadOfSpinning) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    posix::SystemClock clock;
    posix::PosixEventLoop loop(clock);
    posix::PosixTcpServer tcp(&loop);
    TcpError error = TcpError::kFailed;
    auto listener = tcp.listen("127.0.0.1", 0, platform::TcpHandlers{}, error);
    if (!listener) _exit(2);
    int port = listener->port();
    rlimit lim{64, 64};
    setrlimit(RLIMIT_NOFILE, &lim);
    while (open("/dev/null", O_RDONLY) >= 0) {
    }  // every descriptor taken
    if (write(ready[1], &port, sizeof port) != sizeof port) _exit(3);
    loop.run();
    _exit(0);
  }
  close(ready[1]);
  int port = 0;
  ASSERT_EQ(read(ready[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  close(ready[0]);
  std::vector<int> peers;
  for (int i = 0; i < 4; ++i) peers.push_back(connectTo(port));  // queued, never accepted
  auto cpuTicks = [child] {
    std::ifstream in("/proc/" + std::to_string(child) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string f;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i)
      if (i == 14 || i == 15) ticks += std::stol(f);  // utime + stime
    return ticks;
  };
  long before = cpuTicks();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  long used = cpuTicks() - before;
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  for (int fd : peers) ::close(fd);
  EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 4) << "CPU ticks in one second";
}

}  // namespace
}  // namespace vexo
