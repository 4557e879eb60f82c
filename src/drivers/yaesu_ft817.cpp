/*
 * Turns radio operations into five-byte blocks and status frames into reply texts. Sets go through
 * yaesu::Send and end there, with no check that the radio obeyed. Reads go through query, which
 * writes the request and calls a frame reader; readFrame collects and logs the bytes and hands
 * them to a pure decoder, and the caller picks the frequency or transmit state out of the text.
 * The public frame readers send nothing themselves, so a query must already be on its way when one
 * is called directly.
 */
#include "drivers/yaesu_ft817.h"

#include <cstdint>

#include "core/text_helpers.h"
#include "drivers/yaesu_blocks.h"

namespace vexo::drivers {

using yaesu::Block;

namespace {

constexpr std::size_t kFt100StatusLength = 16;
constexpr std::size_t kFt817StatusLength = 5;
constexpr std::size_t kTxStatusLength = 1;

// Mode codes by name; the FT-100 puts its code in P4, the FT-817 and FT-897 in P1.
struct ModeRow {
  // Names are stored in lower case because findMode lowers the requested name before comparing.
  std::string_view mode;
  std::uint8_t ft100;
  std::uint8_t ft817;
  std::uint8_t ft897;
};
// The FT-817 and FT-897 columns differ in one row: "fm-n" is 0x08 for the first and 0x88 for the
// second.
constexpr ModeRow kModes[] = {
    {"lsb", 0x00, 0x00, 0x00},  {"usb", 0x01, 0x01, 0x01}, {"cw", 0x02, 0x02, 0x02},
    {"cw-n", 0x03, 0x03, 0x03}, {"fm", 0x07, 0x08, 0x08},  {"fm-n", 0x06, 0x08, 0x88},
    {"fm-w", 0x07, 0x08, 0x08},
};

// The result points into the static table and stays valid; it is null for an unknown name, and the
// mode setters test that before they build a block.
const ModeRow* findMode(std::string_view mode) {
  const std::string lower = yaesu::Lower(mode);
  for (const ModeRow& row : kModes)
    if (row.mode == lower) return &row;
  return nullptr;
}

// The position in this list is the mode code, so the order must not change.
constexpr std::string_view kFt100Modes[] = {"LSB", "USB", "CW", "CW-R", "AM", "DIG", "FM", "FM-W"};

struct ModeName {
  std::uint8_t code;
  std::string_view name;
};
constexpr ModeName kFt817Modes[] = {
    {0x00, "LSB"},  {0x01, "USB"}, {0x02, "CW"},  {0x03, "CW-R"}, {0x04, "AM"},
    {0x06, "FM-W"}, {0x08, "FM"},  {0x0A, "DIG"}, {0x0C, "PKT"},
};

// Plain char may be signed, and then 0xFF would compare as -1. There is no bounds check: the
// decoders test the frame length before they call this.
std::uint8_t at(std::string_view b, std::size_t i) {
  return static_cast<std::uint8_t>(b[i]);
}

// Flush, log, write the query, then one call of the frame reader.
std::string query(const DriverContext& ctx, std::string_view description, std::uint8_t opcode,
                  int handle, std::string (*reader)(const DriverContext&, int)) {
  const std::string block = Block(0, 0, 0, 0, opcode);
  // Bytes left from an earlier exchange would otherwise be counted into the fixed-length frame and
  // shift its contents.
  ctx.readAll(handle);
  LogCommand(ctx, description, block);
  ctx.write(handle, block);
  return reader(ctx, handle);
}

// Reads a fixed-length frame, logs every byte read, and decodes it.
std::string readFrame(const DriverContext& ctx, int handle, std::size_t length,
                      std::string_view description, std::string (*decode)(std::string_view)) {
  Frame f = ReadFixedFrame(ctx, handle, length, kFt100Buffer);
  // Logging comes before the validity test, so a short or failed frame still shows up in the
  // command log.
  LogReply(ctx, description, f.bytes);
  return f.valid() ? decode(f.bytes) : "00:";
}

// Any other status, such as "00:", becomes 0, so a caller cannot tell a failed read from a
// frequency of 0.
double frequencyOf(const std::string& reply) {
  return ReplyStatus(reply) == kFreqAndMode ? ReplyNumber(reply, 2) : 0;
}

}  // namespace

std::string Ft100StatusText(std::string_view b) {
  if (b.size() != kFt100StatusLength) return "00:";
  // Each byte is widened before its shift, since a promoted int would overflow when the top byte
  // is 0x80 or more. The bytes 06 F5 01 80 make 116720000, and times 1.25 that is 145900000 Hz.
  const std::uint32_t count = static_cast<std::uint32_t>(at(b, 1)) << 24 |
                              static_cast<std::uint32_t>(at(b, 2)) << 16 |
                              static_cast<std::uint32_t>(at(b, 3)) << 8 | at(b, 4);
  const std::string hz = std::to_string(core::RoundHalfEven(count * 1.25));
  const int mode = at(b, 5) & 0x0F;
  // Only the low nibble holds the mode; values 8 to 15 lie beyond the name list, so the reply then
  // carries the frequency alone.
  if (mode < 8) return ReplyText(kFreqAndMode, hz, kFt100Modes[mode]);
  return ReplyText(kFreqAndMode, hz);
}

std::string Ft817StatusText(std::string_view b) {
  if (b.size() != kFt817StatusLength) return "00:";
  auto count = yaesu::DecodeBcd(b.substr(0, 4));
  if (!count) return "00:";
  // The digits count 10 Hz units: 14 59 00 00 decodes to 14590000, which is 145900000 Hz.
  const std::string hz = std::to_string(*count * 10);
  // A mode code missing from the table, such as 0x88, does not spoil the frame: the frequency is
  // returned without a mode word.
  for (const ModeName& m : kFt817Modes)
    if (m.code == at(b, 4)) return ReplyText(kFreqAndMode, hz, m.name);
  return ReplyText(kFreqAndMode, hz);
}

std::string Ft817TxStatusText(std::string_view b) {
  if (b.size() != kTxStatusLength) return "00:";
  // 0xFF must be tested first, because its top bit is set as well and it would otherwise read as
  // "OFF". Below it, a set top bit means not transmitting: 0x80 gives "OFF" and 0x00 gives "ON".
  if (at(b, 0) == 0xFF) return ReplyText(kRejected);
  return ReplyText(kTxStatus, (at(b, 0) & 0x80) ? "OFF" : "ON");
}

// ---- FT-100 ------------------------------------------------------------------------------

void FT100RadioSetVFOA(const DriverContext& ctx, int handle) {
  yaesu::Send(ctx, "Setting FT-100 VFO A, sending:", Block(0, 0, 0, 0, 0x05), handle);
}
void FT100RadioSetVFOB(const DriverContext& ctx, int handle) {
  yaesu::Send(ctx, "Setting FT-100 VFO B, sending:", Block(0, 0, 0, 1, 0x05), handle);
}
void FT100RadioSetCTCSSOff(const DriverContext& ctx, int handle) {
  yaesu::Send(ctx, "Setting FT-100 CTCSS Off, sending:", Block(0, 0, 0, 0, 0x92), handle);
}
void FT100RadioSetSplitOff(const DriverContext& ctx, int handle) {
  yaesu::Send(ctx, "Setting FT-100 Split Off, sending:", Block(0, 0, 0, 0, 0x01), handle);
}
// On and off share opcode 0x01 and differ in the fourth parameter, whereas the FT-817 uses two
// opcodes, 0x02 and 0x82.
void FT100RadioSetSplitOn(const DriverContext& ctx, int handle) {
  yaesu::Send(ctx, "Setting FT-100 Split On, sending:", Block(0, 0, 0, 1, 0x01), handle);
}
void FT100RadioSetRptOff(const DriverContext& ctx, int handle) {
  yaesu::Send(ctx, "Setting FT-100 Rpt Off, sending:", Block(0, 0, 0, 0, 0x84), handle);
}

void FT100RadioSetMode(const DriverContext& ctx, std::string_view mode, int handle) {
  const ModeRow* row = findMode(mode);
  if (!row) return;
  yaesu::Send(ctx, "Setting FT-100 Mode to " + std::string(mode) + ", sending:",
              Block(0, 0, 0, row->ft100, 0x0C), handle);
}

void FT100RadioSetFreq(const DriverContext& ctx, long long freq, int handle) {
  // Exact halves go to the even count: 145900005 Hz gives 14590000, but 145900015 Hz gives
  // 14590002. The first is sent as 00 00 59 14 0A.
  const long long count = freq > 0 ? core::RoundHalfEven(static_cast<double>(freq) / 10) : 0;
  std::string block = yaesu::BcdLittleEndian(count);
  block.push_back('\x0A');
  yaesu::Send(ctx, "Setting FT-100 freq., sending:", block, handle);
}

double FT100RadioReadFreq(const DriverContext& ctx, int handle) {
  return frequencyOf(
      query(ctx, "Reading FT-100 freq., sending:", 0x10, handle, FT100RadioReadStatusFrame));
}

std::string FT100RadioReadStatusFrame(const DriverContext& ctx, int handle) {
  return readFrame(ctx, handle, kFt100StatusLength,
                   "Reading FT-100 status frame, received:", Ft100StatusText);
}

// ---- FT-817 and FT-897 -------------------------------------------------------------------

void FT817RadioSetCTCSSOff(const DriverContext& ctx, int handle) {
  yaesu::Send(ctx, "Setting Off FT-817 CTCSS, sending:", Block(0x8A, 0, 0, 0, 0x0A), handle);
}
// This flips the selection instead of choosing a VFO, so calling it twice undoes it; the FT-100
// has a separate command for each VFO.
void FT817RadioToggleVFO(const DriverContext& ctx, int handle) {
  yaesu::Send(ctx, "Toggling FT-817 VFO, sending:", Block(0, 0, 0, 0, 0x81), handle);
}

void FT817RadioWakeUp(const DriverContext& ctx, int handle) {
  constexpr std::string_view kDescription = "Waking-Up FT-817, sending:";
  const std::string wake = Block(0xFF, 0xFF, 0xFF, 0xFF, 0xFF);
  const std::string powerOn = Block(0, 0, 0, 0, 0x0F);
  // The steps are written out because two calls of yaesu::Send would put a flush and a command
  // delay between the blocks. Here both go out back to back, and the single delay follows the
  // second.
  ctx.readAll(handle);
  LogCommand(ctx, kDescription, wake);
  ctx.write(handle, wake);
  LogCommand(ctx, kDescription, powerOn);
  ctx.write(handle, powerOn);
  ctx.readAll(handle);
  CommandDelayWait(ctx, handle);
}

void FT817RadioSetSplitOff(const DriverContext& ctx, int handle) {
  yaesu::Send(ctx, "Setting FT-817 Split Off, sending:", Block(0, 0, 0, 0, 0x82), handle);
}
void FT817RadioSetSplitOn(const DriverContext& ctx, int handle) {
  yaesu::Send(ctx, "Setting FT-817 Split On, sending:", Block(0, 0, 0, 0, 0x02), handle);
}
void FT817RadioSetRptOff(const DriverContext& ctx, int handle) {
  yaesu::Send(ctx, "Setting FT-817 Rpt Off, sending:", Block(0x89, 0, 0, 0, 0x09), handle);
}

void FT817RadioSetMode(const DriverContext& ctx, std::string_view mode, int handle) {
  const ModeRow* row = findMode(mode);
  if (!row) return;
  yaesu::Send(ctx, "Setting FT-817 Mode to " + std::string(mode) + ", sending:",
              Block(row->ft817, 0, 0, 0, 0x07), handle);
}

void FT817RadioSetFreq(const DriverContext& ctx, long long freq, int handle) {
  // Integer division drops the last digit: 145900009 Hz is sent as 14 59 00 00 01. The log line
  // shows the frequency as requested, not the truncated one.
  std::string block = yaesu::BcdBigEndian(freq > 0 ? freq / 10 : 0);
  block.push_back('\x01');
  yaesu::Send(
      ctx,
      "Setting FT-817 freq. to" + core::NumberText(static_cast<double>(freq)) + ", sending:", block,
      handle);
}

double FT817RadioReadFreq(const DriverContext& ctx, int handle) {
  return frequencyOf(
      query(ctx, "Reading FT-817 freq., sending:", 0x03, handle, FT817RadioReadStatusFrame));
}

std::string FT817RadioReadPTT(const DriverContext& ctx, int handle) {
  const std::string reply =
      query(ctx, "Reading FT-817 PTT status, sending:", 0xF7, handle, FT817RadioReadTXStatusFrame);
  // A radio that reports no transmit status counts as not transmitting, while the empty text is
  // kept for a missing or unusable reply.
  switch (ReplyStatus(reply)) {
    case kTxStatus:
      return core::PickWord(reply, 2).value_or("");
    case kRejected:
      return "OFF";
    default:
      return "";
  }
}

std::string FT817RadioReadStatusFrame(const DriverContext& ctx, int handle) {
  return readFrame(ctx, handle, kFt817StatusLength,
                   "Reading FT-817 status frame, received:", Ft817StatusText);
}

std::string FT817RadioReadTXStatusFrame(const DriverContext& ctx, int handle) {
  return readFrame(ctx, handle, kTxStatusLength,
                   "Reading FT-817 TX status frame, received:", Ft817TxStatusText);
}

void FT897RadioSetMode(const DriverContext& ctx, std::string_view mode, int handle) {
  const ModeRow* row = findMode(mode);
  if (!row) return;
  // The empty description is what makes yaesu::Send skip the command log.
  yaesu::Send(ctx, {}, Block(row->ft897, 0, 0, 0, 0x07), handle);
}

}  // namespace vexo::drivers
