// WritePortByte: the one routine that writes a byte to a parallel-port I/O address, used by
// the parallel rotor interfaces, the accessory relay port and shut-down.
//
// An address outside 0..65535 or a value outside 0..255 is refused with a log line instead of
// being truncated: a truncated address could hit a different port.
#pragma once

#include "core/ground.h"

namespace vexo::ports {

// Writes `value` to I/O `address`; 0 or an error number.
int WritePortByte(const core::Ground& station, int address, int value);

}  // namespace vexo::ports
