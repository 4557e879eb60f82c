/*
 * Fills the settings for a simulated station and runs a DDE service that feeds it a repeating
 * pass. start() registers the service, sets the time origin and publishes at once; from then on
 * each publish() books the next one, so a single timer is pending at a time.
 */
#include "sim/demo_station.h"

#include <cmath>
#include <utility>

namespace vexo::sim {

namespace {
const char* const kApp = "Vexo_DDE_Client";
}

// The entries depend on each other: the Dde_ names must match what DemoTrackingProgram registers
// and publishes, and Rotor_com and Radio_port must name the ports mapped to the simulated devices.
void SeedDemoSettings(platform::SettingsBackend& s) {
  const std::pair<const char*, const char*> config[] = {
      {"Dde_format", "Vexo"},   {"Dde_source", kDemoService},  {"Dde_topic", "Tracking"},
      {"Dde_item", "Tracking"}, {"Dde_period", "1"},           {"Decimal_Separator", "."},
      {"Rotor_mode", "GS-232"}, {"Rotor_com", "COM2"},         {"Rotor_baud", "9600"},
      {"Rotor_step", "1"},      {"Rotor_flip", "0"},           {"Rotor_bidir", "0"},
      {"Rotor_stop", "0"},      {"Rotor_AzOf", "0"},           {"Rotor_ElOf", "0"},
      {"Rotor_AzPark", "0"},    {"Rotor_ElPark", "0"},         {"Rotor_450Deg", "0"},
      {"Rotor_PaceDelay", "0"}, {"Rotor_TimeOutDelay", "0.1"},
  };
  for (const auto& [k, v] : config) s.write(kApp, "Config", k, v);
  s.write(kApp, "Ports", "COM1", "sim:IC-910");
  s.write(kApp, "Ports", "COM2", "sim:GS-232");
  const std::pair<const char*, const char*> rig[] = {
      {"Radio_enable", "1"},          {"Radio_model", "IC-910"},
      {"Radio_port", "COM1"},         {"Radio_baud", "9600"},
      {"Radio_address", "60"},        {"Radio_bidir", "1"},
      {"Radio_delay", "1000"},        {"Radio_Control_delay", "20"},
      {"Radio_Reply_Timeout", "300"}, {"Radio_Split", "0"},
      {"Radio_AutoSelUplink", "1"},   {"Radio_AutoSelDownlink", "1"},
      {"Radio_AutoSelSats", "ALL"},   {"Radio_AutoSelModes", "ALL"},
      {"Radio_AutoSelFreqs", "ALL"},  {"Radio_AutoSelAccPortEnable", "0"},
  };
  for (const auto& [k, v] : rig) s.write(kApp, "Rig1", k, v);
}

DemoPassShape DemoTrackingProgram::DemoShape() {
  DemoPassShape shape;
  shape.idleSeconds = 8;
  shape.passSeconds = 240;
  return shape;
}

DemoTrackingProgram::DemoTrackingProgram(platform::DdeTransport& transport,
                                         platform::EventLoop& loop, const platform::Clock& clock,
                                         DemoPassShape shape)
    : transport_(transport), loop_(loop), clock_(clock), shape_(std::move(shape)) {}

DemoTrackingProgram::~DemoTrackingProgram() {
  // The pending callback holds `this`, so it must not outlive the object.
  if (scheduled_) loop_.cancel(timer_);
}

int DemoTrackingProgram::start() {
  int error = 0;
  service_ = transport_.registerService(kDemoService, error);
  // Returns a nonzero code even when the transport refused without giving one.
  if (!service_) return error ? error : platform::kDdeRefused;
  service_->offerTopic("Tracking", {});
  // Must precede publish(), which measures the schedule from it.
  start_ = clock_.now();
  publish();
  return 0;
}

void DemoTrackingProgram::publish() {
  // The timer that led here has fired, so there is nothing left to cancel until the next callAt.
  scheduled_ = false;
  double t = clock_.now() - start_;
  text_ = DemoPassText(shape_, t);
  service_->publish("Tracking", "Tracking", text_);
  // Next reading on the next whole second of the schedule.
  double next = start_ + std::floor(t) + 1;
  timer_ = loop_.callAt(next, [this] { publish(); });
  scheduled_ = true;
}

}  // namespace vexo::sim
