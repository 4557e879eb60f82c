// One silent radio against a healthy one, through the whole station on the virtual clock.
//
// The demo station (an IC-910 serving both directions on COM1 with a reply time-out of 1 s,
// a GS-232 rotor on COM2, the built-in tracking program polled once a second) runs five
// minutes of a pass, with the radio answering (healthy) or silent from the start of the pass
// (silent). Meanwhile the operator opens a settings window every 7.3 s: the delay counted is
// from the moment of the click to the moment the engine has opened the window's model.
// Reported, each as a ratio of the silent run to the healthy run:
//   rotor_per_poll_ratio  rotor commands per tracking poll. Target: at least 0.95 (the rotor
//                         gets every poll's position whatever the radio does).
//   open_delay_ratio      the longest delay to open a settings window. Both runs are also
//                         reported against the budget of 0.5 s:
//   open_vs_budget_silent, open_vs_budget_healthy   longest delay / 0.5 s. Target: below 1.
// The healthy figures are floored at one millisecond so a ratio stays finite.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "sim/demo_station.h"
#include "sim/icom_civ.h"
#include "sim/rotor_gs232.h"
#include "sim/sim_services.h"
#include "station/lifecycle.h"
#include "station/station.h"

namespace vexo {
namespace {

struct RunFigures {
  double rotorPerPoll = 0;
  double longestOpen = 0;  // seconds
};

std::string tempDir() {
  char tmpl[] = "/tmp/vexodde-bench-XXXXXX";
  return mkdtemp(tmpl);
}

RunFigures runPass(bool silent) {
  sim::SimServices sim;
  sim::SeedDemoSettings(sim.settings);
  sim.settings.write("Vexo_DDE_Client", "Rig1", "Radio_Reply_Timeout", "1000");
  auto radio = sim::IcomCivSim::Make("IC-910", 0x60);
  auto rotor = std::make_shared<sim::Gs232Sim>();
  sim.serial.attach(1, radio);
  sim.serial.attach(2, rotor);
  sim::DemoPassShape shape = sim::DemoTrackingProgram::DemoShape();
  shape.passSeconds = 900;
  sim::DemoTrackingProgram program(sim.dde, sim.loop, sim.clock, shape);
  program.start();
  const std::string dir = tempDir();
  RunFigures figures;
  {
    station::Station st(sim.services(), dir);
    station::StartUp(st, {});
    sim.loop.runFor(shape.idleSeconds + 2);  // the pass has begun, the radio is active
    if (silent) radio->faults.set(sim::DeviceFaults::Mode::Silent);
    const double seconds = 300;
    const double start = sim.clock.now();
    for (double at = start + 7.3; at < start + seconds; at += 7.3) {
      sim.loop.callAt(at, [&st, &sim, &figures, at] {
        st.frmMain.MenuSettingsRadio.onClick();
        figures.longestOpen = std::max(figures.longestOpen, sim.clock.now() - at);
      });
    }
    const std::size_t rotorBefore = rotor->commands().size();
    sim.loop.runFor(seconds);
    figures.rotorPerPoll = static_cast<double>(rotor->commands().size() - rotorBefore) / seconds;
  }
  std::filesystem::remove_all(dir);
  return figures;
}

void BM_SilentRadioAgainstHealthy(benchmark::State& state) {
  RunFigures healthy, silent;
  for (auto _ : state) {
    healthy = runPass(false);
    silent = runPass(true);
  }
  const double healthyOpen = std::max(healthy.longestOpen, 0.001);
  state.counters["rotor_per_poll_ratio"] =
      healthy.rotorPerPoll > 0 ? silent.rotorPerPoll / healthy.rotorPerPoll : 0;
  state.counters["open_delay_ratio"] = std::max(silent.longestOpen, 0.001) / healthyOpen;
  state.counters["open_vs_budget_silent"] = silent.longestOpen / 0.5;
  state.counters["open_vs_budget_healthy"] = healthy.longestOpen / 0.5;
}
BENCHMARK(BM_SilentRadioAgainstHealthy)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexo

BENCHMARK_MAIN();
