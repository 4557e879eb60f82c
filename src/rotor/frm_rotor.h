// frmRotor: the rotor settings window model ("Rotor Settings").
//
// Not only an editor: the rotor pipeline, the satellite change and the rotor port opening
// read these controls live whenever they run, so a change takes effect at once and Save
// only makes it persist.
#pragma once

#include "core/window_model.h"

namespace vexo::rotor {

class FrmRotor : public core::Window {
 public:
  FrmRotor();
  core::Control& RotorType;
  core::Control& RotorPort;
  core::Control& RotorBaud;
  core::Control& RotorStep;
  core::Control& RotorAutoFlip;
  core::Control& RotorBidir;
  core::Control& RotorSouth;
  core::Control& Rotor450Deg;
  core::Control& RotorAzOffset;
  core::Control& RotorElOffset;
  core::Control& RotorAzPark;
  core::Control& RotorElPark;
  core::Control& RotorPaceDelay;
  core::Control& RotorTimeOutDelay;
  core::Control& CheckLog;
  core::Control& Save;
  core::Control& Finish;
};

}  // namespace vexo::rotor
