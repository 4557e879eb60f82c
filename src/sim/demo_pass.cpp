/*
 * Computes the tracking text for any time from the shape alone, keeping no state between calls.
 */
#include "sim/demo_pass.h"

#include <cmath>
#include <cstdio>

namespace vexo::sim {

double DemoPassPeriod(const DemoPassShape& s) {
  return 2 * s.idleSeconds + s.passSeconds;
}

std::string DemoPassText(const DemoPassShape& s, double t) {
  double period = DemoPassPeriod(s);
  // With the default shape the period is 610 s, and t = 305 gives u = 300, x = 0.5: elevation 62,
  // azimuth 85, no Doppler. At t = 5 the downlink reads about 2921 Hz high.
  double u = std::fmod(t, period) - s.idleSeconds;
  if (u < 0 || u > s.passSeconds) return "NO SATELLITE";
  double x = u / s.passSeconds;  // 0..1 across the pass
  const double pi = 3.14159265358979323846;
  double elevation = s.maxElevation * std::sin(pi * x);
  double azimuth = std::fmod(160.0 - 150.0 * x + 360.0, 360.0);
  double rangeRate = -6000.0 * std::cos(pi * x);  // m/s, negative while approaching
  const double c = 299792458.0;
  double down = s.downlinkHz * (1 - rangeRate / c);
  double up = s.uplinkHz * (1 + rangeRate / c);  // the uplink is pre-corrected
  char buf[256];
  std::snprintf(buf, sizeof buf, "SN%s AZ%.1f EL%.1f UP%.0f UM%s DN%.0f DM%s", s.name.c_str(),
                azimuth, elevation, up, s.uplinkMode.c_str(), down, s.downlinkMode.c_str());
  return buf;
}

}  // namespace vexo::sim
