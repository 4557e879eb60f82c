// The demo station for tests that drive it through faults and timelines: an IC-910 for both
// directions on COM1, a GS-232 rotor on COM2 and the built-in tracking program polled once a
// second.
#pragma once

#include <functional>
#include <memory>

#include "sim/demo_station.h"
#include "sim/icom_civ.h"
#include "sim/rotor_gs232.h"
#include "station/lifecycle.h"
#include "support/station_fixture.h"

namespace vexo::testing {

class DemoStationFixture : public StationFixture {
 protected:
  explicit DemoStationFixture(sim::DemoPassShape passShape = sim::DemoTrackingProgram::DemoShape())
      : shape(passShape) {}

  // Seeds the demo settings, lets `configure` change them, attaches the devices, starts the
  // tracking program and the station.
  station::Station& startDemo(const std::function<void()>& configure = {}) {
    sim::SeedDemoSettings(sim_.settings);
    if (configure) configure();
    sim_.serial.attach(1, radio);
    sim_.serial.attach(2, rotor);
    EXPECT_EQ(program.start(), 0);
    station::Station& st = station();
    station::StartUp(st, {});
    return st;
  }

  std::shared_ptr<sim::IcomCivSim> radio = sim::IcomCivSim::Make("IC-910", 0x60);
  std::shared_ptr<sim::Gs232Sim> rotor = std::make_shared<sim::Gs232Sim>();
  sim::DemoPassShape shape;
  sim::DemoTrackingProgram program{sim_.dde, sim_.loop, sim_.clock, shape};
};

}  // namespace vexo::testing
