// A control-loop tick through the Hamlib family against the same tick through our own CI-V
// driver, side by side in one run.
//
// Two IC-910 simulators run on pseudo-terminals at 9600 baud (the simulator reproduces the
// wire time). One station drives the first as model "IC-910" (our driver), the other drives
// the second as model "Hamlib" with the library's IC-910 model 3044. Each serves the downlink
// as master with Bidir 1; each iteration moves the tracking frequency by a hertz and runs one
// steady tick on each station: read the radio back, send the new frequency. Reported:
//   own_ms, hamlib_ms      wall time per tick.
//   hamlib_to_own          hamlib_ms / own_ms.
//   own_floor_ratio        own tick / floor; the floor is the wire time of every byte our
//                          driver's tick reads back (echo and replies, 10 bits a byte at the
//                          baud), the least the same work can cost on this line.
//   hamlib_floor_ratio     Hamlib tick / the same floor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "core/text_helpers.h"
#include "platform/posix/serial_port.h"
#include "platform/posix/system_clock.h"
#include "radio/control_loop.h"
#include "sim/icom_civ.h"
#include "sim/pty_device.h"
#include "sim/sim_services.h"
#include "station/station.h"

namespace {

using namespace vexo;

// The termios port, counting the bytes read through it.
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
  int write(std::string_view b) override { return in_.write(b); }
  bool waitReadable(double deadline) override { return in_.waitReadable(deadline); }
  bool waitDrained(double deadline) override { return in_.waitDrained(deadline); }
  std::string describe() const override { return in_.describe(); }
  std::size_t read = 0;

 private:
  posix::TermiosSerialPort in_;
};

// COM1 is the simulator's terminal (its path is what the library opens for "Hamlib").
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

// One station on its own simulator.
struct Rig {
  explicit Rig(const char* model, platform::Clock& clock) {
    int error = 0;
    pty = sim::PtyDevice::start(sim::IcomCivSim::Make("IC-910"), 9600, error);
    if (!pty) return;
    provider = std::make_unique<PtyProvider>(pty->path(), clock);
    auto put = [&](const char* k, const char* v) {
      sim.settings.write("Vexo_DDE_Client", "Rig1", k, v);
    };
    put("Radio_enable", "1");
    put("Radio_model", model);
    put("Radio_hamlib_model", "3044");
    put("Radio_port", "COM1");
    put("Radio_baud", "9600");
    put("Radio_bidir", "1");
    put("Radio_address", "60");
    put("Radio_Control_delay", "50");
    put("Radio_Reply_Timeout", "200");
    put("Radio_delay", "1000");
    char tmpl[] = "/tmp/vexodde-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    platform::Services os{clock,        sim.loop, sim.settings, *provider,
                          sim.parallel, sim.dde,  sim.desktop};
    st = std::make_unique<station::Station>(os, dir);
    core::FrmMain& w = st->frmMain;
    w.SliderDownlink.setValue(1);
    w.DownlinkDDEFreq.setText(" 145.95");
    w.DownlinkMode.setText("USB");
    w.DownlinkIndex.setText("1");
  }
  ~Rig() {
    st.reset();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  bool ready() const { return st && st->DownlinkChannel.Handle != 0; }
  void tick(double hz) {
    st->frmMain.DownlinkDDEFreq.setText(core::NumberText(hz / 1e6));
    radio::RunControlLoopTick(*st);
  }
  long long dial() {
    return pty->withDevice([](sim::SimDevice& d) {
      return static_cast<sim::IcomCivSim&>(d).state.receivers[0].active().hz;
    });
  }

  std::unique_ptr<sim::PtyDevice> pty;
  sim::SimServices sim;
  std::unique_ptr<PtyProvider> provider;
  std::string dir;
  std::unique_ptr<station::Station> st;
};

void BM_HamlibTickSideBySide(benchmark::State& state) {
  posix::SystemClock clock;
  Rig own("IC-910", clock);
  Rig lib("Hamlib", clock);
  if (!own.ready() || !lib.ready() || !own.provider->made) {
    state.SkipWithError("a station could not reach its simulator");
    return;
  }
  own.tick(145950000);  // settle
  lib.tick(145950000);

  double ownWall = 0, libWall = 0, floor = 0;
  long n = 0;
  for (auto _ : state) {
    ++n;
    const double hz = 145950000.0 - n;
    std::size_t read0 = own.provider->made->read;
    double t0 = clock.now();
    own.tick(hz);
    double t1 = clock.now();
    lib.tick(hz);
    double t2 = clock.now();
    ownWall += t1 - t0;
    libWall += t2 - t1;
    floor += static_cast<double>(own.provider->made->read - read0) * 10.0 / 9600;
  }
  const long long expect = 145950000 - n;
  if (own.dial() != expect || lib.dial() != expect)
    state.SkipWithError("a radio is not on the tracking frequency");
  state.counters["own_ms"] = 1000 * ownWall / static_cast<double>(n);
  state.counters["hamlib_ms"] = 1000 * libWall / static_cast<double>(n);
  state.counters["hamlib_to_own"] = libWall / ownWall;
  state.counters["own_floor_ratio"] = ownWall / floor;
  state.counters["hamlib_floor_ratio"] = libWall / floor;
}
BENCHMARK(BM_HamlibTickSideBySide)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
