// Reading a settings file of many sections (an operator's long satellite list, or a file
// grown by another program) must stay linear in its size.
//
//   LoadSections/N: constructs the settings from a file of N sections of four keys each.
//   Floor: reading the same file and finding its line ends (ReadAndSplit/N), run beside it.
//
// Counters:
//   us_per_section  load time / N. Linear reading keeps it about the same for every N.
//   floor_ratio     load time / floor time for the same N. Should not grow with N.
// Google Benchmark's complexity fit over the runs (LoadSections_BigO) should name O(N).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/posix/ini_settings_backend.h"

namespace fs = std::filesystem;

namespace {

// One file per size, written once, removed at exit.
class Files {
 public:
  ~Files() {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  const std::string& path(int sections) {
    auto it = paths_.find(sections);
    if (it != paths_.end()) return it->second;
    if (dir_.empty()) {
      char tmpl[] = "/tmp/vexodde-settings-bench-XXXXXX";
      dir_ = mkdtemp(tmpl) ? tmpl : "/tmp";
    }
    std::string p = dir_ + "/settings-" + std::to_string(sections) + ".ini";
    std::ofstream f(p, std::ios::binary);
    f << "[Config]\nRotor_Auto=1\nTrack_Rev=True\n";
    for (int n = 1; n <= sections; ++n) {
      f << "\n[Sat" << n << "]\nSatName=SAT-" << n << "\nDownlink=145.800\nUplink=437.800\n"
        << "Mode=FM\n";
    }
    return paths_.emplace(sections, p).first->second;
  }

 private:
  std::string dir_;
  std::map<int, std::string> paths_;
};

Files files;

double floorSeconds(const std::string& path) {
  auto start = std::chrono::steady_clock::now();
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  std::size_t lines = 0;
  for (std::size_t p = text.find('\n'); p != std::string::npos; p = text.find('\n', p + 1)) ++lines;
  benchmark::DoNotOptimize(lines);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void LoadSections(benchmark::State& state) {
  const int sections = static_cast<int>(state.range(0));
  const std::string& path = files.path(sections);
  double loadTotal = 0, floorTotal = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    vexo::posix::IniSettingsBackend ini(path);
    benchmark::DoNotOptimize(ini.read("Vexo_DDE_Client", "Sat1", "SatName"));
    loadTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    floorTotal += floorSeconds(path);
    state.ResumeTiming();
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["us_per_section"] = loadTotal / iterations / sections * 1e6;
  state.counters["floor_ratio"] = floorTotal > 0 ? loadTotal / floorTotal : 0;
  state.SetComplexityN(sections);
}

}  // namespace

BENCHMARK(LoadSections)
    ->Arg(10000)
    ->Arg(40000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
