/*
 * Builds, decodes and sends the byte strings that the Yaesu drivers exchange with their radios.
 * The encoders produce four parameter bytes to which a driver appends its opcode, DecodeBcd does
 * the reverse for received frames, and Send carries a finished block to the port.
 */
#include "drivers/yaesu_blocks.h"

#include <cctype>

namespace vexo::drivers::yaesu {

std::string Block(std::uint8_t p1, std::uint8_t p2, std::uint8_t p3, std::uint8_t p4,
                  std::uint8_t opcode) {
  // The list constructor keeps zero bytes, which a C string would end at, so the result is five
  // bytes long whatever the values.
  return std::string{static_cast<char>(p1), static_cast<char>(p2), static_cast<char>(p3),
                     static_cast<char>(p4), static_cast<char>(opcode)};
}

std::string BcdBigEndian(long long value) {
  std::string out = BcdLittleEndian(value);
  return std::string(out.rbegin(), out.rend());
}

std::string BcdLittleEndian(long long value) {
  // Taking 14590000 two digits at a time from the right gives the bytes 00 00 59 14.
  unsigned long long v = value > 0 ? static_cast<unsigned long long>(value) % 100000000ULL : 0;
  std::string out;
  for (int k = 0; k < 4; ++k) {
    int low = static_cast<int>(v % 10);
    int high = static_cast<int>((v / 10) % 10);
    out.push_back(static_cast<char>(high << 4 | low));
    v /= 100;
  }
  return out;
}

std::optional<long long> DecodeBcd(std::string_view bytes) {
  if (bytes.size() > 9) return std::nullopt;  // 18 digits is all a long long holds
  long long v = 0;
  for (char c : bytes) {
    // The unsigned cast stops a byte of 0x80 or more from shifting as a negative number.
    int high = static_cast<std::uint8_t>(c) >> 4, low = static_cast<std::uint8_t>(c) & 0x0F;
    if (high > 9 || low > 9) return std::nullopt;
    v = v * 100 + high * 10 + low;
  }
  return v;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

void Send(const DriverContext& ctx, std::string_view description, std::string_view block,
          int handle) {
  // Stale input goes first; the second flush, after the write, removes what has arrived by then,
  // and the delay spaces this block from the next.
  ctx.readAll(handle);
  if (!description.empty()) LogCommand(ctx, description, block);
  ctx.write(handle, block);
  ctx.readAll(handle);
  CommandDelayWait(ctx, handle);
}

}  // namespace vexo::drivers::yaesu
