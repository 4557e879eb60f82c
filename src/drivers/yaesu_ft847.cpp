/*
 * Sets and reads receive and transmit frequency and mode separately, with one opcode for each
 * side. The public functions mostly just choose an opcode: setMode, setFreq and readFreq do the
 * shared work, and yaesu::Send, called with an empty description, writes each set without a log
 * line. A read sends its query, takes one five-byte frame and decodes it through Ft847FrameText.
 * The FT-736 functions at the end reuse the same frequency encoding with their own opcodes.
 */
#include "drivers/yaesu_ft847.h"

#include <cstdint>

#include "drivers/yaesu_blocks.h"

namespace vexo::drivers {

using yaesu::Block;

namespace {

constexpr std::size_t kFrameLength = 5;

struct ModeCode {
  std::string_view mode;
  std::uint8_t code;
};
// These are the names that can be set; kModeNames below lists more, since a frame may report modes
// that have no entry here, such as 0x04.
constexpr ModeCode kModeCodes[] = {
    {"lsb", 0x00}, {"usb", 0x01},  {"cw", 0x02},   {"cw-n", 0x82},
    {"fm", 0x08},  {"fm-w", 0x08}, {"fm-n", 0x88},
};

struct ModeName {
  std::uint8_t code;
  std::string_view name;
};
constexpr ModeName kModeNames[] = {
    {0x00, "LSB"}, {0x01, "USB"},  {0x02, "CW"},    {0x03, "CW-R"}, {0x04, "AM"},
    {0x08, "FM"},  {0x82, "CW-N"}, {0x83, "CW-NR"}, {0x84, "AM-N"}, {0x88, "FM-N"},
};

// An unknown name falls out of the loop with nothing sent, so the radio keeps its mode and the
// caller is not told.
void setMode(const DriverContext& ctx, std::string_view mode, std::uint8_t opcode, int handle) {
  const std::string lower = yaesu::Lower(mode);
  for (const ModeCode& m : kModeCodes) {
    if (m.mode == lower) {
      yaesu::Send(ctx, {}, Block(m.code, 0, 0, 0, opcode), handle);
      return;
    }
  }
}

// The frequency truncated to 10 Hz, as eight BCD digits, then the opcode.
void setFreq(const DriverContext& ctx, long long hz, std::uint8_t opcode, int handle) {
  // 435000009 Hz becomes 43500000 units and the bytes 43 50 00 00; the opcode makes the fifth.
  std::string block = yaesu::BcdBigEndian(hz > 0 ? hz / 10 : 0);
  block.push_back(static_cast<char>(opcode));
  yaesu::Send(ctx, {}, block, handle);
}

double readFreq(const DriverContext& ctx, std::uint8_t opcode, int handle) {
  // Old input must go before the query, or it would be taken for the start of the frame.
  ctx.readAll(handle);
  ctx.write(handle, Block(0, 0, 0, 0, opcode));
  std::string reply = FT847RadioReadFrame(ctx, handle);
  return ReplyStatus(reply) == kFreqAndMode ? ReplyNumber(reply, 2) : 0;
}

}  // namespace

std::string Ft847FrameText(std::string_view bytes) {
  if (bytes.size() != kFrameLength) return "00:";
  const auto mode = static_cast<std::uint8_t>(bytes[4]);
  // Codes from 0x09 to 0x81 mark the frame as garbled. Unnamed codes outside that gap, such as
  // 0x05, are accepted and give the frequency without a mode word.
  if (mode > 0x08 && mode < 0x82) return "00:";
  auto count = yaesu::DecodeBcd(bytes.substr(0, 4));
  if (!count) return "00:";
  const std::string hz = std::to_string(*count * 10);
  for (const ModeName& m : kModeNames)
    if (m.code == mode) return ReplyText(kFreqAndMode, hz, m.name);
  return ReplyText(kFreqAndMode, hz);
}

// This block is five zero bytes, so it depends on Block keeping zeros in the string.
void FT847RadioCATOn(const DriverContext& ctx, int handle) {
  yaesu::Send(ctx, {}, Block(0, 0, 0, 0, 0x00), handle);
}
void FT847RadioCATOff(const DriverContext& ctx, int handle) {
  yaesu::Send(ctx, {}, Block(0, 0, 0, 0, 0x80), handle);
}
void FT847RadioSatOn(const DriverContext& ctx, int handle) {
  yaesu::Send(ctx, {}, Block(0, 0, 0, 0, 0x4E), handle);
}
void FT847RadioSatOff(const DriverContext& ctx, int handle) {
  yaesu::Send(ctx, {}, Block(0, 0, 0, 0, 0x8E), handle);
}
// The receive and transmit opcodes differ in the high nibble, 1 for receive and 2 for transmit:
// 0x1A and 0x2A here, 0x17 and 0x27 for modes, 0x11 and 0x21 for frequencies.
void FT847RadioCTCSSRXOff(const DriverContext& ctx, int handle) {
  yaesu::Send(ctx, {}, Block(0x8A, 0, 0, 0, 0x1A), handle);
}
void FT847RadioCTCSSTXOff(const DriverContext& ctx, int handle) {
  yaesu::Send(ctx, {}, Block(0x8A, 0, 0, 0, 0x2A), handle);
}

void FT847RadioSetRXMode(const DriverContext& ctx, std::string_view mode, int handle) {
  setMode(ctx, mode, 0x17, handle);
}
void FT847RadioSetTXMode(const DriverContext& ctx, std::string_view mode, int handle) {
  setMode(ctx, mode, 0x27, handle);
}

void FT847RadioSetRXFreq(const DriverContext& ctx, long long freq, int handle) {
  setFreq(ctx, freq, 0x11, handle);
}
void FT847RadioSetTXFreq(const DriverContext& ctx, long long freq, int handle) {
  setFreq(ctx, freq, 0x21, handle);
}

// The result is 0 when no usable frame arrives.
double FT847RadioReadRXFreq(const DriverContext& ctx, int handle) {
  return readFreq(ctx, 0x13, handle);
}
double FT847RadioReadTXFreq(const DriverContext& ctx, int handle) {
  return readFreq(ctx, 0x23, handle);
}

// Sends nothing itself: the query must already be written, as readFreq does.
std::string FT847RadioReadFrame(const DriverContext& ctx, int handle) {
  Frame f = ReadFixedFrame(ctx, handle, kFrameLength, kFt847Buffer);
  return f.valid() ? Ft847FrameText(f.bytes) : "00:";
}

void FT736RadioSatOn(const DriverContext& ctx, int handle) {
  yaesu::Send(ctx, {}, Block(0, 0, 0, 0, 0x0E), handle);
}
// Truncation to 10 Hz and the zero for negative values come from setFreq, as for the FT-847.
void FT736RadioSetRXFreq(const DriverContext& ctx, long long freq, int handle) {
  setFreq(ctx, freq, 0x1E, handle);
}
void FT736RadioSetTXFreq(const DriverContext& ctx, long long freq, int handle) {
  setFreq(ctx, freq, 0x2E, handle);
}

}  // namespace vexo::drivers
