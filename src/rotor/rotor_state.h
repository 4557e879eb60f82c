// Rotor module state: the settings, readiness and the flip detection of the angle pipeline.
//
// Owned by the Station; written by the rotor pipeline (flip detection), the TrakBox dialogue
// (readiness) and the settings window's binding (settings), read by UpdateRotor's gate.
#pragma once

#include "rotor/rotor_settings.h"

namespace vexo::rotor {

struct RotorState {
  RotorSettings settings;  // the rotor settings window's choices, typed

  // False while a TrakBox position or host-mode exchange runs, and while an operator error
  // raised inside such an exchange is still on screen.
  bool RotorReady = true;
  int FlipCountdown = 0;       // readings still to pass before the flip decision; -1 decided
  float FlipStartAzimuth = 0;  // degrees, azimuth shown when the satellite changed
  bool RotorFlipped = false;

  // An operator error raised inside a position or host-mode exchange holds RotorReady false
  // until the operator closes the message window; a fatal one then shuts the program down.
  bool ErrorHoldsRotor = false;
  bool FatalErrorPending = false;

  // The last position sent to the interface, for the operator's displays: as sent (after
  // south stop, offsets and range) and as asked for (the pointing direction before them).
  bool Commanded = false;
  double CommandedAz = 0, CommandedEl = 0;
  double AskedAz = 0, AskedEl = 0;
};

}  // namespace vexo::rotor
