// DemoPass: a synthetic satellite pass as a tracking program would publish it.
//
// Gives the tracking text ("Vexo" tagged format: SN, AZ, EL, UP, UM, DN, DM) at any second of
// a repeating schedule: a few seconds of "NO SATELLITE", then a pass of an inverting linear
// transponder with realistic Doppler (range rate from about -6 km/s to +6 km/s), then
// "NO SATELLITE" again. Used by the demo station and to write replay files for vexodde-dde.
#pragma once

#include <string>

namespace vexo::sim {

struct DemoPassShape {
  std::string name = "AO-07";
  double uplinkHz = 432150000;    // transponder centre, uplink
  double downlinkHz = 145950000;  // transponder centre, downlink
  std::string uplinkMode = "LSB";
  std::string downlinkMode = "USB";
  double idleSeconds = 5;    // "NO SATELLITE" before and after
  double passSeconds = 600;  // horizon to horizon
  double maxElevation = 62;  // degrees
};

// The text published at time t (seconds from the start of the schedule; repeats).
std::string DemoPassText(const DemoPassShape& shape, double t);
double DemoPassPeriod(const DemoPassShape& shape);

}  // namespace vexo::sim
