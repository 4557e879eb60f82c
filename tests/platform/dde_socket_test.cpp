#include "platform/posix/dde_socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/dde_test_support.h"
#include "platform/posix/dde_socket_dir.h"
#include "platform/posix/dde_wire.h"
#include "platform/posix/peer_user.h"

namespace vexo::posix {
namespace {

using platform::kDdeNoServer;
using platform::kDdeNotOpen;
using platform::kDdeOk;
using platform::kDdeRefused;
using platform::kDdeTimeout;
using testing::PumpedLoop;
using testing::RawPeer;
using wire::Verb;

std::string AllBytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
  return s;
}

bool Contains(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& l : lines) {
    if (l.find(part) != std::string::npos) return true;
  }
  return false;
}

// Two programs in one test: `station` is the client side, `tracker` serves "Orbitron".
class SocketDdeTest : public ::testing::Test {
 protected:
  std::unique_ptr<SocketDdeTransport> makeTransport() {
    SocketDdeTransport::Options o;
    o.requestTimeout = 0.3;
    o.stallTimeout = 0.3;
    return std::make_unique<SocketDdeTransport>(
        loop, [this](const std::string& l) { logs.push_back(l); }, o);
  }

  void serveOrbitron() {
    int err = -1;
    service = tracker->registerService("Orbitron", err);
    ASSERT_EQ(err, kDdeOk);
    service->offerTopic("Tracking", {[this](const std::string& c) { executes.push_back(c); },
                                     [this](const std::string& i, const std::string& t) {
                                       pokes.push_back(i + "=" + t);
                                     }});
    service->publish("Tracking", "TrackingData", "AO-7");
  }

  std::unique_ptr<platform::DdeConversation> open(const std::string& svc = "orbitron",
                                                  const std::string& topic = "tracking") {
    lastError = -1;
    return station->connect(svc, topic, lastError);
  }

  testing::PrivateRuntimeDir runtime;
  PumpedLoop loop;
  std::vector<std::string> logs, executes, pokes;
  std::unique_ptr<SocketDdeTransport> tracker = makeTransport();
  std::unique_ptr<SocketDdeTransport> station = makeTransport();
  std::unique_ptr<platform::DdeService> service;
  int lastError = -1;
};

TEST_F(SocketDdeTest, RoundTripsEveryByteWithNamesInAnyCase) {
  serveOrbitron();
  const std::string bytes = AllBytes();
  service->publish("TRACKING", "trackingdata", bytes);
  auto conv = open("ORBITRON", "tracking");
  ASSERT_TRUE(conv) << lastError;

  std::string got;
  EXPECT_EQ(conv->request("TrackingData", got), kDdeOk);
  EXPECT_EQ(got, bytes);

  std::vector<std::string> seen;
  ASSERT_EQ(conv->advise("TRACKINGDATA", [&](const std::string& t) { seen.push_back(t); }), kDdeOk);
  EXPECT_EQ(conv->poke("TrackingData", bytes), kDdeOk);
  EXPECT_EQ(conv->execute(bytes), kDdeOk);
  service->publish("Tracking", "TrackingData", bytes);  // unchanged: no notification
  service->publish("Tracking", "TrackingData", "FO-29" + bytes);
  ASSERT_TRUE(loop.pumpUntil([&] { return !seen.empty() && !executes.empty(); }));
  EXPECT_EQ(seen, std::vector<std::string>{"FO-29" + bytes});
  EXPECT_EQ(pokes, std::vector<std::string>{"TrackingData=" + bytes});
  EXPECT_EQ(executes, std::vector<std::string>{bytes});

  struct stat st {};
  ASSERT_EQ(stat(runtime.linkDir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(lstat((runtime.linkDir() + "/orbitron").c_str(), &st), 0) << "lower-cased file name";
}

TEST_F(SocketDdeTest, FailuresAreErrorNumbers) {
  serveOrbitron();
  struct Case {
    std::string service, topic;
    int error;
  } cases[] = {{"Nobody", "Tracking", kDdeNoServer},
               {"Orbitron", "NoSuchTopic", kDdeNoServer},
               {"", "Tracking", kDdeNoServer},
               {"a/b", "Tracking", kDdeNoServer},
               {std::string(65, 'x'), "Tracking", kDdeNoServer}};
  for (const auto& c : cases) {
    EXPECT_FALSE(open(c.service, c.topic)) << c.service << "|" << c.topic;
    EXPECT_EQ(lastError, c.error) << c.service << "|" << c.topic;
  }

  auto conv = open();
  ASSERT_TRUE(conv);
  std::string got = "unchanged";
  EXPECT_EQ(conv->request("NotPublished", got), kDdeRefused);
  EXPECT_EQ(got, "unchanged");
  service->offerTopic("Bare", {});
  auto bare = open("Orbitron", "Bare");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->execute("x"), kDdeRefused);
  EXPECT_EQ(bare->poke("x", "y"), kDdeRefused);
  EXPECT_TRUE(conv->alive()) << "a refusal does not end the conversation";

  int err = -1;
  EXPECT_FALSE(station->registerService("ORBITRON", err)) << "another program serves it";
  EXPECT_EQ(err, kDdeRefused);
  EXPECT_FALSE(tracker->registerService("orbitron", err));
  EXPECT_EQ(err, kDdeRefused);
}

TEST_F(SocketDdeTest, UnsafeLinkDirectoryIsRefused) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* reason;
  } cases[] = {
      {"mode 0755",
       [](const std::string& d) {
         mkdir(d.c_str(), 0755);
         chmod(d.c_str(), 0755);
       },
       "mode 0755"},
      {"symlink",
       [&](const std::string& d) {
         std::filesystem::create_directory(runtime.path() + "/real");
         chmod((runtime.path() + "/real").c_str(), 0700);
         std::filesystem::create_directory_symlink(runtime.path() + "/real", d);
       },
       "symlink"},
      {"plain file", [](const std::string& d) { std::ofstream(d) << "x"; }, "not a directory"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(runtime.linkDir());
    std::filesystem::remove_all(runtime.path() + "/real");
    c.make(runtime.linkDir());
    logs.clear();
    int err = -1;
    EXPECT_FALSE(tracker->registerService("Orbitron", err)) << c.what;
    EXPECT_EQ(err, kDdeRefused) << c.what;
    loop.pumpUntil([&] { return !logs.empty(); });
    EXPECT_TRUE(Contains(logs, c.reason)) << c.what;
  }
}

TEST_F(SocketDdeTest, StaleSocketIsReplaced) {
  mkdir(runtime.linkDir().c_str(), 0700);
  std::string path = runtime.linkDir() + "/orbitron";
  int fd = ddesock::ListenUnix(path);
  ASSERT_GE(fd, 0);
  close(fd);  // its program died: the file stays, nobody listens
  serveOrbitron();
  auto conv = open();
  ASSERT_TRUE(conv) << lastError;
  std::string got;
  EXPECT_EQ(conv->request("TrackingData", got), kDdeOk);
  EXPECT_EQ(got, "AO-7");
}

// A server on `listener` that takes `conversations` conversations one after another,
// acknowledges each initiate, then reads and ignores everything until the client hangs up.
std::thread SilentAfterInitiate(int listener, int conversations) {
  return std::thread([listener, conversations] {
    for (int n = 0; n < conversations; ++n) {
      pollfd p{listener, POLLIN, 0};
      if (poll(&p, 1, 3000) <= 0) return;
      int fd = accept(listener, nullptr, nullptr);
      char buf[256];
      pollfd q{fd, POLLIN, 0};
      poll(&q, 1, 2000);
      (void)!read(fd, buf, sizeof buf);
      std::string ack = wire::Encode(Verb::Ack);
      (void)!write(fd, ack.data(), ack.size());
      while (poll(&q, 1, 2000) > 0 && read(fd, buf, sizeof buf) > 0) {
      }
      close(fd);
    }
  });
}

TEST_F(SocketDdeTest, HangingServerCostsTheTimeoutThenTheConversationEnds) {
  mkdir(runtime.linkDir().c_str(), 0700);
  int listener = ddesock::ListenUnix(runtime.linkDir() + "/hung");
  ASSERT_GE(listener, 0);
  // Never accepted: the initiate goes unanswered.
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(open("Hung", "t"));
  EXPECT_EQ(lastError, kDdeTimeout);
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GE(waited, 0.29);
  EXPECT_LT(waited, 2.0);

  // Accepted and initiated, then silent.
  close(listener);
  listener = ddesock::ListenUnix(runtime.linkDir() + "/silent");
  ASSERT_GE(listener, 0);
  std::thread fake = SilentAfterInitiate(listener, 1);
  logs.clear();
  auto conv = open("silent", "t");
  if (!conv) fake.join();
  ASSERT_TRUE(conv) << lastError;
  std::string got;
  EXPECT_EQ(conv->request("x", got), kDdeTimeout);
  EXPECT_FALSE(conv->alive());
  EXPECT_EQ(conv->execute("x"), kDdeNotOpen);
  fake.join();
  close(listener);
  loop.pumpUntil([&] { return !logs.empty(); });
  EXPECT_TRUE(Contains(logs, "no answer from silent|t"));
}

// The engine's waiter: calls wait through it (a link poll yields instead of blocking the
// engine), and one that gives up (a poll ended at shut-down) ends the conversation, so a
// late answer is never taken for the next request's.
TEST_F(SocketDdeTest, CallsWaitThroughTheEnginesWaiterAndAnAbandonedCallEndsItsConversation) {
  mkdir(runtime.linkDir().c_str(), 0700);
  const int listener = ddesock::ListenUnix(runtime.linkDir() + "/silent");
  ASSERT_GE(listener, 0);
  std::thread fake = SilentAfterInitiate(listener, 2);
  std::vector<double> waits;
  station->setWaiter([&](int fd, double seconds) {
    waits.push_back(seconds);
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, static_cast<int>(seconds * 1000));
    return true;
  });
  auto conv = open("silent", "t");
  ASSERT_TRUE(conv) << lastError;
  std::string got;
  waits.clear();
  EXPECT_EQ(conv->request("x", got), kDdeTimeout);
  ASSERT_FALSE(waits.empty());
  for (double w : waits) {
    EXPECT_GT(w, 0);
    EXPECT_LE(w, 0.3);
  }

  EXPECT_TRUE(loop.pumpUntil([&] { return Contains(logs, "no answer from silent|t"); }));
  auto second = open("silent", "t");
  ASSERT_TRUE(second) << lastError;
  struct Abandoned {};
  station->setWaiter([](int, double) -> bool { throw Abandoned{}; });
  logs.clear();
  EXPECT_THROW(second->request("x", got), Abandoned);
  EXPECT_FALSE(second->alive());
  EXPECT_EQ(second->request("x", got), kDdeNotOpen);
  station->setWaiter({});
  fake.join();
  close(listener);
  // Abandoned, not timed out: no "no answer" line comes.
  EXPECT_FALSE(loop.pumpUntil([&] { return Contains(logs, "no answer from silent|t"); }, 0.1));
}

std::string Header(std::uint32_t n, std::uint8_t verb) {
  std::string s{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                static_cast<char>(n), static_cast<char>(verb)};
  return s;
}

TEST_F(SocketDdeTest, BadInputEndsOnlyThatConversation) {
  serveOrbitron();
  const std::string hello = wire::Encode(Verb::Initiate, {"Orbitron", "Tracking"});
  const std::string request = wire::Encode(Verb::Request, {"TrackingData"});
  struct Case {
    const char* what;
    std::string bytes;
    bool hangUp;
    const char* logged;
  } cases[] = {
      {"over 64 KiB", hello + Header(70000, 0x02), false, "over the 64 KiB limit"},
      {"unknown verb", hello + Header(1, 0x55), false, "unknown verb 0x55"},
      {"text garbage", "GET / HTTP/1.0\r\n\r\n", false, "over the 64 KiB limit"},
      {"field longer than its message", hello + Header(9, 0x02) + std::string("\0\0\0\x09xxxx", 8),
       false, "malformed"},
      {"answer verb to a server", hello + wire::Encode(Verb::Ack), false, "does not take"},
      {"request before initiate", request, false, "before initiate"},
      {"stall mid-message", hello + request.substr(0, 7), false, "stalled"},
      {"disconnect mid-message", hello + request.substr(0, 7), true, "in the middle"},
  };
  auto good = open();
  ASSERT_TRUE(good);
  for (const auto& c : cases) {
    logs.clear();
    RawPeer raw(runtime.linkDir() + "/orbitron");
    ASSERT_TRUE(raw.connected()) << c.what;
    raw.send(c.bytes);
    bool closed = false;
    if (c.hangUp) {
      raw.hangUp();
    } else {
      raw.receive(2.0, closed);
      EXPECT_TRUE(closed) << c.what << ": the server kept the conversation";
    }
    EXPECT_TRUE(loop.pumpUntil([&] { return Contains(logs, c.logged); })) << c.what;
    std::string got;
    EXPECT_EQ(good->request("TrackingData", got), kDdeOk) << "after " << c.what;
    EXPECT_EQ(got, "AO-7");
  }
}

TEST_F(SocketDdeTest, ServerRestartEndsOldConversationsAndServesNewOnes) {
  serveOrbitron();
  auto conv = open();
  ASSERT_TRUE(conv);
  service.reset();
  EXPECT_TRUE(loop.pumpUntil([&] { return !conv->alive(); }));
  std::string got;
  EXPECT_EQ(conv->request("TrackingData", got), kDdeNotOpen);
  EXPECT_FALSE(open());
  EXPECT_EQ(lastError, kDdeNoServer);

  tracker = makeTransport();  // the program starts again
  serveOrbitron();
  auto again = open();
  ASSERT_TRUE(again) << lastError;
  EXPECT_EQ(again->request("TrackingData", got), kDdeOk);
  EXPECT_EQ(got, "AO-7");
}

TEST_F(SocketDdeTest, WithdrawnTopicEndsItsConversationsOnly) {
  serveOrbitron();
  service->offerTopic("Other", {});
  service->publish("Other", "x", "1");
  auto tracking = open();
  auto other = open("orbitron", "other");
  ASSERT_TRUE(tracking && other);
  service->withdrawTopic("TRACKING");
  EXPECT_TRUE(loop.pumpUntil([&] { return !tracking->alive(); }));
  std::string got;
  EXPECT_EQ(other->request("X", got), kDdeOk);
  EXPECT_EQ(got, "1");
}

// TCP is open to every local user, so a TCP client must first send the token that only
// this user can read; the token is never written to the log.
TEST_F(SocketDdeTest, LoopbackTcpNeedsTheTokenFromTheUserOnlyFile) {
  serveOrbitron();
  int port = 0;
  ASSERT_EQ(tracker->listenTcp(0, port), 0);
  ASSERT_GT(port, 0);
  const std::string tokenPath = ddesock::TokenPath(runtime.linkDir(), port);
  struct stat st {};
  ASSERT_EQ(lstat(tokenPath.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  std::string token;
  ASSERT_EQ(ddesock::ReadTokenFile(tokenPath, token), "");
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;

  const std::string initiate = wire::Encode(Verb::Initiate, {"Orbitron", "Tracking"});
  const std::string request = wire::Encode(Verb::Request, {"TrackingData"});
  std::string wrong = token;
  wrong[10] = wrong[10] == '0' ? '1' : '0';
  struct Case {
    const char* what;
    std::string first;    // what the client sends before the initiate
    std::string answer;   // what it gets back
    const char* logPart;  // the log line that says why
  } cases[] = {
      {"no token", "", wire::EncodeNack(kDdeRefused), "no token (sent 0x01 first)"},
      {"wrong token", wire::Encode(Verb::Auth, {wrong}), wire::EncodeNack(kDdeRefused),
       "wrong token"},
      {"token too short", wire::Encode(Verb::Auth, {token.substr(0, 63)}),
       wire::EncodeNack(kDdeRefused), "wrong token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    logs.clear();
    RawPeer peer(port);
    ASSERT_TRUE(peer.connected());
    peer.send(c.first + initiate + request);
    bool closed = false;
    EXPECT_EQ(peer.receive(2.0, closed), c.answer);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(loop.pumpUntil([&] { return Contains(logs, c.logPart); }));
  }

  // The right token, read from the file by the client transport.
  int err = -1;
  auto conv = station->connectTcp(port, "ORBITRON", "Tracking", err);
  ASSERT_TRUE(conv) << err;
  std::string got;
  EXPECT_EQ(conv->request("trackingdata", got), kDdeOk);
  EXPECT_EQ(got, "AO-7");
  EXPECT_EQ(conv->execute("ClientOn"), kDdeOk);
  EXPECT_TRUE(loop.pumpUntil([&] { return executes.size() == 1; }));
  EXPECT_FALSE(station->connectTcp(port, "Nobody", "Tracking", err));
  EXPECT_EQ(err, kDdeNoServer);
  EXPECT_FALSE(station->connectTcp(port, "Orbitron", "Tracking", err, wrong));
  EXPECT_EQ(err, kDdeRefused);

  loop.pumpUntil([] { return false; }, 0.2);
  for (const auto& l : logs) {
    EXPECT_EQ(l.find(token), std::string::npos) << l;
    EXPECT_EQ(l.find(wrong), std::string::npos) << l;
  }
  // A new start writes a new token; the end removes the file.
  conv.reset();
  tracker.reset();
  EXPECT_NE(lstat(tokenPath.c_str(), &st), 0);
  tracker = makeTransport();
  int again = 0;
  ASSERT_EQ(tracker->listenTcp(port, again), 0);
  std::string second;
  ASSERT_EQ(ddesock::ReadTokenFile(tokenPath, second), "");
  EXPECT_NE(second, token);
}

// A program on TCP (a bridge) registers a service it serves on its own loopback port; the
// transport's connect() then reaches it there, for as long as the registration lasts.
// A fake bridge's service port: answers one conversation, recording what it was sent.
class FakeBridgeService {
 public:
  FakeBridgeService() : listenFd_(ddesock::ListenLoopback(0, port_)) {
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeBridgeService() {
    finish();
    close(listenFd_);
  }
  int port() const { return port_; }
  // Waits for the conversation to end; then `received` holds what came.
  void finish() {
    if (thread_.joinable()) thread_.join();
  }
  std::vector<wire::Message> received;

 private:
  void serve() {
    pollfd p{listenFd_, POLLIN, 0};
    if (poll(&p, 1, 15000) <= 0) return;  // the registrations come first
    int fd = accept(listenFd_, nullptr, nullptr);
    if (fd < 0) return;
    wire::Reader reader;
    char buf[4096];
    for (;;) {
      pollfd q{fd, POLLIN, 0};
      if (poll(&q, 1, 3000) <= 0) break;
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      reader.feed(buf, static_cast<std::size_t>(n));
      wire::Message m;
      std::string out;
      while (reader.next(m) == wire::Reader::Status::Message) {
        received.push_back(m);
        if (m.verb == Verb::Request)
          out += wire::Encode(Verb::Value, {"SNAO-73 AZ10 EL5"});
        else if (m.verb != Verb::Terminate)
          out += wire::Encode(Verb::Ack);
      }
      if (!out.empty() && write(fd, out.data(), out.size()) < 0) break;
    }
    close(fd);
  }
  int port_ = 0;
  int listenFd_;
  std::thread thread_;
};

// A program on TCP (a bridge) registers a service it serves on its own loopback port; the
// transport's connect() then reaches it there with the listener's own token, for as long as
// the registration lasts.
TEST_F(SocketDdeTest, ServiceRegisteredOverTcpIsReachedByConnectWhileItLasts) {
  // The full answer time: the fake service is a thread of this busy test process.
  station = std::make_unique<SocketDdeTransport>(
      loop, [this](const std::string& l) { logs.push_back(l); }, SocketDdeTransport::Options{});
  int stationPort = 0;
  ASSERT_EQ(station->listenTcp(0, stationPort), 0);
  std::string token;
  ASSERT_EQ(ddesock::ReadTokenFile(ddesock::TokenPath(runtime.linkDir(), stationPort), token), "");
  serveOrbitron();  // a local program of the same name: the registration comes first
  auto fake = std::make_unique<FakeBridgeService>();

  RawPeer bridge(stationPort);
  ASSERT_TRUE(bridge.connected());
  bool closed = false;
  bridge.send(wire::Encode(Verb::Auth, {token}));
  EXPECT_EQ(bridge.receive(0.5, closed), wire::Encode(Verb::Ack));
  const std::string port = std::to_string(fake->port());
  struct Case {
    std::string name, port, answer;
  } cases[] = {
      {"bad/name", port, wire::EncodeNack(kDdeRefused)},
      {"Orbitron", "0", wire::EncodeNack(kDdeRefused)},
      {"Orbitron", "12x", wire::EncodeNack(kDdeRefused)},
      {"Orbitron", port, wire::Encode(Verb::Ack)},
      {"ORBITRON", port, wire::EncodeNack(kDdeRefused)},  // already registered
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.port);
    bridge.send(wire::Encode(Verb::Register, {c.name, c.port}));
    EXPECT_EQ(bridge.receive(0.5, closed), c.answer);
    EXPECT_FALSE(closed);
  }

  int err = -1;
  auto conv = station->connect("orbitron", "Tracking", err);
  ASSERT_TRUE(conv) << err;
  std::string got;
  EXPECT_EQ(conv->request("TrackingData", got), kDdeOk);
  EXPECT_EQ(got, "SNAO-73 AZ10 EL5");
  conv.reset();
  fake->finish();
  ASSERT_GE(fake->received.size(), 3u);
  EXPECT_EQ(fake->received[0].verb, Verb::Auth);
  EXPECT_TRUE(fake->received[0].texts == std::vector<std::string>{token});
  EXPECT_EQ(fake->received[1].verb, Verb::Initiate);
  EXPECT_EQ(fake->received[2].verb, Verb::Request);

  // The station's token goes only to a listener of this user.
  if (access("/proc/net/tcp", R_OK) == 0) {
    EXPECT_EQ(LoopbackListenerUid(fake->port()), static_cast<long>(getuid()));
  }
  if (getuid() == 0) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    pid_t other = fork();
    if (other == 0) {  // another user's listener
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
      int port = 0, fd = ddesock::ListenLoopback(0, port);
      std::string text = std::to_string(fd >= 0 ? port : 0) + "\n";
      if (write(p[1], text.data(), text.size()) < 0) _exit(1);
      pause();
      _exit(0);
    }
    char buf[16] = {};
    ASSERT_GT(read(p[0], buf, sizeof buf - 1), 0);
    const std::string theirs = std::to_string(std::atoi(buf));
    bridge.send(wire::Encode(Verb::Register, {"Nova", theirs}));
    EXPECT_EQ(bridge.receive(0.5, closed), wire::Encode(Verb::Ack));
    EXPECT_FALSE(station->connect("Nova", "NFW_DATA", err));
    EXPECT_TRUE(loop.pumpUntil([&] { return Contains(logs, "which uid 65534 listens on"); }));
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    close(p[0]);
    close(p[1]);
  }

  // The registration ends with its connection; the local program is reached again.
  bridge.hangUp();
  EXPECT_TRUE(loop.pumpUntil([&] { return Contains(logs, "no longer served on 127.0.0.1"); }));
  auto local = station->connect("orbitron", "Tracking", err);
  ASSERT_TRUE(local) << err;
  EXPECT_EQ(local->request("TrackingData", got), kDdeOk);
  EXPECT_EQ(got, "AO-7");
}

TEST(LinkDirectory, IncludesTheUserIdWhenTheRuntimeDirectoryIsShared) {
  testing::PrivateRuntimeDir runtime;
  const std::string uid = std::to_string(getuid());
  EXPECT_EQ(ddesock::DefaultDirectory(), runtime.path() + "/vexodde-dde");  // our own, 0700
  chmod(runtime.path().c_str(), 01777);                                     // shared, as /tmp is
  EXPECT_EQ(ddesock::DefaultDirectory(), runtime.path() + "/vexodde-dde-" + uid);
  chmod(runtime.path().c_str(), 0700);
  if (getuid() == 0) {
    ASSERT_EQ(chown(runtime.path().c_str(), 65534, 65534), 0);  // someone else's
    EXPECT_EQ(ddesock::DefaultDirectory(), runtime.path() + "/vexodde-dde-" + uid);
    ASSERT_EQ(chown(runtime.path().c_str(), 0, 0), 0);
  }
  setenv("XDG_RUNTIME_DIR", "relative", 1);
  EXPECT_EQ(ddesock::DefaultDirectory(), "/tmp/vexodde-dde-" + uid);
}

std::size_t CountContaining(const std::vector<std::string>& lines, const std::string& part) {
  std::size_t n = 0;
  for (const auto& l : lines) n += l.find(part) != std::string::npos;
  return n;
}

// A child process holding `count` idle connections to `path` until the write end of
// `release` closes; it says so on `ready` once they are all made.
pid_t HoldIdleConnections(const std::string& path, int count, int ready, const int release[2]) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  ::close(release[1]);
  std::vector<int> fds;
  for (int i = 0; i < count; ++i) fds.push_back(ddesock::ConnectUnix(path, 1.0));
  char c = 1;
  if (::write(ready, &c, 1) != 1) _exit(1);
  while (::read(release[0], &c, 1) > 0) {
  }
  _exit(0);
}

// Idle connections must not use up the station's file descriptors nor keep a program out:
// conversations are capped in all and per peer process, and at a cap the idlest connection
// (one that never initiated first) makes room for the new one. Connections that never
// initiate are closed after a while anyway.
TEST_F(SocketDdeTest, IdleConnectionsMakeRoomAndSilentOnesAreClosed) {
  SocketDdeTransport::Options o;
  o.maxConnections = 4;
  o.maxConnectionsPerPeer = 3;
  o.initiateTimeout = 1.0;
  tracker = std::make_unique<SocketDdeTransport>(
      loop, [this](const std::string& l) { logs.push_back(l); }, o);
  serveOrbitron();
  const std::string path = runtime.linkDir() + "/orbitron";
  // Three processes, each with idle connections up to its own cap: nine, over the cap in all.
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  std::vector<pid_t> holders;
  for (int i = 0; i < 3; ++i) holders.push_back(HoldIdleConnections(path, 3, ready[1], release));
  close(release[0]);
  for (std::size_t i = 0; i < holders.size(); ++i) {
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
  }
  // A conversation still opens at once and is answered, and so does one over this process's
  // own cap.
  auto conv = open();
  ASSERT_TRUE(conv) << lastError;
  std::string got;
  EXPECT_EQ(conv->request("TrackingData", got), kDdeOk);
  std::vector<std::unique_ptr<RawPeer>> mine;
  for (int i = 0; i < 3; ++i) mine.push_back(std::make_unique<RawPeer>(path));
  EXPECT_EQ(conv->request("TrackingData", got), kDdeOk) << "an initiated one is not the idlest";
  bool closed = false;
  mine[0]->receive(1.0, closed);
  EXPECT_TRUE(closed) << "the idlest of this process made room";

  // One log line for all those closings; the peer named once.
  EXPECT_TRUE(loop.pumpUntil([&] { return Contains(logs, "closed the idle connection"); }));
  loop.pumpUntil([] { return false; }, 0.2);
  EXPECT_EQ(CountContaining(logs, "closed the idle connection"), 1u);
  const std::regex samePidTwice(R"(\(pid (\d+)\) \(pid \1\))");
  for (const auto& l : logs) EXPECT_FALSE(std::regex_search(l, samePidTwice)) << l;

  // The silent ones are closed after the initiate time-out.
  for (int i = 1; i < 3; ++i) {
    mine[i]->receive(3.0, closed);
    EXPECT_TRUE(closed) << "a connection that never initiated";
  }
  EXPECT_TRUE(loop.pumpUntil([&] { return Contains(logs, "no initiate within"); }));
  close(release[1]);
  for (pid_t p : holders) waitpid(p, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
}

// Another user's flood of TCP connections: every one refused, the user named rightly, and one
// log line for all of them.
TEST_F(SocketDdeTest, AnotherUsersTcpFloodIsRefusedInOneLogLine) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  int port = 0;
  ASSERT_EQ(tracker->listenTcp(0, port), 0);
  const int kFlood = 100;
  pid_t pid = fork();
  if (pid == 0) {
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(3);
    for (int i = 0; i < kFlood; ++i) {
      int fd = ddesock::ConnectLoopback(port, 1.0);
      char c;
      while (fd >= 0 && read(fd, &c, 1) > 0) {  // until the station closes it
      }
      if (fd >= 0) close(fd);
    }
    _exit(0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(status, 0);
  loop.pumpUntil([] { return false; }, 0.2);
  // Some of the flood's sockets are gone before the station looks their user up (unknown:
  // left to the token check); those it finds are this user's, never root's.
  EXPECT_LE(CountContaining(logs, "refused a TCP connection"), 1u);
  for (const auto& l : logs)
    if (l.find("refused a TCP connection") != std::string::npos)
      EXPECT_NE(l.find("of user nobody (uid 65534)"), std::string::npos) << l;
  EXPECT_EQ(CountContaining(logs, "uid 0"), 0u);
  EXPECT_LE(CountContaining(logs, "closed the idle connection"), 1u);
}

TEST_F(SocketDdeTest, InitiatedConversationSilentPastTheIdleTimeOutIsClosed) {
  SocketDdeTransport::Options o;
  o.idleTimeout = 0.5;
  tracker = std::make_unique<SocketDdeTransport>(
      loop, [this](const std::string& l) { logs.push_back(l); }, o);
  serveOrbitron();
  auto quiet = open();
  auto advised = open();
  ASSERT_TRUE(quiet && advised);
  ASSERT_EQ(advised->advise("TrackingData", [](const std::string&) {}), kDdeOk);
  EXPECT_TRUE(loop.pumpUntil([&] { return !quiet->alive(); }));
  EXPECT_TRUE(advised->alive());  // it is waiting to be told, not idle
  EXPECT_TRUE(Contains(logs, "idle for"));
}

// With the descriptor limit reached, accept fails with EMFILE while the listener stays
// readable: the I/O thread must rest instead of spinning on it.
TEST(SocketDdeListener, AcceptFailureRestsInsteadOfSpinning) {
  testing::PrivateRuntimeDir runtime;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PumpedLoop loop;
    SocketDdeTransport transport(loop);
    int err = -1;
    auto service = transport.registerService("Orbitron", err);
    if (!service) _exit(2);
    rlimit lim{64, 64};
    setrlimit(RLIMIT_NOFILE, &lim);
    while (open("/dev/null", O_RDONLY) >= 0) {
    }  // every descriptor taken
    if (write(ready[1], "r", 1) != 1) _exit(3);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char r = 0;
  ASSERT_EQ(read(ready[0], &r, 1), 1);
  close(ready[0]);
  std::vector<std::unique_ptr<RawPeer>> peers;
  for (int i = 0; i < 4; ++i)
    peers.push_back(std::make_unique<RawPeer>(runtime.linkDir() + "/orbitron"));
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
  EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 4) << "CPU ticks in one second";
}

TEST(DdeWireReader, ReassemblesMessagesFedOneByteAtATime) {
  std::string stream = wire::Encode(Verb::Poke, {"item", std::string("a\0b", 3)}) +
                       wire::EncodeNack(285) + wire::Encode(Verb::Terminate);
  wire::Reader reader;
  std::vector<wire::Message> got;
  for (char c : stream) {
    reader.feed(&c, 1);
    wire::Message m;
    while (reader.next(m) == wire::Reader::Status::Message) got.push_back(m);
  }
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].verb, Verb::Poke);
  EXPECT_EQ(got[0].texts, (std::vector<std::string>{"item", std::string("a\0b", 3)}));
  EXPECT_EQ(got[1].verb, Verb::Nack);
  EXPECT_EQ(got[1].number, 285u);
  EXPECT_EQ(got[2].verb, Verb::Terminate);
  EXPECT_FALSE(reader.partial());
  EXPECT_TRUE(wire::Encode(Verb::Execute, {std::string(wire::kMaxMessage, 'x')}).empty());
}

}  // namespace
}  // namespace vexo::posix
