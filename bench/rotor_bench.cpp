// Rotor commands over a real pseudo-terminal to the simulated controllers, in real time.
//
//   EasycommPosition: one EASYCOMM-I position, 0.01 s pace per character, then the time-out
//                     pause. Floor = characters x pace + time-out (each character's wire time
//                     at 9600 baud lies inside its pace).
//   TrakBoxPosition:  one TrakBox position at 9600 baud, 0.01 s pace, read until the prompt.
//                     Floor = 10 x pace for the first ten characters, then the longer of the
//                     last pace and what the box needs after the CR is written: the CR's wire
//                     time, the box's turnaround and its reply ("\r\nBox>>") on the wire.
//
// Counters:
//   floor_ratio  wall time per position / floor. Target: at most 1.1.
//   cpu_pct      CPU time of the thread running the station / wall time, percent: the waits
//                sleep on the port or the clock. Target: under 5.
// The simulated device runs on its own thread behind the pty (the runner vexodde-sim uses),
// reproducing the wire time of every byte in both directions.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/posix/port_map.h"
#include "platform/posix/posix_event_loop.h"
#include "platform/posix/system_clock.h"
#include "radio/radio_channels.h"
#include "rotor/rotor_io.h"
#include "rotor/rotor_positioning.h"
#include "rotor/rotor_protocols.h"
#include "rotor/trakbox.h"
#include "sim/memory_settings.h"
#include "sim/null_devices.h"
#include "sim/parallel_recorder.h"
#include "sim/pty_device.h"
#include "sim/recording_desktop.h"
#include "sim/rotor_easycomm.h"
#include "sim/trakbox.h"
#include "station/station.h"

namespace {

using namespace vexo;

constexpr long kBaud = 9600;
constexpr double kPace = 0.01;     // seconds per character
constexpr double kTimeout = 0.05;  // seconds
constexpr double kByte = 10.0 / kBaud;

double threadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// A station on the real platform whose COM1 is a pseudo-terminal served by `device`.
class Rig {
 public:
  Rig(std::shared_ptr<sim::SimDevice> device, const std::string& type) {
    int error = 0;
    pty_ = sim::PtyDevice::start(std::move(device), kBaud, error);
    if (!pty_) return;
    settings_.write("Vexo_DDE_Client", "Ports", "COM1", pty_->path());
    char tmpl[] = "/tmp/vexodde-bench-XXXXXX";
    dir_ = mkdtemp(tmpl);
    platform::Services services{clock_, loop_, settings_, serial_, parallel_, dde_, desktop_};
    station_ = std::make_unique<station::Station>(services, dir_);
    station::Station& s = *station_;
    s.frmMain.RotorAuto.setValue(1);
    s.frmRotor.RotorType.setText(type);
    s.frmRotor.RotorPort.setText("COM1");
    s.frmRotor.RotorBaud.setText(std::to_string(kBaud));
    s.frmRotor.RotorPaceDelay.setText(std::to_string(kPace));
    s.frmRotor.RotorTimeOutDelay.setText(std::to_string(kTimeout));
    rotor::OpenRotorPort(s);
  }
  ~Rig() {
    station_.reset();
    if (pty_) pty_->stop();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  bool ready() const { return station_ && station_->ports.RotorHandle != 0; }
  station::Station& station() { return *station_; }
  sim::PtyDevice& pty() { return *pty_; }

 private:
  posix::SystemClock clock_;
  posix::PosixEventLoop loop_{clock_};
  sim::MemorySettings settings_;
  posix::PortMapSerialProvider serial_{settings_, clock_};
  sim::ParallelRecorder parallel_;
  sim::NoDde dde_;
  sim::RecordingDesktop desktop_;
  std::unique_ptr<sim::PtyDevice> pty_;
  std::string dir_;
  std::unique_ptr<station::Station> station_;
};

// Runs `position(i)` per iteration and reports the ratio to `floor` and the CPU share.
template <typename Fn>
void measure(benchmark::State& state, double floor, Fn position) {
  double wall = 0, cpu = 0;
  int i = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = threadCpu();
    position(i++);
    const double c1 = threadCpu();
    const double w = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(w);
    wall += w;
    cpu += c1 - c0;
  }
  state.counters["floor_ratio"] = wall / state.iterations() / floor;
  state.counters["cpu_pct"] = 100 * cpu / wall;
  state.counters["floor_ms"] = floor * 1000;
}

void EasycommPosition(benchmark::State& state) {
  Rig rig(std::make_shared<sim::EasycommSim>(), "EASYCOMM-I");
  if (!rig.ready()) return state.SkipWithError("no pseudo-terminal");
  const double az = 123.4, el = 45;
  const double chars = static_cast<double>(rotor::EasycommCommand(az, el).size());
  measure(state, chars * kPace + kTimeout, [&](int) { rotor::UpdateRotor(rig.station(), az, el); });
}

void TrakBoxPosition(benchmark::State& state) {
  auto box = std::make_shared<sim::TrakBoxSim>();
  const double turnaround = box->turnaroundSeconds;
  Rig rig(box, "TrakBox");
  if (!rig.ready()) return state.SkipWithError("no pseudo-terminal");
  const double afterCr = kByte + turnaround + 7 * kByte;
  const double floor = 10 * kPace + std::max(kPace, afterCr);
  measure(state, floor, [&](int i) {
    rotor::UpdateRotor(rig.station(), 100 + (i % 2), 20);  // 11 characters each
  });
  const bool failed = rig.station().frmMessage.visible();
  if (failed) state.SkipWithError(rig.station().frmMessage.Label1.text().c_str());
}

BENCHMARK(EasycommPosition)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(TrakBoxPosition)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
