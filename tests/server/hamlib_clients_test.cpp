// Hamlib's own NET clients (rigctl -m 2, rotctl -m 2 from libhamlib-utils) through real TCP
// sockets and the whole station to a simulated IC-910 and GS-232 on virtual time. The test
// thread is the engine: it pumps the sockets while the client runs as a child process.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/posix/tcp_server.h"
#include "radio/radio_fixture.h"
#include "sim/rotor_gs232.h"
#include "station/lifecycle.h"

extern char** environ;

namespace vexo::testing {
namespace {

using V = std::vector<std::string>;

bool onPath(const char* program) {
  std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// A port nobody listens on right now.
int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  ::close(fd);
  return ntohs(sa.sin_port);
}

class HamlibClients : public RadioFixture {
 protected:
  void SetUp() override {
    if (!onPath("rigctl") || !onPath("rotctl"))
      GTEST_SKIP() << "rigctl/rotctl not installed (Debian package libhamlib-utils)";
    rigPort = freePort();
    rotPort = freePort();
    radio(1, "IC-910", 1);
    put("Rig1", "Radio_AutoSelSats", "ALL");
    put("Rig1", "Radio_AutoSelModes", "ALL");
    put("Rig1", "Radio_AutoSelFreqs", "144-148 430-440");
    put("Rig1", "Radio_AutoSelDownlink", "1");
    put("Rig1", "Radio_AutoSelUplink", "1");
    rig = attach(1, "IC-910");
    rotor = std::make_shared<sim::Gs232Sim>();
    sim_.serial.attach(2, rotor);
    put("Config", "Rotor_mode", "GS-232");
    put("Config", "Rotor_com", "COM2");
    put("Config", "Rotor_baud", "9600");
    put("Config", "Rotor_step", "1");
    put("Config", "Rotor_AzPark", "180");
    put("Config", "Rotor_ElPark", "0");
    put("Config", "Rotor_Auto", "1");
    put("Config", "Radio_log", "1");  // refusals and evictions are event lines
    put("Config", "Dde_format", "Hamlib NET");
    put("Config", "Hamlib_rig_port", std::to_string(rigPort));
    put("Config", "Hamlib_rot_port", std::to_string(rotPort));
    services_->tcp = &tcp;
    station::StartUp(station(), station::CommandLine{});
    ASSERT_EQ(station().frmDdelink.HamlibRigState.text(), "listening");
    ASSERT_EQ(station().frmDdelink.HamlibRotState.text(), "listening");
  }

  // Runs a Hamlib client to its end while the station serves it; its standard output.
  // `as`: a command that runs it as another user (setpriv ...); `ok`: whether it must
  // succeed.
  std::string run(const std::string& program, int port, const V& args, V as = {}, bool ok = true) {
    std::string address = "127.0.0.1:" + std::to_string(port);
    V all = std::move(as);
    all.insert(all.end(), {program, "-m", "2", "-r", address});
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawnp(&pid, all[0].c_str(), &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    std::string text;
    int status = serveUntilExit(pid, [&] {
      char buf[512];
      for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, n);
    });
    ::close(out[0]);
    const bool succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_EQ(succeeded, ok) << program << " status " << status;
    return text;
  }

  // Pumps the sockets until child `pid` ends (20 s at most); its wait status.
  int serveUntilExit(pid_t pid, const std::function<void()>& each = {}) {
    int status = 0;
    for (int spins = 0; spins < 20000; ++spins) {  // 20000 x 1 ms at most
      tcp.pump(0.001);
      sim_.loop.runFor(0);  // what the commands left to do once answered
      if (each) each();
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        sim_.loop.runFor(0);
        if (each) each();
        return status;
      }
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << "child " << pid << " did not finish";
    return status;
  }

  // An idle client: connected to `port`, sending nothing.
  int idleClient(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    tcp.pump(0.01);
    return fd;
  }

  std::size_t eventsWith(const std::string& text) {
    std::size_t n = 0;
    for (const std::string& l : logLines()) n += l.find(text) != std::string::npos;
    return n;
  }

  posix::PosixTcpServer tcp;  // pumped by the test
  int rigPort = 0, rotPort = 0;
  std::shared_ptr<sim::IcomCivSim> rig;
  std::shared_ptr<sim::Gs232Sim> rotor;
};

TEST_F(HamlibClients, RigctlSetsAndReadsFrequenciesAndModes) {
  EXPECT_EQ(run("rigctl", rigPort, {"F", "145900000", "f", "I", "435800000", "i"}),
            "145900000\n435800000\n");
  EXPECT_EQ(rig->state.receivers[0].vfo[0].hz, 145900000);
  EXPECT_EQ(rig->state.receivers[1].vfo[0].hz, 435800000);
  V wire = heard(*rig);
  EXPECT_TRUE(has(wire, "Freq 145900000"));
  EXPECT_TRUE(has(wire, "Freq 435800000"));

  // A second client later reads what the first one set, and sets the modes.
  EXPECT_EQ(run("rigctl", rigPort, {"f", "X", "LSB", "2400", "x", "M", "FM", "15000", "m"}),
            "145900000\nLSB\n2400\nFM\n15000\n");
  EXPECT_EQ(station().frmMain.UplinkMode.text(), "LSB");
  EXPECT_EQ(station().frmMain.DownlinkMode.text(), "FM");

  heard(*rig);
  run("rigctl", rigPort, {"F", "145901000"});
  // The control loop's tick at once: the master read back first, then the new frequency.
  EXPECT_EQ(heard(*rig),
            (V{"Main", "Read freq", "Sub", "Read freq", "Main", "Main", "Freq 145901000"}));
}

TEST_F(HamlibClients, RotctlSetsReadsAndParks) {
  EXPECT_EQ(run("rotctl", rotPort, {"P", "123.4", "45.6", "p"}), "123.40\n45.60\n");
  ASSERT_FALSE(rotor->commands().empty());
  EXPECT_EQ(rotor->commands().back(), "W123 046");
  run("rotctl", rotPort, {"K"});
  EXPECT_EQ(rotor->commands().back(), "W180 000");
  EXPECT_EQ(run("rotctl", rotPort, {"p"}), "180.00\n0.00\n");
}

// Idle connections, however many and from whoever, never keep a client out: at the cap the
// idlest goes, and a client that sends commands is never the idlest.
TEST_F(HamlibClients, IdleConnectionsNeverLockAClientOut) {
  const std::size_t cap = posix::PosixTcpServer::kMaxClients;
  std::vector<int> idle;
  for (std::size_t i = 0; i < cap + 10; ++i) idle.push_back(idleClient(rigPort));
  EXPECT_EQ(run("rigctl", rigPort, {"F", "145900000", "f"}), "145900000\n");
  EXPECT_EQ(run("rigctl", rigPort, {"f"}), "145900000\n");
  // One user's connections beyond the cap per user made room among themselves.
  EXPECT_LE(station().servers.hamlib.rig.clients.size(), posix::PosixTcpServer::kMaxClientsPerUser);
  // Logged once (the rest are counted), not once per eviction.
  EXPECT_EQ(eventsWith("closed the idle connection"), 1u);
  station::ShutDown(station());
  EXPECT_EQ(eventsWith("more idle Hamlib NET connections closed to make room"), 1u);
  for (int fd : idle) ::close(fd);
}

// Another user's programs are refused by default, named rightly in one log line however many
// times they try, and let in once the operator names that user.
TEST_F(HamlibClients, AnotherUserIsRefusedUnlessAllowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  if (!onPath("setpriv")) GTEST_SKIP() << "setpriv not installed";
  const long other = 65534;  // nobody
  const V asOther = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  EXPECT_EQ(run("rigctl", rigPort, {"F", "145900000"}, asOther, false), "");
  EXPECT_EQ(run("rotctl", rotPort, {"K"}, asOther, false), "");
  EXPECT_EQ(station().frmMain.DownlinkDDEFreq.text().find("145.9"), std::string::npos);

  // A flood of connections from that user: each refused, one line for all of them.
  const int kFlood = 300;
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::setresgid(other, other, other) != 0 || ::setresuid(other, other, other) != 0) _exit(3);
    for (int i = 0; i < kFlood; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      sa.sin_port = htons(static_cast<std::uint16_t>(rigPort));
      if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
        char c;
        while (::read(fd, &c, 1) > 0) {  // until the station closes it
        }
      }
      ::close(fd);
    }
    _exit(0);
  }
  EXPECT_EQ(serveUntilExit(pid), 0);
  EXPECT_EQ(eventsWith("Hamlib NET: refused a connection"), 1u);
  EXPECT_EQ(eventsWith("(uid 65534)"), 1u);
  EXPECT_EQ(eventsWith("(uid 0)"), 0u);
  EXPECT_TRUE(station().servers.hamlib.rig.clients.empty());

  // Named by the operator: let in.
  station().frmDdelink.HamlibAllow.setText("nobody");
  EXPECT_EQ(run("rigctl", rigPort, {"F", "145900000", "f"}, asOther), "145900000\n");
  station::ShutDown(station());
  EXPECT_EQ(eventsWith("more Hamlib NET connections refused in the last minute"), 1u);
}

}  // namespace
}  // namespace vexo::testing
