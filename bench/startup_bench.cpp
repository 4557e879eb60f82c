// Start-up time and idle memory of the vexodde program, against the operator's targets.
//
// StartupToWindowShown starts the real binary (offscreen window system, fresh settings file
// and working directory) and measures from fork to the first showing of the main window,
// which the program reports with "ready" on stderr (VEXODDE_REPORT_READY=1). Target 0.5 s.
// IdleResidentMemory starts it once, lets it idle for 10 s, and reads its resident set
// (VmRSS). Target 60 MB. Counters: the measured figure and its ratio to the target (a ratio
// at or below 1 meets it).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr double kStartupTargetSeconds = 0.5;
constexpr double kIdleTargetMegabytes = 60.0;
constexpr int kIdleSeconds = 10;

// One run of the program in its own temporary directory.
class Run {
 public:
  Run() {
    char tmpl[] = "/tmp/vexodde-bench-XXXXXX";
    dir_ = mkdtemp(tmpl) ? tmpl : "";
    int err[2];
    if (dir_.empty() || pipe2(err, O_CLOEXEC) != 0) return;
    start_ = std::chrono::steady_clock::now();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(err[1], 2);
      if (chdir(dir_.c_str()) != 0) _exit(126);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      setenv("VEXODDE_REPORT_READY", "1", 1);
      setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
      std::string binary = std::string(VEXO_BUILD_DIR) + "/vexodde";
      std::string config = (dir_ / "settings.ini").string();
      execl(binary.c_str(), binary.c_str(), "--config", config.c_str(), nullptr);
      _exit(127);
    }
    close(err[1]);
    err_ = err[0];
  }
  ~Run() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (err_ >= 0) close(err_);
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // Seconds from the fork to "ready", or a negative number when it never came (30 s).
  double secondsToReady() {
    std::string seen;
    while (seen.find("ready\n") == std::string::npos) {
      pollfd p{err_, POLLIN, 0};
      if (err_ < 0 || poll(&p, 1, 30000) <= 0) return -1;
      char buf[256];
      ssize_t n = read(err_, buf, sizeof buf);
      if (n <= 0) return -1;
      seen.append(buf, static_cast<std::size_t>(n));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

  // Resident set size in megabytes (10^6 bytes), or -1.
  double residentMegabytes() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) * 1024.0 / 1e6;
    }
    return -1;
  }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
  int err_ = -1;
  std::chrono::steady_clock::time_point start_;
};

void StartupToWindowShown(benchmark::State& state) {
  double total = 0;
  int runs = 0;
  for (auto _ : state) {
    // Manual time: stopping the program (Run's destructor) is not part of the start-up.
    double seconds = Run().secondsToReady();
    if (seconds < 0) {
      state.SkipWithError("vexodde did not show its window within 30 s");
      return;
    }
    state.SetIterationTime(seconds);
    total += seconds;
    ++runs;
  }
  double mean = total / runs;
  state.counters["startup_s"] = mean;
  state.counters["target_ratio"] = mean / kStartupTargetSeconds;
}
BENCHMARK(StartupToWindowShown)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void IdleResidentMemory(benchmark::State& state) {
  double megabytes = -1;
  for (auto _ : state) {
    Run run;
    if (run.secondsToReady() < 0) {
      state.SkipWithError("vexodde did not show its window within 30 s");
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    megabytes = run.residentMegabytes();
    state.SetIterationTime(kIdleSeconds);
  }
  if (megabytes < 0) {
    state.SkipWithError("no VmRSS for the program");
    return;
  }
  state.counters["rss_MB"] = megabytes;
  state.counters["target_ratio"] = megabytes / kIdleTargetMegabytes;
}
BENCHMARK(IdleResidentMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
