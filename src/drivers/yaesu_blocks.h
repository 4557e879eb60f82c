// What the Yaesu drivers share: the five-byte command block, its BCD digit encodings and the
// unacknowledged set with its optional command-log line.
//
// Yaesu radios take a command as four parameter bytes and an opcode (the FRG-9600 puts the
// opcode first), never acknowledge it, and answer queries with fixed-length frames. The
// frequency encoders here take whole hertz and are safe for any value: a negative frequency
// becomes 0 and digits above the ones the block carries are dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "drivers/driver_conventions.h"

namespace vexo::drivers::yaesu {

// Four parameter bytes and the opcode.
std::string Block(std::uint8_t p1, std::uint8_t p2, std::uint8_t p3, std::uint8_t p4,
                  std::uint8_t opcode);

// Eight BCD digits of `value` (only its low eight digits), most significant pair first, high
// nibble the more significant digit. Negative values become 0.
std::string BcdBigEndian(long long value);
// Same digits, least significant pair first.
std::string BcdLittleEndian(long long value);
// The decimal value of BCD bytes, most significant pair first; nullopt when a nibble is not a
// decimal digit (a malformed frame) or for more than nine bytes (beyond a long long).
std::optional<long long> DecodeBcd(std::string_view bytes);

// `text` in lower case (mode names are matched without regard to case).
std::string Lower(std::string_view text);

// Set without acknowledgement: flush, the command-log line when `description` is not empty,
// write, flush (dropping any echo), command delay.
void Send(const DriverContext& ctx, std::string_view description, std::string_view block,
          int handle);

}  // namespace vexo::drivers::yaesu
