// The Hamlib NET rig and rotator ports: what a Gpredict command costs the station.
//
// The station runs on the virtual clock with a simulated IC-910 (both directions, downlink
// master) and a GS-232 rotor; the clients are real TCP sockets to the real listening-socket
// implementation, pumped on this thread as the engine's event loop would. Radio and rotor
// waits cost no wall time on the virtual clock, so what is measured is the station's own work:
// socket, parsing, the control-loop tick or the rotor pipeline, the driver, the simulated wire.
//
// BM_PushToWire/rotor:0 and /rotor:1: wall time from a "F" (or "P") written on the socket to
// the first byte the station writes to the radio's (or rotor's) simulated serial port, stamped
// by a wrapper around the simulated ports. Reported:
//   first_byte_ratio  latency / 1 ms. The target is 1 ms plus the configured command delay;
//                     the delay passes on the virtual clock and costs no wall time here, so
//                     the target is a ratio under 1.
// BM_GpredictCycleCpu: one Gpredict cycle (F, f, I, i on the rig port and p on the rotator
// port), which Gpredict sends once a second. Reported:
//   cpu_share     CPU time of one cycle / the 1 s cycle period. Target: under 0.01.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "loopback_port.h"
#include "platform/posix/tcp_server.h"
#include "sim/icom_civ.h"
#include "sim/rotor_gs232.h"
#include "sim/sim_services.h"
#include "station/lifecycle.h"
#include "station/station.h"

namespace {

using namespace vexo;

using Steady = std::chrono::steady_clock;

// A simulated serial port that notes the wall time of the first write after arm().
class StampingPort : public platform::SerialPort {
 public:
  StampingPort(std::unique_ptr<platform::SerialPort> in, Steady::time_point*& stamp)
      : in_(std::move(in)), stamp_(stamp) {}
  int open(const platform::SerialSettings& s) override { return in_->open(s); }
  void close() override { in_->close(); }
  bool isOpen() const override { return in_->isOpen(); }
  int setRts(bool on) override { return in_->setRts(on); }
  int inBufferCount() override { return in_->inBufferCount(); }
  int outBufferCount() override { return in_->outBufferCount(); }
  std::string readAll() override { return in_->readAll(); }
  int write(std::string_view b) override {
    if (stamp_) {
      *stamp_ = Steady::now();
      stamp_ = nullptr;
    }
    return in_->write(b);
  }
  bool waitReadable(double deadline) override { return in_->waitReadable(deadline); }
  bool waitDrained(double deadline) override { return in_->waitDrained(deadline); }
  std::string describe() const override { return in_->describe(); }

 private:
  std::unique_ptr<platform::SerialPort> in_;
  Steady::time_point*& stamp_;
};

class StampingProvider : public platform::SerialPortProvider {
 public:
  explicit StampingProvider(platform::SerialPortProvider& in) : in_(in) {}
  std::unique_ptr<platform::SerialPort> make(int com) override {
    auto p = in_.make(com);
    return p ? std::make_unique<StampingPort>(std::move(p), armed) : nullptr;
  }
  // Where the next write's time goes; cleared by that write.
  Steady::time_point* armed = nullptr;

 private:
  platform::SerialPortProvider& in_;
};

int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return -1;
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  return fd;
}

double cpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_THREAD, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Bench {
  Bench() {
    dir = std::filesystem::temp_directory_path() / ("vexodde-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto put = [&](const char* section, const char* key, const std::string& value) {
      sim.settings.write("Vexo_DDE_Client", section, key, value);
    };
    put("Rig1", "Radio_enable", "1");
    put("Rig1", "Radio_model", "IC-910");
    put("Rig1", "Radio_port", "COM1");
    put("Rig1", "Radio_baud", "9600");
    put("Rig1", "Radio_bidir", "1");
    put("Rig1", "Radio_address", "60");
    put("Rig1", "Radio_Control_delay", "20");
    put("Rig1", "Radio_Reply_Timeout", "100");
    put("Rig1", "Radio_AutoSelSats", "ALL");
    put("Rig1", "Radio_AutoSelModes", "ALL");
    put("Rig1", "Radio_AutoSelFreqs", "144-148 430-440");
    put("Rig1", "Radio_AutoSelDownlink", "1");
    put("Rig1", "Radio_AutoSelUplink", "1");
    put("Config", "Rotor_mode", "GS-232");
    put("Config", "Rotor_com", "COM2");
    put("Config", "Rotor_baud", "9600");
    put("Config", "Rotor_Auto", "1");
    put("Config", "Dde_format", "Hamlib NET");
    rigPort = FreeLoopbackPort();
    rotPort = FreeLoopbackPort();
    put("Config", "Hamlib_rig_port", std::to_string(rigPort));
    put("Config", "Hamlib_rot_port", std::to_string(rotPort));
    sim.serial.attach(1, sim::IcomCivSim::Make("IC-910"));
    sim.serial.attach(2, std::make_shared<sim::Gs232Sim>());
    platform::Services os{sim.clock,    sim.loop, sim.settings, stamping,
                          sim.parallel, sim.dde,  sim.desktop,  &tcp};
    station = std::make_unique<station::Station>(os, dir.string());
    station::StartUp(*station, station::CommandLine{});
    rig = connectTo(rigPort);
    rot = connectTo(rotPort);
    ask(rig, "F 145900000");  // tracking starts: radios chosen and activated
    ask(rig, "I 435800000");
  }
  ~Bench() {
    ::close(rig);
    ::close(rot);
    station.reset();
    std::filesystem::remove_all(dir);
  }

  // Sends one line and serves the station until its reply is back.
  std::string ask(int fd, const std::string& line) {
    std::string l = line + "\n";
    if (::send(fd, l.data(), l.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(l.size())) return {};
    char buf[256];
    for (int spins = 0; spins < 100000; ++spins) {
      tcp.pump(0.001);
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n > 0) {
        sim.loop.runFor(0);  // what the command does once answered (the pushed value's tick)
        return std::string(buf, static_cast<std::size_t>(n));
      }
    }
    return {};
  }

  std::filesystem::path dir;
  sim::SimServices sim;
  StampingProvider stamping{sim.serial};
  posix::PosixTcpServer tcp;
  std::unique_ptr<station::Station> station;
  int rigPort = 0, rotPort = 0, rig = -1, rot = -1;
};

void BM_PushToWire(benchmark::State& state) {
  Bench b;
  const bool rotor = state.range(0) == 1;
  long n = 0;
  double total = 0;
  for (auto _ : state) {
    ++n;
    std::string line = rotor ? "P " + std::to_string(100 + n % 50) + ".00 30.00"
                             : "F  " + std::to_string(145900000 + n % 500);
    Steady::time_point first{};
    b.stamping.armed = &first;
    auto t0 = Steady::now();
    std::string reply = b.ask(rotor ? b.rot : b.rig, line);
    b.stamping.armed = nullptr;
    if (reply != "RPRT 0\n" || first == Steady::time_point{}) {
      state.SkipWithError("no reply, or nothing written to the wire");
      break;
    }
    total += std::chrono::duration<double>(first - t0).count();
  }
  state.counters["first_byte_ratio"] = n ? total / n / 1e-3 : 0;
}
BENCHMARK(BM_PushToWire)->Arg(0)->Arg(1)->ArgNames({"rotor"})->Unit(benchmark::kMicrosecond);

void BM_GpredictCycleCpu(benchmark::State& state) {
  Bench b;
  long n = 0;
  double cpu = 0;
  for (auto _ : state) {
    ++n;
    double c0 = cpuSeconds();
    b.ask(b.rig, "F  " + std::to_string(145900000 + n % 500));
    b.ask(b.rig, "f");
    b.ask(b.rig, "I  " + std::to_string(435800000 - n % 500));
    b.ask(b.rig, "i");
    b.ask(b.rot, "p");
    cpu += cpuSeconds() - c0;
  }
  state.counters["cpu_share"] = n ? cpu / n / 1.0 : 0;
}
BENCHMARK(BM_GpredictCycleCpu)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
