// Gpredict's rig commands against the station and against Hamlib's rigctld, side by side,
// each in front of a simulated IC-910 on a pseudo-terminal at 9600 baud.
//
// The station is the real program (vexodde from the build folder, off-screen, link format
// "Hamlib NET", the IC-910 for both directions, command delay 20 ms). rigctld runs Hamlib's
// IC-910 model (3044) on a second simulator. Both simulators are served here and traced
// (sim/wire_trace.h), so every frame on both wires is seen with its time.
//
// Run in this order: BM_LineToWire (downlink, then uplink), then BM_GpredictCycle.
//
// BM_GpredictCycle: what Gpredict does once a second: F, f, I, i (the frequencies move a few
// hertz each cycle, as Doppler does), on each program in turn, with a pause after each for the
// radio to settle. Reported, per command X:
//   station_X_ms, rigctld_X_ms   reply time: line written to the reply read.
//   rigctld_to_station_X         rigctld's time / the station's.
// BM_LineToWire/uplink:0 and /uplink:1: an F (or an I) alone to the station, to the last byte
// of the frame that sets that frequency on the simulated wire. Reported:
//   line_to_wire_ms
//   floor_ms      the command delay plus the wire time (10 bits a byte at 9600) of every frame
//                 exchanged from the line to that frame's end, both ways.
//   floor_ratio   line_to_wire / floor. Target: under 1.1.
//   missed        lines whose frequency never reached the wire within 2 s (not in the ratio).
//   reply_ms      the line's reply time.
// Skips where vexodde or rigctld is missing.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_port.h"
#include "sim/icom_civ.h"
#include "sim/pty_device.h"
#include "sim/wire_trace.h"

extern char** environ;

namespace {

using namespace vexo;

constexpr double kCommandDelay = 0.020;  // the station's Radio_Control_delay, seconds
constexpr double kByteTime = 10.0 / 9600;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void pause(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// A line client of a Hamlib NET port: one line out, one reply line back.
class Client {
 public:
  bool connect(int port, double seconds) {
    const double end = now() + seconds;
    while (now() < end) {
      fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      sa.sin_port = htons(static_cast<std::uint16_t>(port));
      if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return true;
      }
      ::close(fd_);
      fd_ = -1;
      pause(0.1);
    }
    return false;
  }
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The reply line (without its LF), or "" when the connection ended.
  std::string ask(const std::string& line) {
    std::string out = line + "\n";
    if (::send(fd_, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size()))
      return {};
    for (;;) {
      auto lf = pending_.find('\n');
      if (lf != std::string::npos) {
        std::string reply = pending_.substr(0, lf);
        pending_.erase(0, lf + 1);
        return reply;
      }
      char buf[256];
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return {};
      pending_.append(buf, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  std::string pending_;
};

// A simulated IC-910 on a pseudo-terminal whose frames are kept with their times.
struct TracedRadio {
  TracedRadio() {
    int error = 0;
    auto traced =
        sim::TraceDevice(sim::IcomCivSim::Make("IC-910"), [this](const sim::WireFrame& f) {
          std::lock_guard lock(mutex);
          frames.push_back(f);
        });
    pty = sim::PtyDevice::start(traced, 9600, error);
  }
  std::vector<sim::WireFrame> since(double t) {
    std::lock_guard lock(mutex);
    std::vector<sim::WireFrame> out;
    for (const auto& f : frames)
      if (f.start + f.seconds >= t) out.push_back(f);
    return out;
  }
  std::mutex mutex;
  std::vector<sim::WireFrame> frames;
  std::unique_ptr<sim::PtyDevice> pty;
};

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& logPath) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envStrings(env);
  for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);  // ours after: env wins
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    pause(0.1);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// The station and rigctld, each on its own traced simulator, started once for all benchmarks.
struct Bench {
  Bench() {
    char tmpl[] = "/tmp/vexodde-gpredict-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    std::filesystem::create_directories(dir + "/run");
    std::filesystem::permissions(dir + "/run", std::filesystem::perms::owner_all);
    if (!stationRadio.pty || !peerRadio.pty) {
      why = "no pseudo-terminal";
      return;
    }
    const std::string vexodde = VEXO_BUILD_DIR "/vexodde";
    if (!std::filesystem::exists(vexodde)) {
      why = "vexodde is not built";
      return;
    }
    stationPort = FreeLoopbackPort();
    peerPort = FreeLoopbackPort();
    std::ofstream ini(dir + "/settings.ini");
    ini << "[Config]\nDde_format=Hamlib NET\nHamlib_rig_port=" << stationPort
        << "\nHamlib_rot_port=" << FreeLoopbackPort() << "\nDecimal_Separator=.\n"
        << "[Ports]\nCOM1=" << stationRadio.pty->path() << "\n"
        << "[Rig1]\nRadio_enable=1\nRadio_model=IC-910\nRadio_port=COM1\nRadio_baud=9600\n"
        << "Radio_address=60\nRadio_bidir=1\nRadio_delay=1000\nRadio_Control_delay="
        << kCommandDelay * 1000 << "\nRadio_Reply_Timeout=300\nRadio_AutoSelDownlink=1\n"
        << "Radio_AutoSelUplink=1\nRadio_AutoSelSats=ALL\nRadio_AutoSelModes=ALL\n"
        << "Radio_AutoSelFreqs=ALL\n";
    ini.close();
    station = spawn({vexodde, "--config", dir + "/settings.ini"},
                    {"QT_QPA_PLATFORM=offscreen", "HOME=" + dir, "XDG_RUNTIME_DIR=" + dir + "/run"},
                    dir + "/vexodde.log");
    peer = spawn({"rigctld", "-m", "3044", "-r", peerRadio.pty->path(), "-s", "9600", "-c", "0x60",
                  "-T", "127.0.0.1", "-t", std::to_string(peerPort)},
                 {}, dir + "/rigctld.log");
    if (station <= 0 || peer <= 0 || !toStation.connect(stationPort, 30) ||
        !toPeer.connect(peerPort, 30)) {
      why = "the station or rigctld did not start (is Hamlib's rigctld installed?)";
      return;
    }
    // The first push starts tracking and activates the radio; settle before measuring. The
    // station gets the downlink only, so the downlink is measured before any uplink is pushed.
    toStation.ask("F 145950000");
    toPeer.ask("F 145950000");
    toPeer.ask("I 432150000");
    pause(2);
    ready = true;
  }
  ~Bench() {
    stop(station);
    stop(peer);
    std::filesystem::remove_all(dir);
  }

  std::string dir, why;
  TracedRadio stationRadio, peerRadio;
  int stationPort = 0, peerPort = 0;
  pid_t station = -1, peer = -1;
  Client toStation, toPeer;
  bool ready = false;
};

Bench& TheBench() {
  static Bench b;
  return b;
}

struct Timed {
  std::string reply;
  double seconds;
};

Timed Ask(Client& c, const std::string& line) {
  double t0 = now();
  std::string reply = c.ask(line);
  return {reply, now() - t0};
}

void BM_LineToWire(benchmark::State& state) {
  Bench& b = TheBench();
  if (!b.ready) {
    state.SkipWithError(b.why.c_str());
    return;
  }
  const bool uplink = state.range(0) == 1;
  double total = 0, floorTotal = 0, replyTotal = 0;
  long hits = 0, missed = 0, n = 0;
  for (auto _ : state) {
    ++n;
    const long long hz = uplink ? 432150000 + 13 * n : 145950000 - 11 * n;
    char want[64];
    std::snprintf(want, sizeof want, "set %.6f MHz", static_cast<double>(hz) / 1e6);
    const double t0 = now();
    b.toStation.ask((uplink ? "I " : "F ") + std::to_string(hz));
    replyTotal += now() - t0;
    double end = 0;
    std::vector<sim::WireFrame> seen;
    while (now() < t0 + 2 && end == 0) {
      pause(0.002);
      seen = b.stationRadio.since(t0);
      for (const auto& f : seen)
        if (f.dir == '>' && f.reading == want) end = f.start + f.seconds;
    }
    if (end == 0) {
      ++missed;
      continue;
    }
    double wire = 0;
    for (const auto& f : seen)
      if (f.dir != '=' && f.start >= t0 - kByteTime && f.start + f.seconds <= end + 1e-6)
        wire += f.bytes.size() * kByteTime;
    total += end - t0;
    floorTotal += kCommandDelay + wire;
    ++hits;
    pause(0.3);
  }
  state.counters["line_to_wire_ms"] = hits ? 1000 * total / hits : 0;
  state.counters["floor_ms"] = hits ? 1000 * floorTotal / hits : 0;
  state.counters["floor_ratio"] = floorTotal > 0 ? total / floorTotal : 0;
  state.counters["missed"] = static_cast<double>(missed);
  state.counters["reply_ms"] = n ? 1000 * replyTotal / n : 0;
}
BENCHMARK(BM_LineToWire)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"uplink"})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_GpredictCycle(benchmark::State& state) {
  Bench& b = TheBench();
  if (!b.ready) {
    state.SkipWithError(b.why.c_str());
    return;
  }
  const char* names[] = {"F", "f", "I", "i"};
  double own[4] = {}, peer[4] = {};
  int peerFailures = 0;
  long n = 0;
  for (auto _ : state) {
    ++n;
    const std::string lines[] = {"F " + std::to_string(145950000 - 7 * n), "f",
                                 "I " + std::to_string(432150000 + 21 * n), "i"};
    for (int side = 0; side < 2; ++side) {
      Client& c = side == 0 ? b.toStation : b.toPeer;
      for (int k = 0; k < 4; ++k) {
        Timed t = Ask(c, lines[k]);
        (side == 0 ? own : peer)[k] += t.seconds;
        if (side == 1 && (t.reply.empty() || t.reply.rfind("RPRT -", 0) == 0)) ++peerFailures;
        if (side == 0 && t.reply.empty()) {
          state.SkipWithError("the station closed the connection");
          return;
        }
      }
      pause(0.3);  // the radios settle, as between Gpredict's cycles
    }
  }
  for (int k = 0; k < 4; ++k) {
    state.counters[std::string("station_") + names[k] + "_ms"] = 1000 * own[k] / n;
    state.counters[std::string("rigctld_") + names[k] + "_ms"] = 1000 * peer[k] / n;
    state.counters[std::string("rigctld_to_station_") + names[k]] = peer[k] / own[k];
  }
  state.counters["rigctld_errors"] = peerFailures;
}
BENCHMARK(BM_GpredictCycle)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
