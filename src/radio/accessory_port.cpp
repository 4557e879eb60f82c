#include "radio/accessory_port.h"

#include "rotor/rotor_protocols.h"

namespace vexo::radio {

void WriteAccessoryByte(core::Station& st, int address, int value) {
  rotor::WritePortByte(st, address, value & 0xFF);
}

}  // namespace vexo::radio
