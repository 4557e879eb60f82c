// The demo station: a complete simulated station for trying the program without hardware.
//
// SeedDemoSettings writes a configuration into a fresh settings store: an IC-910 serving both
// directions on COM1 and a GS-232 rotor on COM2, both mapped to simulated devices
// ("sim:IC-910", "sim:GS-232"), and a tracking link to the built-in tracking program.
// DemoTrackingProgram is that program: it registers the link service "VexoDemo" and
// publishes a synthetic pass (see demo_pass.h) once a second, so the station tracks,
// tunes and points the antenna exactly as it would with a real tracking program.
#pragma once

#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/dde.h"
#include "platform/event_loop.h"
#include "platform/settings_backend.h"
#include "sim/demo_pass.h"

namespace vexo::sim {

inline constexpr const char* kDemoService = "VexoDemo";

void SeedDemoSettings(platform::SettingsBackend& settings);

class DemoTrackingProgram {
 public:
  DemoTrackingProgram(platform::DdeTransport& transport, platform::EventLoop& loop,
                      const platform::Clock& clock, DemoPassShape shape = DemoShape());
  ~DemoTrackingProgram();
  DemoTrackingProgram(const DemoTrackingProgram&) = delete;
  DemoTrackingProgram& operator=(const DemoTrackingProgram&) = delete;

  // Registers the service and publishes the first reading; then once a second.
  // Returns 0 or the transport's error. Engine thread.
  int start();
  const std::string& lastText() const { return text_; }

  // A short pass, so the demo shows a whole pass in a few minutes.
  static DemoPassShape DemoShape();

 private:
  void publish();
  platform::DdeTransport& transport_;
  platform::EventLoop& loop_;
  const platform::Clock& clock_;
  DemoPassShape shape_;
  std::unique_ptr<platform::DdeService> service_;
  platform::EventLoop::TimerId timer_ = 0;
  bool scheduled_ = false;
  double start_ = 0;
  std::string text_;
};

}  // namespace vexo::sim
