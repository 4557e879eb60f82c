// The TS-2000's VFO-B rule, the one Kenwood step the walker does not know, shared with tests.
#pragma once

#include <optional>

#include "radio/radio_models.h"

namespace vexo::radio {

// The TS-2000 keeps its two receivers on different bands: the new VFO-B frequency (Hz) when
// the new downlink frequency `newHz` falls on VFO-B's band, or nullopt when VFO-B may stay.
std::optional<double> Ts2000VfoBTarget(double vfoAHz, double vfoBHz, double newHz);

// The custom step of that rule: op reads VFO B, op2 reads VFO A, op3 moves VFO B.
bool Ts2000VfoBRule(RadioContext& st, Direction& d, const Step& step, Purpose purpose);

}  // namespace vexo::radio
