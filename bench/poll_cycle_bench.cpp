// Cost of the tracking poll cycle: request + parse + StationState update, per format, on
// the in-process transport and across the socket transport; and how long a change
// notified by the tracking program takes to reach StationState.
//
// Figures (counters):
//   polls_per_s        polls per second of CPU time
//   pct_of_1s_interval CPU time of one poll as a share of a 1-second poll interval, %
//                      (process CPU time, so the socket path includes both transports'
//                      I/O threads and the serving side)
//   ratio_to_target    pct_of_1s_interval / 0.1 % (target: below 1)
//   latency_ms         notify mode: from the program publishing a new value to the new
//                      azimuth in StationState, wall time
//   latency_to_target  latency_ms / 2 ms (target: below 1)
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/posix/dde_socket.h"
#include "platform/posix/system_clock.h"
#include "sim/memory_settings.h"
#include "sim/null_devices.h"
#include "sim/recording_desktop.h"
#include "sim/sim_services.h"
#include "station/station.h"
#include "tracking/frm_sats.h"
#include "tracking/tracking_formats.h"
#include "tracking/tracking_link.h"

namespace {

using namespace vexo;

double processCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// The engine loop for the socket benches: posted tasks are run by the bench thread.
class PumpLoop : public platform::EventLoop {
 public:
  void post(Task task) override {
    {
      std::lock_guard lock(mutex_);
      posted_.push_back(std::move(task));
    }
    cv_.notify_all();
  }
  TimerId callAt(double, Task) override { return ++next_; }  // no timer runs in these benches
  void cancel(TimerId) override {}
  void run() override {}
  void quit() override {}
  // Runs posted tasks until pred() holds or `seconds` passed.
  bool runUntil(const std::function<bool()>& pred, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::unique_lock lock(mutex_);
    for (;;) {
      while (!posted_.empty()) {
        Task t = std::move(posted_.front());
        posted_.pop_front();
        lock.unlock();
        t();
        lock.lock();
      }
      lock.unlock();
      if (pred()) return true;
      lock.lock();
      if (cv_.wait_until(lock, deadline) == std::cv_status::timeout && posted_.empty())
        return pred();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Task> posted_;
  TimerId next_ = 0;
};

struct FormatCase {
  const char* format;
  // The published items: the link item first; values for two alternating readings.
  std::map<std::string, std::pair<std::string, std::string>> items;
};

const FormatCase& formatCase(int index) {
  static const FormatCase cases[] = {
      {"Vexo",
       {{"Tracking",
         {"SNAO-10 AZ123.4 EL45.6 UP435795000 UMUSB DN145900000 DMUSB",
          "SNAO-10 AZ123.5 EL45.7 UP435795010 UMUSB DN145899990 DMUSB"}}}},
      {"Station", {{"General", {"123.5|45.0", "123.6|45.1"}}}},
      {"Winorbit",
       {{"SatelliteName", {"AO-7", "AO-7"}},
        {"FreqMHz", {"145.9", "145.9"}},
        {"DopplerHertz", {"1459", "1460"}},
        {"UplinkMHz", {"435.8", "435.8"}},
        {"DownlinkMHz", {"145.9", "145.9"}},
        {"ModeInfo", {"USB", "USB"}},
        {"AzimuthDegrees", {"12.5", "12.6"}},
        {"ElevationDegrees", {"30", "30.1"}}}},
      {"Nova",
       {{"NFW_SERVER",
         {"AO-10 AZ:123.4 EL: 45.6 AH:YES RR:1.5", "AO-10 AZ:123.5 EL: 45.7 AH:YES RR:1.6"}}}},
  };
  return cases[index];
}

// A station whose link points at `program` with the format's defaults.
void configure(platform::SettingsBackend& settings, const FormatCase& c, const char* period) {
  const tracking::TrackingFormatInfo* f = tracking::FindTrackingFormat(c.format);
  auto put = [&](const char* section, const char* key, const std::string& value) {
    settings.write(core::kAppName, section, key, value);
  };
  put("Config", "Dde_format", c.format);
  put("Config", "Dde_source", std::string(f->service));
  put("Config", "Dde_topic", std::string(f->topic));
  put("Config", "Dde_item", std::string(f->item));
  put("Config", "Dde_period", period);
  put("Sat1", "SatName", "AO-10");
  put("Sat1", "SatDownlinkFreq", "145.9");
  put("Sat1", "SatUplinkFreq", "435.8");
  put("Sat1", "SatSatEnabled", "1");
}

void prepare(station::Station& st) {
  st.frmMain.Satellite.onChange = nullptr;  // the satellite stays the same: no change runs
  st.frmMain.RotorAuto.setValue(1);
  tracking::FrmDdelink_Load(st);
  tracking::StartUpLink(st);
  tracking::LookUpSatellite(st, "AO-10");
}

void publishReading(platform::DdeService& program, const FormatCase& c, bool second) {
  const std::string topic(tracking::FindTrackingFormat(c.format)->topic);
  for (const auto& [item, values] : c.items)
    program.publish(topic, item, second ? values.second : values.first);
}

void reportCpu(benchmark::State& state, double cpuSeconds) {
  double perPoll = cpuSeconds / static_cast<double>(state.iterations());
  state.counters["polls_per_s"] = 1.0 / perPoll;
  state.counters["pct_of_1s_interval"] = perPoll / 1.0 * 100.0;
  state.counters["ratio_to_target"] = (perPoll * 100.0) / 0.1;
}

std::string tempDir() {
  char tmpl[] = "/tmp/vexodde-bench-XXXXXX";
  return mkdtemp(tmpl);
}

void BM_PollInProcess(benchmark::State& state) {
  const FormatCase& c = formatCase(static_cast<int>(state.range(0)));
  state.SetLabel(c.format);
  std::string dir = tempDir();
  sim::SimServices sim;
  configure(sim.settings, c, "1");
  int error = 0;
  auto program =
      sim.dde.registerService(std::string(tracking::FindTrackingFormat(c.format)->service), error);
  program->offerTopic(std::string(tracking::FindTrackingFormat(c.format)->topic),
                      {nullptr, [](const std::string&, const std::string&) {}});
  publishReading(*program, c, false);
  {
    station::Station st(sim.services(), dir);
    prepare(st);
    bool second = false;
    double cpu0 = processCpuSeconds();
    for (auto _ : state) {
      second = !second;
      publishReading(*program, c, second);
      tracking::PollTrackingLink(st);
      benchmark::DoNotOptimize(st.frmMain.Azimuth.text().data());
    }
    reportCpu(state, processCpuSeconds() - cpu0);
    if (st.frmMain.Satellite.text().empty() || st.frmMain.Satellite.text() == "No DDE Link")
      state.SkipWithError("the poll did not reach the program");
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PollInProcess)->DenseRange(0, 3);

// The station and a tracking program, each with its own socket transport, in one process.
struct SocketWorld {
  std::string runtime = tempDir();
  std::string logs = tempDir();
  posix::SystemClock clock;
  PumpLoop stationLoop, programLoop;
  sim::MemorySettings settings;
  sim::NoSerialPorts serial;
  sim::NoParallelPort parallel;
  sim::RecordingDesktop desktop;
  std::unique_ptr<posix::SocketDdeTransport> stationDde, programDde;
  std::unique_ptr<platform::DdeService> program;
  std::unique_ptr<platform::Services> services;
  std::unique_ptr<station::Station> station;

  SocketWorld(const FormatCase& c, const char* period) {
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    stationDde = std::make_unique<posix::SocketDdeTransport>(stationLoop);
    programDde = std::make_unique<posix::SocketDdeTransport>(programLoop);
    const tracking::TrackingFormatInfo* f = tracking::FindTrackingFormat(c.format);
    int error = 0;
    program = programDde->registerService(std::string(f->service), error);
    program->offerTopic(std::string(f->topic),
                        {nullptr, [](const std::string&, const std::string&) {}});
    publishReading(*program, c, false);
    configure(settings, c, period);
    services = std::make_unique<platform::Services>(
        platform::Services{clock, stationLoop, settings, serial, parallel, *stationDde, desktop});
    station = std::make_unique<station::Station>(*services, logs);
    prepare(*station);
  }
  ~SocketWorld() {
    station.reset();
    program.reset();
    stationDde.reset();
    programDde.reset();
    std::filesystem::remove_all(runtime);
    std::filesystem::remove_all(logs);
  }
};

void BM_PollOverSocket(benchmark::State& state) {
  const FormatCase& c = formatCase(static_cast<int>(state.range(0)));
  state.SetLabel(c.format);
  SocketWorld world(c, "1");
  station::Station& st = *world.station;
  bool second = false;
  double cpu0 = processCpuSeconds();
  for (auto _ : state) {
    second = !second;
    publishReading(*world.program, c, second);
    tracking::PollTrackingLink(st);
    benchmark::DoNotOptimize(st.frmMain.Azimuth.text().data());
  }
  reportCpu(state, processCpuSeconds() - cpu0);
  if (st.frmMain.Satellite.text().empty() || st.frmMain.Satellite.text() == "No DDE Link")
    state.SkipWithError("the poll did not reach the program");
}
BENCHMARK(BM_PollOverSocket)->DenseRange(0, 3)->UseRealTime();

// Notify mode: the program publishes a new azimuth; the time until StationState shows it.
void BM_NotifyToStationState(benchmark::State& state) {
  const FormatCase& c = formatCase(0);
  SocketWorld world(c, "0");
  station::Station& st = *world.station;
  double total = 0;
  int n = 0;
  for (auto _ : state) {
    std::string want = st.frmMain.Azimuth.text() == "123.4" ? "123.5" : "123.4";
    auto t0 = std::chrono::steady_clock::now();
    publishReading(*world.program, c, want == "123.5");
    bool ok = world.stationLoop.runUntil([&] { return st.frmMain.Azimuth.text() == want; }, 2.0);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++n;
    if (!ok) {
      state.SkipWithError("the notification did not reach StationState");
      break;
    }
  }
  double ms = n ? total / n * 1e3 : 0;
  state.counters["latency_ms"] = ms;
  state.counters["latency_to_target"] = ms / 2.0;
}
BENCHMARK(BM_NotifyToStationState)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
