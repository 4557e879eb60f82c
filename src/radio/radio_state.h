// Radio engine module state shared by the control loop, activation and update.
#pragma once

namespace vexo::radio {

struct RadioState {
  double DownlinkOffset = 0;  // Hz
  double UplinkOffset = 0;    // Hz
  int TncCountdown = 3;
};

}  // namespace vexo::radio
