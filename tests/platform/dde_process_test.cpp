// The socket transport against another process: vexodde-dde as the tracking program and
// as the command-line client.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/dde_test_support.h"
#include "platform/posix/dde_socket.h"

// Handed to posix_spawn so that the server runs with this test's environment, including variables
// set while the test runs.
extern char** environ;

namespace vexo::posix {
namespace {

using platform::kDdeNoServer;
using platform::kDdeNotOpen;
using platform::kDdeOk;
using testing::PumpedLoop;

// The build directory comes in as a string literal and is joined to the file name at compile time.
const std::string kTool = VEXO_BUILD_DIR "/vexodde-dde";

// A running `vexodde-dde serve ...` with pipes to its stdin and from its stdout.
class ServeProcess {
 public:
  // The arguments are taken by value because argv points into these strings, which must stay alive
  // and writable until the spawn.
  explicit ServeProcess(std::vector<std::string> args) {
    int in[2], out[2];
    // Close-on-exec keeps the pipe ends of this test out of the server. A server that inherited
    // the write end of its own stdin would never see it end. The copies made by adddup2 below lose
    // the flag, so descriptors 0 and 1 survive.
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    args.insert(args.begin(), {kTool, "serve"});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, kTool.c_str(), &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    // The server has its own copies of these ends. If the test kept the write end of stdout open,
    // readLine() would not see the end of output after the server died.
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~ServeProcess() {
    kill(SIGTERM);
    close(stdin_);
    close(stdout_);
  }

  // Signals the server and waits until it is gone, so its sockets are closed when this returns. A
  // second call does nothing, which lets the destructor run after a test has already killed the
  // server.
  void kill(int sig) {
    if (pid_ <= 0) return;
    ::kill(pid_, sig);
    waitpid(pid_, nullptr, 0);
    // Zero marks the server as reaped; signalling the old number later could hit an unrelated
    // process.
    pid_ = 0;
  }
  void writeLine(const std::string& line) {
    std::string l = line + "\n";
    ASSERT_EQ(write(stdin_, l.data(), l.size()), static_cast<ssize_t>(l.size()));
  }
  // The next stdout line, waiting at most `seconds`; "" on time-out or end.
  std::string readLine(double seconds = 5.0) {
    // One read can bring part of a line or several lines. Complete lines are served from buffer_
    // first, and the rest stays there for the next call.
    for (;;) {
      auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      pollfd p{stdout_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0) return "";
      char buf[1024];
      ssize_t n = read(stdout_, buf, sizeof buf);
      if (n <= 0) return "";
      buffer_.append(buf, static_cast<std::size_t>(n));
    }
  }

 private:
  pid_t pid_ = 0;
  int stdin_ = -1, stdout_ = -1;
  std::string buffer_;
};

// Runs a vexodde-dde client command; returns its stdout and exit status.
std::string RunTool(const std::string& args, int& status) {
  // The command goes through the shell, so single quotes in `args` group words into one argument.
  // Error output is dropped, leaving stdout to be compared exactly.
  FILE* p = popen((kTool + " " + args + " 2>/dev/null").c_str(), "r");
  std::string out;
  char buf[512];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  // A command ended by a signal has no exit status and is reported as -1.
  status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

class DdeProcessTest : public ::testing::Test {
 protected:
  std::unique_ptr<platform::DdeConversation> open() {
    lastError = -1;
    return station.connect("orbitron", "TRACKING", lastError);
  }

  // Declared first, so the private directory exists before the transport is made and is removed
  // after it is destroyed; the loop likewise outlives the transport.
  testing::PrivateRuntimeDir runtime;
  PumpedLoop loop;
  SocketDdeTransport station{loop};
  int lastError = -1;
};

TEST_F(DdeProcessTest, ServeFeedsAdviseLinksAndReportsPokesAndExecutes) {
  ServeProcess tracker({"Orbitron", "Tracking", "TrackingData", "--escapes"});
  // The server prints this line once it serves, so waiting for it keeps the connect below from
  // coming too early.
  ASSERT_EQ(tracker.readLine(), "serving Orbitron|Tracking");
  auto conv = open();
  ASSERT_TRUE(conv) << lastError;
  // Starts non-empty so that the check below shows the request really wrote an empty value.
  std::string got = "x";
  EXPECT_EQ(conv->request("TrackingData", got), kDdeOk);
  EXPECT_EQ(got, "") << "empty until the first value";

  std::vector<std::string> seen;
  ASSERT_EQ(conv->advise("trackingdata", [&](const std::string& t) { seen.push_back(t); }), kDdeOk);
  tracker.writeLine("AO-7\\x00\\xff\\r\\nAZ:12");
  // The length is explicit because the text contains a zero byte, which would otherwise end it
  // after "AO-7": four characters, then four escaped bytes, then five characters make 13.
  const std::string expected = std::string("AO-7\0\xff\r\nAZ:12", 13);
  ASSERT_TRUE(loop.pumpUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen[0], expected);
  EXPECT_EQ(conv->request("TrackingData", got), kDdeOk);
  EXPECT_EQ(got, expected);

  EXPECT_EQ(conv->poke("TrackingData", "TUNE ON"), kDdeOk);
  EXPECT_EQ(tracker.readLine(), "poke TrackingData: TUNE ON");
  EXPECT_EQ(conv->execute("ClientOn"), kDdeOk);
  EXPECT_EQ(tracker.readLine(), "execute: ClientOn");
}

TEST_F(DdeProcessTest, KilledTrackerIsNoServerUntilItRestarts) {
  auto tracker = std::make_unique<ServeProcess>(
      std::vector<std::string>{"Orbitron", "Tracking", "TrackingData"});
  ASSERT_EQ(tracker->readLine(), "serving Orbitron|Tracking");
  auto conv = open();
  ASSERT_TRUE(conv);
  // SIGKILL gives the server no chance to clean up, so the restart has to cope with the old file.
  // The open conversation then reports kDdeNotOpen, whereas a new connect reports kDdeNoServer.
  tracker->kill(SIGKILL);  // leaves its socket file behind
  ASSERT_TRUE(loop.pumpUntil([&] { return !conv->alive(); }));
  std::string got;
  EXPECT_EQ(conv->request("TrackingData", got), kDdeNotOpen);
  EXPECT_FALSE(open());
  EXPECT_EQ(lastError, kDdeNoServer);

  // The new server starts before the old object is destroyed; that destructor sends no signal
  // because kill() has already cleared its pid.
  tracker = std::make_unique<ServeProcess>(
      std::vector<std::string>{"Orbitron", "Tracking", "TrackingData"});
  ASSERT_EQ(tracker->readLine(), "serving Orbitron|Tracking") << "stale socket not replaced";
  tracker->writeLine("FO-29");
  auto again = open();
  ASSERT_TRUE(again) << lastError;
  // The line travels through the server's stdin, so the first requests may still see the value
  // from before it; the request is repeated until the new one appears.
  EXPECT_TRUE(loop.pumpUntil(
      [&] { return again->request("TrackingData", got) == kDdeOk && got == "FO-29"; }));
}

TEST_F(DdeProcessTest, ServeReplaysAFileOnItsOffsets) {
  std::string file = runtime.path() + "/pass.txt";
  // The first value comes late enough for the advise link to be in place.
  std::ofstream(file) << "0.5\tAO-7 AZ:10\n0.7\tAO-7 AZ:11\nnot a line\n0.9\tAO-7 AZ:12\n";
  ServeProcess tracker({"Orbitron", "Tracking", "TrackingData", "--replay", file});
  ASSERT_EQ(tracker.readLine(), "serving Orbitron|Tracking");
  auto conv = open();
  ASSERT_TRUE(conv);
  std::vector<std::string> seen;
  conv->advise("TrackingData", [&](const std::string& t) { seen.push_back(t); });
  ASSERT_TRUE(loop.pumpUntil([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"AO-7 AZ:10", "AO-7 AZ:11", "AO-7 AZ:12"}));
}

TEST_F(DdeProcessTest, ClientCommandsPrintAndExitWithStatus) {
  int err = -1;
  auto service = station.registerService("Orbitron", err);
  ASSERT_TRUE(service);
  std::vector<std::string> executes, pokes;
  // The first callback takes executes and the second takes pokes.
  service->offerTopic("Tracking", {[&](const std::string& c) { executes.push_back(c); },
                                   [&](const std::string& i, const std::string& t) {
                                     pokes.push_back(i + "=" + t);
                                   }});
  service->publish("Tracking", "TrackingData", "AO-7 AZ:123.4");

  int status = -1;
  EXPECT_EQ(RunTool("request ORBITRON tracking TrackingData", status), "AO-7 AZ:123.4\n");
  EXPECT_EQ(status, 0);
  RunTool("execute orbitron Tracking 'SF 145900 435100'", status);
  EXPECT_EQ(status, 0);
  // The tool receives a backslash and a t, and --escapes turns them into the tab checked below.
  RunTool("poke orbitron Tracking TrackingData 'a\\tb' --escapes", status);
  EXPECT_EQ(status, 0);
  // The commands can exit before the callbacks have run here, so the loop is pumped until both
  // have arrived.
  ASSERT_TRUE(loop.pumpUntil([&] { return !executes.empty() && !pokes.empty(); }));
  EXPECT_EQ(executes[0], "SF 145900 435100");
  EXPECT_EQ(pokes[0], "TrackingData=a\tb");

  // Status 1 means a well-formed command that the link could not satisfy, and 2 a command line
  // that is incomplete or names an unknown command. Neither prints anything to stdout.
  struct Case {
    const char* args;
    int status;
  } cases[] = {{"request nobody Tracking TrackingData", 1},
               {"request orbitron Tracking NoSuchItem", 1},
               {"execute orbitron NoSuchTopic x", 1},
               {"request orbitron", 2},
               {"frobnicate a b c", 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(RunTool(c.args, status), "") << c.args;
    EXPECT_EQ(status, c.status) << c.args;
  }
}

}  // namespace
}  // namespace vexo::posix
