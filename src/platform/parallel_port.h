// ParallelPort: byte output to an I/O port address, the service behind WritePortByte.
//
// Rotor interfaces (FODTrack, IF-100), the accessory relay port and shut-down write single
// bytes to a base address (data register) or base+2 (control register). The real one maps
// the classic bases 0x378/0x278/0x3BC to Linux ppdev devices; the simulated one records.
#pragma once

#include <cstdint>

namespace vexo::platform {

class ParallelPort {
 public:
  virtual ~ParallelPort() = default;
  // Writes `value` to I/O address `address`. Returns 0 or an error number; an address that
  // is not a configured parallel port is refused without any write.
  virtual int writeByte(std::uint16_t address, std::uint8_t value) = 0;
};

}  // namespace vexo::platform
