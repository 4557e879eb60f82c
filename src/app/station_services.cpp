#include "app/station_services.h"

#include <cstdio>
#include <cstdlib>

namespace vexo::app {

void ReportingSettings::write(const std::string& app, const std::string& section,
                              const std::string& key, const std::string& value) {
  ini_.write(app, section, key, value);
  report();
}

void ReportingSettings::deleteSection(const std::string& app, const std::string& section) {
  ini_.deleteSection(app, section);
  report();
}

void ReportingSettings::deleteAll(const std::string& app) {
  ini_.deleteAll(app);
  report();
}

void ReportingSettings::endBatch() {
  ini_.endBatch();
  report();
}

void ReportingSettings::setEventLog(std::function<void(const std::string&)> eventLine) {
  eventLine_ = std::move(eventLine);
  report();
}

void ReportingSettings::report() {
  if (!eventLine_) return;
  const auto& problems = ini_.problems();
  while (reported_ < problems.size()) eventLine_(problems[reported_++]);
}

ProgramServices::ProgramServices(const std::string& settingsPath, platform::Desktop& desktop)
    : settings(settingsPath),
      serial(
          settings, clock,
          [this](int comPort, const std::string& model) { return simDevices(comPort, model); },
          sim::KnownDevices()),
      parallel(posix::PpdevParallelPort::MapFromSettings(settings, "Vexo_DDE_Client"),
               [this](const std::string& line) { log(line); }),
      dde(loop, [this](const std::string& line) { log(line); }),
      desktop(desktop) {
  listenOnLoopback();
}

// "Dde_tcp_port" in [Config]: when it holds a port number 1..65535, the station's link
// services are also offered on 127.0.0.1 at that port, for a tracking program that reaches
// this machine's programs only over TCP (a bridge, a compatibility layer). Loopback only.
void ProgramServices::listenOnLoopback() {
  std::string text = settings.read("Vexo_DDE_Client", "Config", "Dde_tcp_port").value_or("");
  if (text.empty()) return;
  char* end = nullptr;
  long port = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || port < 1 || port > 65535) {
    log("link: Dde_tcp_port \"" + text + "\" is not a port number; no TCP listener");
    return;
  }
  int bound = 0;
  if (dde.listenTcp(static_cast<int>(port), bound) == 0)
    std::fprintf(stderr, "vexodde: link services also on 127.0.0.1:%d\n", bound);
}

platform::Services ProgramServices::services() {
  return platform::Services{clock,   loop, settings, serial,  parallel, dde,
                            desktop, &tcp, &files,   &fibers, &blocking};
}

void ProgramServices::setEventLog(std::function<void(const std::string&)> eventLine) {
  eventLine_ = eventLine;
  settings.setEventLog(std::move(eventLine));
}

// Parallel-port lines come from the engine thread's writes, link lines are posted to the
// engine loop: both arrive on the engine thread.
void ProgramServices::log(const std::string& line) {
  std::fprintf(stderr, "vexodde: %s\n", line.c_str());
  if (eventLine_) eventLine_(line);
}

}  // namespace vexo::app
