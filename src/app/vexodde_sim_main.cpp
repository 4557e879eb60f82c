// vexodde-sim: serves one simulated radio or rotor interface on a new pseudo-terminal.
//
//   vexodde-sim MODEL [--baud N] [--address HEX] [--fault FAULT] [--trace FILE]
//   vexodde-sim --list | --help | --version
//
// FAULT makes the device misbehave on every command, so a station can be tried against a
// failing radio: silent, echo-only, reject, garbled, short-frame or late=SECONDS.
// --trace FILE writes every frame on the wire to FILE ("-": stdout, after the path line) with
// its time and reading (sim/wire_trace.h), so a session can be checked frame by frame.
//
// Prints the terminal's path on its first line, then serves until killed (SIGTERM, SIGINT).
// Each frequency a radio is asked to tune outside its bands is reported on standard error as
// "vexodde-sim: out of band: HZ Hz (MODEL)", whether the radio refused it or not.
// Point the port map at the path (COM3=/dev/pts/7) or open it from a test. Without --baud the
// wire is paced at the speed the controller set on the line. Unknown model or bad
// arguments: a message on stderr and exit status 2.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "sim/device_sim.h"
#include "sim/pty_device.h"
#include "sim/wire_trace.h"

namespace {

int usage(const char* why) {
  std::fprintf(
      stderr,
      "vexodde-sim: %s\n"
      "usage: vexodde-sim MODEL [--baud N] [--address HEX] [--fault FAULT] [--trace FILE]\n"
      "       vexodde-sim --list\n"
      "FAULT: silent, echo-only, reject, garbled, short-frame, late=SECONDS\n",
      why);
  return 2;
}

void help() {
  std::fputs(
      "Usage: vexodde-sim MODEL [--baud N] [--address HEX] [--fault FAULT] [--trace FILE]\n"
      "       vexodde-sim --list | --help | --version\n"
      "Serves a simulated radio or rotor interface on a new pseudo-terminal and prints the\n"
      "terminal's path on the first line; serves until SIGTERM or SIGINT.\n"
      "\n"
      "  MODEL          a model from --list (for example IC-910, FT-847, GS-232)\n"
      "  --baud N       pace the wire at N bits per second (default: the speed the\n"
      "                 program on the other side sets on the line)\n"
      "  --address HEX  the device's bus address (CI-V), 00..FF\n"
      "  --fault FAULT  misbehave on every command: silent, echo-only, reject, garbled,\n"
      "                 short-frame or late=SECONDS\n"
      "  --trace FILE   write every frame on the wire to FILE (- for stdout): time,\n"
      "                 direction, bytes and their reading (frequency, angles)\n"
      "  --list         list the simulated models\n"
      "\n"
      "In vexodde's settings, [Ports] COM3=/dev/pts/7 points a COM number at the terminal.\n"
      "A frequency sent to a radio outside its bands is reported on standard error as\n"
      "\"vexodde-sim: out of band: HZ Hz (MODEL)\".\n"
      "Exit status: 0 stopped by a signal, 1 no pseudo-terminal, 2 bad usage.\n",
      stdout);
}

bool parseNumber(const char* text, int base, long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtol(text, &end, base);
  return errno == 0 && end != text && *end == '\0';
}

bool parseFault(const std::string& text, vexo::sim::DeviceFaults& faults) {
  using Mode = vexo::sim::DeviceFaults::Mode;
  static const std::pair<const char*, Mode> names[] = {{"silent", Mode::Silent},
                                                       {"echo-only", Mode::EchoOnly},
                                                       {"reject", Mode::Reject},
                                                       {"garbled", Mode::Garbled},
                                                       {"short-frame", Mode::ShortFrame}};
  for (const auto& [name, mode] : names) {
    if (text == name) {
      faults.set(mode);
      return true;
    }
  }
  if (text.rfind("late=", 0) != 0) return false;
  char* end = nullptr;
  double seconds = std::strtod(text.c_str() + 5, &end);
  if (end == text.c_str() + 5 || *end != '\0' || !(seconds >= 0 && seconds <= 3600)) return false;
  faults.set(Mode::Late, -1, seconds);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string model;
  long baud = 0;
  long address = -1;
  vexo::sim::DeviceFaults faults;
  std::string tracePath;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help") {
      help();
      return 0;
    }
    if (arg == "--version") {
      std::puts("vexodde-sim " VEXO_VERSION);
      return 0;
    }
    if (arg == "--list") {
      for (const auto& name : vexo::sim::KnownDevices()) std::printf("%s\n", name.c_str());
      return 0;
    }
    if (arg == "--baud" && i + 1 < argc) {
      if (!parseNumber(argv[++i], 10, baud) || baud < 50 || baud > 4000000)
        return usage("--baud wants a speed in bits per second");
    } else if (arg == "--address" && i + 1 < argc) {
      if (!parseNumber(argv[++i], 16, address) || address < 0 || address > 0xFF)
        return usage("--address wants a hexadecimal bus address 00..FF");
    } else if (arg == "--fault" && i + 1 < argc) {
      if (!parseFault(argv[++i], faults)) return usage("unknown --fault (see FAULT below)");
    } else if (arg == "--trace" && i + 1 < argc) {
      tracePath = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && model.empty()) {
      model = arg;
    } else {
      return usage(("unexpected argument: " + arg).c_str());
    }
  }
  if (model.empty()) return usage("no model given (--list shows the models)");

  vexo::sim::DeviceOptions options;
  options.address = static_cast<int>(address);
  std::shared_ptr<vexo::sim::SimDevice> device = vexo::sim::MakeDevice(model, options);
  if (!device) return usage(("unknown model " + model + " (--list shows the models)").c_str());
  device->faults = faults;
  device->onOutOfBand = [name = device->model()](long long hz) {
    std::fprintf(stderr, "vexodde-sim: out of band: %lld Hz (%s)\n", hz, name.c_str());
  };
  std::FILE* trace = nullptr;
  if (tracePath == "-") {
    trace = stdout;
  } else if (!tracePath.empty()) {
    trace = std::fopen(tracePath.c_str(), "w");
    if (!trace) {
      std::fprintf(stderr, "vexodde-sim: cannot write %s: %s\n", tracePath.c_str(),
                   std::strerror(errno));
      return 2;
    }
  }
  if (trace) device = vexo::sim::TraceDevice(std::move(device), vexo::sim::WriteTrace(trace));

  // Block the stop signals before the runner thread starts, so only sigwait takes them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  int error = 0;
  auto pty = vexo::sim::PtyDevice::start(device, baud, error);
  if (!pty) {
    std::fprintf(stderr, "vexodde-sim: no pseudo-terminal: %s\n", std::strerror(error));
    return 1;
  }
  std::printf("%s\n", pty->path().c_str());
  std::fflush(stdout);

  int sig = 0;
  sigwait(&stopSignals, &sig);
  pty->stop();
  if (trace && trace != stdout) std::fclose(trace);
  return 0;
}
