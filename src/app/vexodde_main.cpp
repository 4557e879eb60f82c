// vexodde: the station controller's desktop program.
//
//   vexodde [OPTION LETTERS] [--config FILE] [--demo]
//   vexodde --help | --version
//
// --demo runs a simulated station: a fresh settings file in a private temporary directory
// (removed at exit; the operator's own settings are never touched) seeded with an IC-910
// and a GS-232 rotor on simulated serial ports, and a built-in tracking program publishing
// a pass, so the whole station can be watched working without hardware.
//
// Builds the real platform (settings file, serial and parallel ports, link transport, Qt
// desktop), runs the station engine on its own thread and shows its windows. The program
// ends when the engine has shut down: from the "Close" menu, the window's close box, Ctrl+Q,
// the end of a single pass, or SIGTERM/SIGINT; the exit status is then 0. Bad options: a
// message and the usage on stderr, exit status 2.
//
// VEXODDE_REPORT_READY=1 in the environment makes it write the line "ready" on stderr when
// the main window is first shown (for start-up measurements and tests). VEXODDE_SCREENSHOTS
// naming a folder makes it save a picture of every window there and end (after
// VEXODDE_SCREENSHOTS_AFTER seconds of running, 20 by default; scripts/screenshots.sh).
#include <QApplication>
#include <QIcon>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/station_services.h"
#include "platform/posix/help_files.h"
#include "sim/demo_station.h"
#include "station/lifecycle.h"
#include "station/station.h"
#include "ui/about_view.h"
#include "ui/engine_host.h"
#include "ui/main_window_view.h"
#include "ui/message_view.h"
#include "ui/qt_desktop.h"
#include "ui/settings_window_view.h"
#include "ui/termination_signals.h"
#include "ui/window_tour.h"

namespace {

std::vector<std::string> Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

// The usage, then where this copy of the program finds its files.
void PrintHelp() {
  std::fputs(vexo::station::CommandLineUsage().c_str(), stdout);
  std::printf("\nFiles:\n  settings    %s\n", vexo::posix::DefaultSettingsPath().c_str());
  for (const char* name : {"readme.txt", "leeme.txt"})
    std::printf("  help        %s\n", vexo::posix::HelpFile(name).c_str());
  std::puts("\nSerial ports need membership of the group dialout, parallel ports of lp.");
}

// Help, version and option errors are answered before any window system is needed.
int CheckOptions(const vexo::station::CommandLine& cl) {
  if (cl.help) {
    PrintHelp();
    return 0;
  }
  if (cl.version) {
    std::puts("vexodde " VEXO_VERSION);
    return 0;
  }
  if (!cl.errors.empty()) {
    for (const std::string& e : cl.errors) std::fprintf(stderr, "vexodde: %s\n", e.c_str());
    std::fputs(vexo::station::CommandLineUsage().c_str(), stderr);
    return 2;
  }
  if (cl.demo && !cl.configPath.empty()) {
    std::fputs("vexodde: --demo uses its own settings and cannot be combined with --config\n",
               stderr);
    return 2;
  }
  return -1;
}

// The demo's private settings file, seeded before the program reads it, removed at exit.
class DemoFiles {
 public:
  bool create() {
    std::string base = std::filesystem::temp_directory_path() / "vexodde-demo-XXXXXX";
    std::vector<char> tmpl(base.begin(), base.end());
    tmpl.push_back('\0');
    if (!mkdtemp(tmpl.data())) {
      std::perror("vexodde: demo directory");
      return false;
    }
    dir_ = tmpl.data();
    vexo::posix::IniSettingsBackend seed(settingsPath());
    vexo::sim::SeedDemoSettings(seed);
    return true;
  }
  std::string settingsPath() const { return dir_ + "/settings.ini"; }
  ~DemoFiles() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

 private:
  std::string dir_;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace vexo;
  // Over a file-size limit a write then fails with EFBIG, and the settings file reports it
  // as any failed save, instead of the kernel ending the program without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  // A SIGTERM while the windows are still being built waits for the handler below instead of
  // ending the program with status 143.
  ui::TerminationSignals::Hold();
  if (int rc = CheckOptions(station::ParseCommandLine(Arguments(argc, argv))); rc >= 0) return rc;

  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);  // the engine decides when the program ends
  // The installed menu entry and icon: the desktop matches the windows to them.
  QGuiApplication::setDesktopFileName("org.vexodde.vexodde");
  QApplication::setWindowIcon(QIcon::fromTheme("org.vexodde.vexodde"));
  // Qt has taken its own options (-platform X, ...) out of argv by now, so their letters
  // never count as option letters.
  const station::CommandLine cl = station::ParseCommandLine(Arguments(argc, argv));
  std::string settingsPath = cl.configPath.empty() ? posix::DefaultSettingsPath() : cl.configPath;
  DemoFiles demoFiles;
  if (cl.demo) {
    if (!demoFiles.create()) return 1;
    settingsPath = demoFiles.settingsPath();
    std::fprintf(stderr, "vexodde: demo station (settings in %s)\n", settingsPath.c_str());
  }

  ui::QtDesktop desktop;
  app::ProgramServices platform(settingsPath, desktop);
  std::unique_ptr<sim::DemoTrackingProgram> demoProgram;
  auto okLatch = std::make_shared<std::atomic<bool>>(false);
  ui::EngineHost host(
      platform.loop,
      [&platform] { return std::make_unique<station::Station>(platform.services(), "."); },
      [&platform, &cl, &demoProgram, okLatch](station::Station& s) {
        s.frmMessage.setOkLatch(okLatch);
        if (cl.demo) {
          // The tracking program is up before the station looks for it.
          demoProgram = std::make_unique<sim::DemoTrackingProgram>(platform.dde, platform.loop,
                                                                   platform.clock);
          if (int e = demoProgram->start())
            std::fprintf(stderr, "vexodde: demo tracking program could not start (%d)\n", e);
        }
        station::StartUp(s, cl);
        // After start-up: the radio window's "Log Events" box gates event lines.
        platform.setEventLog([&s](const std::string& line) { s.log.event(line + ", "); });
      });

  ui::MainWindowView mainView(host);
  ui::MessageView messageView(host, &mainView);
  messageView.setOkLatch(okLatch);
  ui::AboutView aboutView(host, &mainView);
  const auto settingsViews = ui::CreateSettingsViews(host, &mainView);

  ui::TerminationSignals terminations;
  QObject::connect(&terminations, &ui::TerminationSignals::received, &host,
                   [&host](int) { host.post([](station::Station& s) { station::ShutDown(s); }); });
  QObject::connect(
      &host, &ui::EngineHost::finished, &app, [] { QCoreApplication::exit(0); },
      Qt::QueuedConnection);
  const char* report = std::getenv("VEXODDE_REPORT_READY");
  if (report && std::strcmp(report, "1") == 0) {
    QObject::connect(&mainView, &ui::MainWindowView::firstShown, [] {
      std::fputs("ready\n", stderr);
      std::fflush(stderr);
    });
  }

  if (const char* shots = std::getenv("VEXODDE_SCREENSHOTS"); shots && *shots) {
    const char* after = std::getenv("VEXODDE_SCREENSHOTS_AFTER");
    const int settleMs = after && *after ? std::atoi(after) * 1000 : 20000;
    QObject::connect(&mainView, &ui::MainWindowView::firstShown, &mainView,
                     [&host, &mainView, &desktop, dir = QString::fromLocal8Bit(shots), settleMs] {
                       ui::StartWindowTour(host, mainView, desktop, dir, settleMs, [&host] {
                         host.post([](station::Station& s) { station::ShutDown(s); });
                       });
                     });
  }

  host.start();
  int rc = app.exec();
  ui::TerminationSignals::Hold();  // the engine has shut down: a late signal changes nothing
  host.join();
  return rc;
}
