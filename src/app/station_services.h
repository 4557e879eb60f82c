// ProgramServices: the real platform the vexodde program runs its station on.
//
// The system clock and the engine's event loop, the INI settings file, serial ports through
// the port map (device paths, or "sim:MODEL" entries served on pseudo-terminals), the ppdev
// parallel port, the socket link transport, listening TCP sockets for the Hamlib NET ports, and the
// desktop the GUI supplies. Built by main() on the GUI thread before the engine starts; outlives
// the engine thread.
//
// Problems of the platform pieces reach the operator twice: on stderr, and as event lines
// in the station's log once the Station exists. The settings file's problems (damaged or
// unreadable file at load, failed saves later) are printed on stderr by the backend itself;
// the ones met before the Station existed are replayed into the event log when main()
// connects it with setEventLog() on the engine thread, later ones as they happen.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/posix/dde_socket.h"
#include "platform/posix/fibers.h"
#include "platform/posix/file_reader.h"
#include "platform/posix/ini_settings_backend.h"
#include "platform/posix/lane_threads.h"
#include "platform/posix/port_map.h"
#include "platform/posix/posix_event_loop.h"
#include "platform/posix/ppdev_parallel.h"
#include "platform/posix/system_clock.h"
#include "platform/posix/tcp_server.h"
#include "platform/services.h"
#include "sim/pty_device.h"

namespace vexo::app {

// The INI backend, telling the event log about every problem it reports. Engine thread.
class ReportingSettings : public platform::SettingsBackend {
 public:
  explicit ReportingSettings(const std::string& path) : ini_(path) {}

  std::optional<std::string> read(const std::string& app, const std::string& section,
                                  const std::string& key) const override {
    return ini_.read(app, section, key);
  }
  void write(const std::string& app, const std::string& section, const std::string& key,
             const std::string& value) override;
  Pairs list(const std::string& app, const std::string& section) const override {
    return ini_.list(app, section);
  }
  void deleteSection(const std::string& app, const std::string& section) override;
  void deleteAll(const std::string& app) override;
  void beginBatch() override { ini_.beginBatch(); }
  void endBatch() override;

  // Starts sending problems to `eventLine`, beginning with those already met.
  void setEventLog(std::function<void(const std::string&)> eventLine);
  const posix::IniSettingsBackend& ini() const { return ini_; }

 private:
  void report();

  posix::IniSettingsBackend ini_;
  std::function<void(const std::string&)> eventLine_;
  std::size_t reported_ = 0;
};

class ProgramServices {
 public:
  ProgramServices(const std::string& settingsPath, platform::Desktop& desktop);
  ProgramServices(const ProgramServices&) = delete;
  ProgramServices& operator=(const ProgramServices&) = delete;

  platform::Services services();

  // Connects the station's event log (a function writing one event line). Engine thread.
  void setEventLog(std::function<void(const std::string&)> eventLine);

  posix::SystemClock clock;
  posix::PosixEventLoop loop{clock};
  ReportingSettings settings;

 private:
  void log(const std::string& line);
  void listenOnLoopback();
  // Written once on the engine thread before the engine serves any event; read there only.
  std::function<void(const std::string&)> eventLine_;

 public:
  sim::PtySimFactory simDevices{clock};
  posix::PortMapSerialProvider serial;
  posix::PpdevParallelPort parallel;
  posix::SocketDdeTransport dde;
  posix::PosixTcpServer tcp{&loop};  // the Hamlib NET ports; wakes the engine on readiness
  posix::PosixFileReader files;      // Gpredict's transponder files
  posix::UcontextFibers fibers;      // device work waits without holding the engine
  posix::LaneThreads blocking;       // Hamlib's calls, beside the engine
  platform::Desktop& desktop;
};

}  // namespace vexo::app
