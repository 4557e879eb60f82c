// Adapters of the TrakBox radio operations for the per-model tables.
#include "radio/model_ops.h"
#include "rotor/trakbox.h"

namespace vexo::radio::ops {

double TBRadioSetRXFreq(OpCall& c) {
  rotor::TBRadioSetRXFreq(c.st, c.hz, c.ch.Handle);
  return 0;
}

double TBRadioSetTXFreq(OpCall& c) {
  rotor::TBRadioSetTXFreq(c.st, c.hz, c.ch.Handle);
  return 0;
}

double TBRadioSetRXMode(OpCall& c) {
  rotor::TBRadioSetRXMode(c.st, c.mode, c.ch.Handle);
  return 0;
}

double TBRadioSetTXMode(OpCall& c) {
  rotor::TBRadioSetTXMode(c.st, c.mode, c.ch.Handle);
  return 0;
}

}  // namespace vexo::radio::ops
