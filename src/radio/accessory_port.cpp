/*
 * Cuts a value to one byte for the port writer.
 */
#include "radio/accessory_port.h"

#include "ports/parallel_byte.h"
#include "radio/radio_context.h"

namespace vexo::radio {

void WriteAccessoryByte(RadioContext& st, int address, int value) {
  // Wraps rather than clamps: 256 goes out as 0.
  ports::WritePortByte(st, address, value & 0xFF);
}

}  // namespace vexo::radio
