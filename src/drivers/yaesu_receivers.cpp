/*
 * Builds five-byte commands for two receivers and hands them to the DriverContext, keeping no
 * state between calls. VR-5000 setters encode a frequency or mode, then share one helper that
 * flushes, writes and waits. The meter query writes its own block, and its one-byte reply passes
 * through a reply text before it becomes a number. FRG-9600 setters write directly and expect
 * nothing back.
 */
#include "drivers/yaesu_receivers.h"

#include <cmath>
#include <cstdint>

#include "core/text_helpers.h"
#include "drivers/yaesu_blocks.h"

namespace vexo::drivers {

using yaesu::Block;

namespace {

struct ModeCode {
  std::string_view mode;
  std::uint8_t code;
};
// The mode in the low bits (0 LSB, 1 USB, 2 CW, 4 AM, 8 FM), the width above them (4x wide, 8x
// narrow). Any other name goes as 00.
constexpr ModeCode kVr5000Modes[] = {
    {"lsb", 0x00},  {"usb", 0x01},  {"cw", 0x02},   {"am", 0x04},   {"fm", 0x08},
    {"am-w", 0x44}, {"fm-w", 0x48}, {"am-n", 0x84}, {"fm-n", 0x88},
};
// Some names share a code: cw goes out as usb (11), am-n as am (14) and fm-n as fm (16).
constexpr ModeCode kFrg9600Modes[] = {
    {"lsb", 0x10},  {"usb", 0x11}, {"cw", 0x11},   {"am", 0x14},   {"am-n", 0x14},
    {"am-w", 0x15}, {"fm", 0x16},  {"fm-n", 0x16}, {"fm-w", 0x17},
};

// Flush, the block, command delay: the VR-5000 set shape (no flush after writing).
void vr5000Send(const DriverContext& ctx, const std::string& block, int handle) {
  ctx.readAll(handle);
  ctx.write(handle, block);
  CommandDelayWait(ctx, handle);
}

void vr5000Freq(const DriverContext& ctx, double hz, std::uint8_t opcode, int handle) {
  const double tens = hz > 0 ? std::floor(hz / 10) : 0;
  // Reduced modulo 2^32 before the cast, because converting a double beyond the 32-bit range is
  // undefined. 145500000 Hz gives 14550000, hex 00DE03F0, sent as 00 DE 03 F0 and the opcode.
  const auto count = static_cast<std::uint32_t>(std::fmod(tens, 4294967296.0));
  vr5000Send(ctx,
             Block(static_cast<std::uint8_t>(count >> 24), static_cast<std::uint8_t>(count >> 16),
                   static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count), opcode),
             handle);
}

std::uint8_t vr5000Mode(std::string_view mode) {
  const std::string lower = yaesu::Lower(mode);
  for (const ModeCode& m : kVr5000Modes)
    if (m.mode == lower) return m.code;
  return 0x00;
}

}  // namespace

std::string Vr5000MeterText(std::string_view bytes) {
  if (bytes.size() != 1) return "00:";
  // The low five bits hold the level, 0..31. The factor stretches that to 0..255: 31 gives
  // 255.006, so 255, and 16 gives 131.616, so 132.
  const int level = static_cast<std::uint8_t>(bytes[0]) & 0x1F;
  return ReplyText(kSignal, std::to_string(core::RoundHalfEven(level * 8.226)));
}

void VR5000RadioCATOn(const DriverContext& ctx, int handle) {
  vr5000Send(ctx, Block(0, 0, 0, 0, 0x00), handle);
}
void VR5000RadioCATOff(const DriverContext& ctx, int handle) {
  vr5000Send(ctx, Block(0, 0, 0, 0, 0x80), handle);
}
void VR5000RadioSetMainFreq(const DriverContext& ctx, double freq, int handle) {
  vr5000Freq(ctx, freq, 0x01, handle);
}
void VR5000RadioSetSubFreq(const DriverContext& ctx, double freq, int handle) {
  vr5000Freq(ctx, freq, 0x31, handle);
}
void VR5000RadioSetMainMode(const DriverContext& ctx, std::string_view mode, int handle) {
  vr5000Send(ctx, Block(vr5000Mode(mode), 0x21, 0, 0, 0x07), handle);
}
void VR5000RadioSetSubMode(const DriverContext& ctx, std::string_view mode, int handle) {
  vr5000Send(ctx, Block(vr5000Mode(mode), 0x21, 0, 0, 0x37), handle);
}

int VR5000RadioReadRSSI(const DriverContext& ctx, int handle) {
  // The reply is one bare byte with nothing to identify it, so a leftover byte would be read as
  // the meter level.
  ctx.readAll(handle);
  ctx.write(handle, Block(0, 0, 0, 0, 0xE7));
  const std::string reply = VR5000RadioReadFrame(ctx, handle);
  return ReplyStatus(reply) == kSignal ? static_cast<int>(ReplyNumber(reply, 2)) : 0;
}

std::string VR5000RadioReadFrame(const DriverContext& ctx, int handle) {
  Frame f = ReadFixedFrame(ctx, handle, 1, kFt847Buffer);
  return f.valid() ? Vr5000MeterText(f.bytes) : "00:";
}

void FRG9600RadioSetFreq(const DriverContext& ctx, long long freq, int handle) {
  // 1234567890 keeps 234567890, loses its last digit and goes out as 0A 23 45 67 89.
  const long long hz = freq > 0 ? freq % 1000000000LL : 0;  // nine digits
  ctx.write(handle, '\x0A' + yaesu::BcdBigEndian(hz / 10));
}

void FRG9600RadioSetMode(const DriverContext& ctx, std::string_view mode, int handle) {
  const std::string lower = yaesu::Lower(mode);
  for (const ModeCode& m : kFrg9600Modes) {
    if (m.mode == lower) {
      // The opcode comes first on this radio, so the mode code sits in the block's first parameter
      // slot and the usual opcode slot is zero.
      ctx.write(handle, Block(m.code, 0, 0, 0, 0));
      return;
    }
  }
}

void FRG9600RadioOn() {}

}  // namespace vexo::drivers
