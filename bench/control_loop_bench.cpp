// The radio control loop: one tick over real pseudo-terminals, and an hour-long pass on the
// virtual clock.
//
// The tick benchmarks run one radio serving both directions (downlink master, uplink
// follower, reverse tracking, Bidir 1) on a pseudo-terminal at 9600 baud, behind the real
// termios port; the simulator reproduces the wire time. Each iteration changes both tracking
// frequencies by a hertz and runs one steady tick: read the master back, read the follower
// back, send both new frequencies. Reported for each:
//   floor_ratio  wall time per tick / the tick's floor (below). Target: see each.
//   cpu_pct      CPU time of the engine thread (RUSAGE_THREAD) / wall time. Target: under 5.
//
// BM_ControlLoopTick: an IC-910 (ten CI-V exchanges). The floor is every byte the tick puts
// on the wire, 10 bits per byte at the baud: the bus echo travels while the command does, so
// the floor is the bytes read back (echo + replies); with Bidir 1 no configured pause lies on
// this path. Target: at most 1.2.
//
// BM_ControlLoopTickTs2000: a TS-2000 in satellite mode served by `vexodde-sim TS-2000` in its
// own process (FA;/FB; read-backs, FA and FB frequency sets, the sub-receiver meter SM1;).
// The floor is wire plus delay: the queries and their answers on the wire, and for each
// frequency set, which the radio does not answer, the reply time-out the driver waits for a
// ';' (its own bytes travel meanwhile, so the longer of the two). Target: at most 1.1.
//
// BM_Ft847SatelliteTick and BM_Ft817SplitTick: a Yaesu radio serving both directions on a
// pseudo-terminal at 9600 baud, downlink master, as BM_ControlLoopTick. The FT-847 works in
// satellite mode (receive and transmit VFOs): a steady tick reads both VFOs and sets both. The
// FT-817 works split: the uplink is VFO B, reached by toggling there and back, and every
// retune and the uplink read ask for the transmit status first (eleven blocks a tick). The
// Doppler moves by 10 Hz a tick, the radios' tuning step. Reported as for the Icom tick, with
// the floor made of what cannot be avoided on this wire: every query block and its answer at
// 10 bits a byte, and each set block's configured command delay (its bytes travel during the
// delay). Targets: floor_ratio at most 1.1, cpu_pct under 5.
//
// BM_HourPassVirtualClock: an hour of Doppler on the virtual clock with polls every second,
// an operator retune at minute five and the loop ticking on its timer. Reported:
//   offset_drift_hz     largest difference, over the hour, between an offset and what the
//                       operator set. Target: 0.
//   freq_error_hz       radio frequencies against tracking + offset at the end. Target: 0.
//   heap_growth_kb      bytes live through operator new at the end minus after the first
//                       minute, without the simulator's own record of the bytes it heard.
//                       Target: 0 (within the allocator's rounding of that record).
//   pending_timers      timers waiting in the loop at the end (no build-up).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/text_helpers.h"
#include "platform/posix/serial_port.h"
#include "platform/posix/system_clock.h"
#include "radio/control_loop.h"
#include "radio/frequency_update.h"
#include "sim/icom_civ.h"
#include "sim/pty_device.h"
#include "sim/sim_services.h"
#include "sim/yaesu.h"
#include "station/station.h"
#include "support/sim_process.h"

// Bytes allocated with new and not yet deleted, as the allocator sized them.
std::atomic<long long> gLiveBytes{0};

namespace {

using namespace vexo;

// The termios port, counting the bytes that cross it.
class CountingPort : public platform::SerialPort {
 public:
  CountingPort(std::string path, platform::Clock& clock) : in_(std::move(path), clock) {}
  int open(const platform::SerialSettings& s) override { return in_.open(s); }
  void close() override { in_.close(); }
  bool isOpen() const override { return in_.isOpen(); }
  int setRts(bool on) override { return in_.setRts(on); }
  int inBufferCount() override { return in_.inBufferCount(); }
  int outBufferCount() override { return in_.outBufferCount(); }
  std::string readAll() override {
    std::string s = in_.readAll();
    read += s.size();
    return s;
  }
  int write(std::string_view b) override {
    writes.emplace_back(b);
    return in_.write(b);
  }
  bool waitReadable(double deadline) override { return in_.waitReadable(deadline); }
  bool waitDrained(double deadline) override { return in_.waitDrained(deadline); }
  std::string describe() const override { return in_.describe(); }
  std::size_t read = 0;             // bytes read back since the port was made
  std::vector<std::string> writes;  // what was written, one entry per write

 private:
  posix::TermiosSerialPort in_;
};

class PtyProvider : public platform::SerialPortProvider {
 public:
  PtyProvider(std::string path, platform::Clock& clock) : path_(std::move(path)), clock_(clock) {}
  std::unique_ptr<platform::SerialPort> make(int com) override {
    if (com != 1) return nullptr;
    auto p = std::make_unique<CountingPort>(path_, clock_);
    made = p.get();
    return p;
  }
  CountingPort* made = nullptr;

 private:
  std::string path_;
  platform::Clock& clock_;
};

using Profile = std::vector<std::pair<const char*, const char*>>;

// Radio 1 on COM1 at 9600 baud, bidirectional, with the model's own keys.
void writeProfile(platform::SettingsBackend& s, const Profile& model) {
  auto put = [&](const char* k, const char* v) { s.write("Vexo_DDE_Client", "Rig1", k, v); };
  put("Radio_enable", "1");
  put("Radio_port", "COM1");
  put("Radio_baud", "9600");
  put("Radio_bidir", "1");
  put("Radio_delay", "1000");
  for (const auto& [k, v] : model) put(k, v);
}

const Profile kIc910 = {{"Radio_model", "IC-910"},
                        {"Radio_address", "60"},
                        {"Radio_Control_delay", "50"},
                        {"Radio_Reply_Timeout", "200"}};

std::string tempDir() {
  char tmpl[] = "/tmp/vexodde-bench-XXXXXX";
  return mkdtemp(tmpl);
}

double threadCpu() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

constexpr double kBaud = 9600;
double wireSeconds(std::size_t bytes) {
  return bytes * 10.0 / kBaud;
}

// One tick benchmark: a radio on a pseudo-terminal serving both directions.
struct TickCase {
  Profile profile;
  double downHz, upHz;  // tracking frequencies at the start
  const char* downMode;
  const char* upMode;
  // The floor of one tick from what crossed the port during it, seconds.
  double (*floor)(const CountingPort& port, std::size_t readBefore, std::size_t writesBefore,
                  double replyTimeout);
};

// Runs the ticks of `c` over the terminal at `path`. `onFrequency` tells whether the downlink
// radio ended on a frequency (Hz), to prove the ticks did their work.
template <class OnFrequency>
void RunTicks(benchmark::State& state, const std::string& path, const TickCase& c,
              OnFrequency onFrequency) {
  posix::SystemClock clock;
  sim::SimServices sim;
  PtyProvider provider(path, clock);
  platform::Services os{clock,        sim.loop, sim.settings, provider,
                        sim.parallel, sim.dde,  sim.desktop};
  writeProfile(sim.settings, c.profile);
  std::string dir = tempDir();
  {
    station::Station st(os, dir);
    core::FrmMain& w = st.frmMain;
    w.SliderDownlink.setValue(1);
    w.TrackRev.setValue(1);
    w.DownlinkDDEFreq.setText(core::NumberText(c.downHz / 1e6));
    w.UplinkDDEFreq.setText(core::NumberText(c.upHz / 1e6));
    w.DownlinkMode.setText(c.downMode);
    w.UplinkMode.setText(c.upMode);
    w.DownlinkIndex.setText("1");
    w.UplinkIndex.setText("1");
    if (st.DownlinkChannel.Handle == 0 || !provider.made) {
      state.SkipWithError("the station could not open the simulator's terminal");
      std::filesystem::remove_all(dir);
      return;
    }
    radio::RunControlLoopTick(st);  // settle
    const double replyTimeout = st.ports.ReplyTimeout[st.DownlinkChannel.Handle];

    double wall = 0, floor = 0, cpu = 0;
    long n = 0;
    for (auto _ : state) {
      ++n;
      w.DownlinkDDEFreq.setText(core::NumberText((c.downHz - n) / 1e6));
      w.UplinkDDEFreq.setText(core::NumberText((c.upHz + n) / 1e6));
      std::size_t read0 = provider.made->read, writes0 = provider.made->writes.size();
      double c0 = threadCpu();
      double t0 = clock.now();
      radio::RunControlLoopTick(st);
      wall += clock.now() - t0;
      cpu += threadCpu() - c0;
      floor += c.floor(*provider.made, read0, writes0, replyTimeout);
    }
    if (!onFrequency(st, c.downHz - n))
      state.SkipWithError("the downlink radio is not on the tracking frequency");
    state.counters["floor_ratio"] = wall / floor;
    state.counters["cpu_pct"] = 100 * cpu / wall;
    state.counters["ms_per_tick"] = 1000 * wall / n;
  }
  std::filesystem::remove_all(dir);
}

void BM_ControlLoopTick(benchmark::State& state) {
  int error = 0;
  auto pty = sim::PtyDevice::start(sim::IcomCivSim::Make("IC-910"), 9600, error);
  if (!pty) {
    state.SkipWithError("no pseudo-terminal for the simulator");
    return;
  }
  // The bytes read back: the bus echo of every command and the replies.
  TickCase c{kIc910,
             145950000,
             432150000,
             "",
             "",
             [](const CountingPort& port, std::size_t read0, std::size_t, double) {
               return wireSeconds(port.read - read0);
             }};
  RunTicks(state, pty->path(), c, [&](station::Station&, double hz) {
    long long dial = pty->withDevice([](sim::SimDevice& d) {
      return static_cast<sim::IcomCivSim&>(d).state.receivers[0].vfo[0].hz;
    });
    return dial == static_cast<long long>(hz);
  });
}
BENCHMARK(BM_ControlLoopTick)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ControlLoopTickTs2000(benchmark::State& state) {
  testing::SimProcess sim({"TS-2000", "--baud", "9600"});
  if (sim.path().empty()) {
    state.SkipWithError("vexodde-sim did not start");
    return;
  }
  // FO-29 style: downlink 435.85 MHz USB on VFO A, uplink 145.95 MHz LSB on VFO B.
  TickCase c{
      {{"Radio_model", "TS-2000"}, {"Radio_Control_delay", "50"}, {"Radio_Reply_Timeout", "100"}},
      435850000,
      145950000,
      "USB",
      "LSB",
      [](const CountingPort& port, std::size_t read0, std::size_t writes0, double timeout) {
        double floor = wireSeconds(port.read - read0);
        for (std::size_t i = writes0; i < port.writes.size(); ++i) {
          const std::string& w = port.writes[i];
          // Queries ("FA;", "FB;", "SM1;") are answered; a frequency set is not, and
          // the driver waits its reply time-out for a ';'.
          floor += w.size() <= 4 ? wireSeconds(w.size()) : std::max(wireSeconds(w.size()), timeout);
        }
        return floor;
      }};
  RunTicks(state, sim.path(), c,
           [](station::Station& st, double hz) { return radio::ReadDownlinkFreq(st) == hz; });
}
BENCHMARK(BM_ControlLoopTickTs2000)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
// ---- Yaesu ticks ---------------------------------------------------------------------------

// A Yaesu radio of `model` on COM1 for both directions; its tick, what its query blocks are and
// where its two dials are.
struct YaesuTick {
  const char* model;
  const char* split;                   // "Radio_Split"
  std::vector<std::uint8_t> queries;   // opcodes the radio answers
  long long (*down)(sim::SimDevice&);  // the downlink dial, Hz
  long long (*up)(sim::SimDevice&);    // the uplink dial, Hz
  bool (*ready)(sim::SimDevice&);      // the radio is in the state the tick needs
};

void writeYaesuProfile(platform::SettingsBackend& s, const YaesuTick& rig) {
  auto put = [&](const char* k, const char* v) { s.write("Vexo_DDE_Client", "Rig1", k, v); };
  put("Radio_enable", "1");
  put("Radio_model", rig.model);
  put("Radio_port", "COM1");
  put("Radio_baud", "9600");
  put("Radio_bidir", "1");
  put("Radio_Split", rig.split);
  put("Radio_Control_delay", "50");
  put("Radio_Reply_Timeout", "200");
  put("Radio_delay", "1000");
}

void yaesuTick(benchmark::State& state, const YaesuTick& rig) {
  int error = 0;
  auto pty = sim::PtyDevice::start(sim::MakeYaesuSim(rig.model), 9600, error);
  if (!pty) {
    state.SkipWithError("no pseudo-terminal for the simulator");
    return;
  }
  posix::SystemClock clock;
  sim::SimServices sim;
  PtyProvider provider(pty->path(), clock);
  platform::Services os{clock,        sim.loop, sim.settings, provider,
                        sim.parallel, sim.dde,  sim.desktop};
  writeYaesuProfile(sim.settings, rig);
  std::string dir = tempDir();
  {
    station::Station st(os, dir);
    core::FrmMain& w = st.frmMain;
    st.frmRadio.RadioSatON.setValue(1);  // "Sat ON for FT-847"
    w.SliderDownlink.setValue(1);
    w.TrackRev.setValue(1);
    w.DownlinkDDEFreq.setText(" 145.95");
    w.UplinkDDEFreq.setText(" 432.15");
    w.DownlinkMode.setText("USB");
    w.UplinkMode.setText("LSB");
    w.DownlinkIndex.setText("1");
    w.UplinkIndex.setText("1");
    if (st.DownlinkChannel.Handle == 0 || !provider.made) {
      state.SkipWithError("the station could not open the simulator's terminal");
      return;
    }
    radio::RunControlLoopTick(st);  // settle
    const double delay = st.ports.CommandDelay[st.DownlinkChannel.Handle];
    const double byteTime = 10.0 / 9600;
    auto blocks = [&] {
      return pty->withDevice(
          [](sim::SimDevice& d) { return static_cast<sim::YaesuBlockSim&>(d).blocks(); });
    };
    std::size_t seen = blocks().size();

    double wall = 0, floor = 0, cpu = 0;
    long n = 0;
    for (auto _ : state) {
      ++n;
      w.DownlinkDDEFreq.setText(core::NumberText((145950000.0 - 10 * n) / 1e6));
      w.UplinkDDEFreq.setText(core::NumberText((432150000.0 + 10 * n) / 1e6));
      std::size_t read0 = provider.made->read;
      double c0 = threadCpu();
      double t0 = clock.now();
      radio::RunControlLoopTick(st);
      wall += clock.now() - t0;
      cpu += threadCpu() - c0;
      std::vector<std::string> all = blocks();
      for (; seen < all.size(); ++seen) {
        auto op = static_cast<std::uint8_t>(all[seen][4]);
        bool query = std::find(rig.queries.begin(), rig.queries.end(), op) != rig.queries.end();
        floor += query ? 5 * byteTime : std::max(delay, 5 * byteTime);
      }
      floor += (provider.made->read - read0) * byteTime;  // the answers
    }
    bool tuned = pty->withDevice([&](sim::SimDevice& d) {
      return rig.ready(d) && rig.down(d) == 145950000 - 10 * n && rig.up(d) == 432150000 + 10 * n;
    });
    if (!tuned) state.SkipWithError("the radio is not on the tracking frequencies");
    state.counters["floor_ratio"] = wall / floor;
    state.counters["cpu_pct"] = 100 * cpu / wall;
    state.counters["ms_per_tick"] = 1000 * wall / n;
  }
  std::filesystem::remove_all(dir);
}

void BM_Ft847SatelliteTick(benchmark::State& state) {
  static const YaesuTick ft847{
      "FT-847",
      "0",
      {0x03, 0x13, 0x23},
      [](sim::SimDevice& d) { return static_cast<sim::Ft847Sim&>(d).satRx.hz; },
      [](sim::SimDevice& d) { return static_cast<sim::Ft847Sim&>(d).satTx.hz; },
      [](sim::SimDevice& d) {
        auto& r = static_cast<sim::Ft847Sim&>(d);
        return r.cat && r.satellite;
      }};
  yaesuTick(state, ft847);
}
BENCHMARK(BM_Ft847SatelliteTick)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Ft817SplitTick(benchmark::State& state) {
  static const YaesuTick ft817{
      "FT-817",
      "1",
      {0x03, 0xF7, 0xE7, 0xBB},
      [](sim::SimDevice& d) { return static_cast<sim::Ft817Sim&>(d).vfo[0].hz; },
      [](sim::SimDevice& d) { return static_cast<sim::Ft817Sim&>(d).vfo[1].hz; },
      [](sim::SimDevice& d) {
        auto& r = static_cast<sim::Ft817Sim&>(d);
        return r.split && r.selected == 0;
      }};
  yaesuTick(state, ft817);
}
BENCHMARK(BM_Ft817SplitTick)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// Heap the simulator spends on its own record of what it heard (tests read it); not the
// engine's.
double simRecords(const sim::IcomCivSim& rig) {
  return static_cast<double>(rig.received().capacity() +
                             rig.frames().capacity() * sizeof(std::string));
}
double heapInUse() {
  return static_cast<double>(gLiveBytes.load());
}

void BM_HourPassVirtualClock(benchmark::State& state) {
  for (auto _ : state) {
    sim::SimServices sim;
    auto rig = sim::IcomCivSim::Make("IC-910");
    sim.serial.attach(1, rig);
    writeProfile(sim.settings, kIc910);
    std::string dir = tempDir();
    double drift = 0, freqError = 0, heapGrowth = 0;
    std::size_t pending = 0;
    {
      station::Station st(sim.services(), dir);
      core::FrmMain& w = st.frmMain;
      w.SliderDownlink.setValue(1);
      w.TrackRev.setValue(1);
      w.RadioControlLoopTimer.setEnabled(true);
      double expectDown = 0, expectUp = 0;
      auto down = [](int t) { return 145950000.0 - std::round(0.4 * t); };
      auto up = [](int t) { return 432150000.0 + std::round(1.2 * t); };
      double heap0 = 0;
      for (int t = 0; t < 3600; ++t) {
        w.DownlinkDDEFreq.setText(core::NumberText(down(t) / 1e6));
        w.UplinkDDEFreq.setText(core::NumberText(up(t) / 1e6));
        w.DownlinkMode.setText("USB");
        w.UplinkMode.setText("LSB");
        w.Satellite.setText("AO-07");
        if (t == 0) {
          w.DownlinkIndex.setText("1");
          w.UplinkIndex.setText("1");
        }
        if (t == 300) {
          w.Slider.setValue(250);
          expectDown = 250;
          expectUp = -250;
        }
        sim.loop.runFor(1.0);
        if (t > 310) {
          drift = std::max(drift, std::abs(st.radio.DownlinkOffset - expectDown));
          drift = std::max(drift, std::abs(st.radio.UplinkOffset - expectUp));
        }
        if (t == 60) heap0 = heapInUse() - simRecords(*rig);
      }
      heapGrowth = (heapInUse() - simRecords(*rig) - heap0) / 1024;
      // Hold the last values until both radios are where they should be.
      sim.loop.runFor(5.0);
      freqError = std::abs(rig->state.receivers[0].vfo[0].hz - (down(3599) + expectDown)) +
                  std::abs(rig->state.receivers[1].vfo[0].hz - (up(3599) + expectUp));
      pending = sim.loop.pendingTimers();
    }
    std::filesystem::remove_all(dir);
    state.counters["offset_drift_hz"] = drift;
    state.counters["freq_error_hz"] = freqError;
    state.counters["heap_growth_kb"] = heapGrowth;
    state.counters["pending_timers"] = static_cast<double>(pending);
  }
}
BENCHMARK(BM_HourPassVirtualClock)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// Counting replacements of the global allocation functions; they pair malloc with free
// themselves, which the compiler cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  gLiveBytes += static_cast<long long>(malloc_usable_size(p));
  return p;
}
void* operator new[](std::size_t n) {
  return operator new(n);
}
void operator delete(void* p) noexcept {
  if (!p) return;
  gLiveBytes -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
void operator delete[](void* p) noexcept {
  operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
  operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  operator delete(p);
}

BENCHMARK_MAIN();
