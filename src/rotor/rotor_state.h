// Rotor module state: readiness and the flip detection of the angle pipeline.
#pragma once

namespace vexo::rotor {

struct RotorState {
  bool RotorReady = true;
  int FlipCountdown = 0;
  float FlipStartAzimuth = 0;  // degrees
  bool RotorFlipped = false;
};

}  // namespace vexo::rotor
