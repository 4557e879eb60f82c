// CI-V frequency set and read-back over a real pseudo-terminal to `vexodde-sim IC-910`.
//
// Each case runs one operation with Bidir 1 at 9600 or 19200 baud through the real termios
// port and reports, beside the wall time:
//   floor_ratio        wall time per operation / wire-time floor. The floor is the command
//                      and the reply on the wire, 10 bits per byte at the baud; the bus echo
//                      travels while the command does and adds nothing, and with Bidir 1 the
//                      operation requires no pause of its own (the transmit wait ends when
//                      the queue is empty). Target: at most 1.1.
//   after_last_byte_us time from the moment the reply's last byte was readable to the
//                      operation's return, microseconds. Target: under 1000.
//   cpu_pct            process CPU time (getrusage) / wall time, percent. Target: under 5.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "drivers/icom_civ.h"
#include "platform/posix/serial_port.h"
#include "platform/posix/system_clock.h"
#include "radio/radio_channels.h"
#include "sim/sim_services.h"
#include "station/station.h"
#include "support/sim_process.h"

namespace {

using namespace vexo;

constexpr int kAddress = 0x60;

// vexodde-sim serving an IC-910 at a fixed baud; stopped when the bench ends.
struct SimProcess : testing::SimProcess {
  explicit SimProcess(long baud)
      : testing::SimProcess({"IC-910", "--baud", std::to_string(baud), "--address", "60"}) {}
};

// The termios port, noting when data last became readable.
class TimedPort : public platform::SerialPort {
 public:
  TimedPort(std::string path, platform::Clock& clock)
      : in_(std::move(path), clock), clock_(clock) {}
  int open(const platform::SerialSettings& s) override { return in_.open(s); }
  void close() override { in_.close(); }
  bool isOpen() const override { return in_.isOpen(); }
  int setRts(bool on) override { return in_.setRts(on); }
  int inBufferCount() override { return in_.inBufferCount(); }
  int outBufferCount() override { return in_.outBufferCount(); }
  std::string readAll() override { return in_.readAll(); }
  int write(std::string_view b) override { return in_.write(b); }
  bool waitReadable(double deadline) override {
    bool readable = in_.waitReadable(deadline);
    if (readable) lastReadable = clock_.now();
    return readable;
  }
  bool waitDrained(double deadline) override { return in_.waitDrained(deadline); }
  std::string describe() const override { return in_.describe(); }

  double lastReadable = 0;

 private:
  posix::TermiosSerialPort in_;
  platform::Clock& clock_;
};

class OnePortProvider : public platform::SerialPortProvider {
 public:
  OnePortProvider(std::string path, platform::Clock& clock)
      : path_(std::move(path)), clock_(clock) {}
  std::unique_ptr<platform::SerialPort> make(int) override {
    auto p = std::make_unique<TimedPort>(path_, clock_);
    made = p.get();
    return p;
  }
  TimedPort* made = nullptr;

 private:
  std::string path_;
  platform::Clock& clock_;
};

// A station whose port object 1 is open on the simulator's terminal.
struct Rig {
  explicit Rig(long baud)
      : process(baud),
        provider(process.path(), clock),
        os{clock, sim.loop, sim.settings, provider, sim.parallel, sim.dde, sim.desktop},
        station(os, "/tmp") {
    ports::MSComm& c = *station.ports.byHandle(1);
    c.CommPort = 1;
    c.Settings = std::to_string(baud) + ",N,8,1";
    opened = !process.path().empty() && c.open(provider) == 0;
    station.ports.CommandDelay[1] = 0.05;
    station.ports.ReplyTimeout[1] = 0.2;
  }
  SimProcess process;
  posix::SystemClock clock;
  sim::SimServices sim;
  OnePortProvider provider;
  platform::Services os;
  station::Station station;
  bool opened = false;
};

Rig& rigFor(long baud) {
  static std::map<long, std::unique_ptr<Rig>> rigs;
  auto& r = rigs[baud];
  if (!r) {
    r = std::make_unique<Rig>(baud);
    usleep(100000);  // let the simulator settle before the first command
  }
  return *r;
}

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

enum class Op { SetFreq, ReadFreq };

void runCiv(benchmark::State& state, Op op) {
  const long baud = state.range(0);
  Rig& rig = rigFor(baud);
  if (!rig.opened) {
    state.SkipWithError("vexodde-sim did not start or its terminal did not open");
    return;
  }
  drivers::DriverContext ctx = drivers::DriverContext::of(rig.station);
  // Command and reply bytes: set 11 + 6 (acknowledgement), read 6 + 11 (frequency).
  const double floor = (op == Op::SetFreq ? 11 + 6 : 6 + 11) * 10.0 / static_cast<double>(baud);

  double afterLast = 0, wall = 0;
  const double cpu0 = cpuSeconds();
  long n = 0;
  for (auto _ : state) {
    double t0 = rig.clock.now();
    bool ok;
    if (op == Op::SetFreq) {
      ok = drivers::IC821RadioSetFreq(ctx, n % 2 ? 145800000 : 145900000, kAddress, 1, 1) == 1;
    } else {
      ok = drivers::IC821RadioReadFreq(ctx, kAddress, 1) > 0;
    }
    double t1 = rig.clock.now();
    if (!ok) {
      state.SkipWithError("the simulated radio did not answer");
      return;
    }
    wall += t1 - t0;
    afterLast += t1 - rig.provider.made->lastReadable;
    ++n;
  }
  const double cpu = cpuSeconds() - cpu0;
  state.counters["floor_ratio"] = wall / n / floor;
  state.counters["after_last_byte_us"] = afterLast / n * 1e6;
  state.counters["cpu_pct"] = 100 * cpu / wall;
}

void BM_IC821RadioSetFreq(benchmark::State& state) {
  runCiv(state, Op::SetFreq);
}
void BM_IC821RadioReadFreq(benchmark::State& state) {
  runCiv(state, Op::ReadFreq);
}

BENCHMARK(BM_IC821RadioSetFreq)
    ->Arg(9600)
    ->Arg(19200)
    ->UseRealTime()
    ->Iterations(150)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IC821RadioReadFreq)
    ->Arg(9600)
    ->Arg(19200)
    ->UseRealTime()
    ->Iterations(150)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
