/*
 * Checks an address and a value, then hands them to the platform's parallel port and returns its
 * result.
 */
#include "ports/parallel_byte.h"

#include <cerrno>
#include <cstdint>
#include <string>

namespace vexo::ports {

int WritePortByte(const core::Ground& station, int address, int value) {
  // The check must precede the narrowing casts: 65536 would become address 0.
  if (address < 0 || address > 0xFFFF || value < 0 || value > 255) {
    station.log.event("Parallel port write refused, address " + std::to_string(address) +
                      " value " + std::to_string(value) + ", ");
    return EINVAL;
  }
  return station.os.parallel.writeByte(static_cast<std::uint16_t>(address),
                                       static_cast<std::uint8_t>(value));
}

}  // namespace vexo::ports
