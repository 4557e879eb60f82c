#include "drivers/icom_civ.h"

#include <cctype>
#include <cmath>
#include <optional>

#include "core/text_helpers.h"

namespace vexo::drivers {

using namespace std::string_view_literals;

namespace {

constexpr char kPreamble = '\xFE';
constexpr char kEnd = '\xFD';
constexpr char kController = '\xE0';
constexpr char kOk = '\xFB';
constexpr char kNg = '\xFA';

// Mode bytes per operation; an empty entry sends nothing. The IC-R8500 takes CW as mode 03
// with its normal (01) or narrow (02) filter.
struct ModeRow {
  std::string_view mode;
  std::string_view ic821;
  std::string_view icr7000;
  std::string_view icr8500;
};
constexpr ModeRow kModes[] = {
    {"lsb", "\x00"sv, "\x05\x00"sv, "\x00\x01"sv},
    {"usb", "\x01"sv, "\x05\x00"sv, "\x01\x01"sv},
    {"cw", "\x03"sv, "\x05\x00"sv, "\x03\x01"sv},
    {"cw-n", "\x03"sv, "\x05\x00"sv, "\x03\x02"sv},
    {"am", ""sv, ""sv, "\x02\x02"sv},
    {"fm", "\x05"sv, "\x05\x02"sv, "\x05\x01"sv},
    {"fm-n", "\x05"sv, "\x05\x02"sv, "\x05\x02"sv},
    {"fm-w", "\x05"sv, "\x05\x01"sv, "\x06\x01"sv},
};

// An acknowledged command without arguments.
struct Command {
  std::string_view body;
  std::string_view name;  // in the failure message
};
constexpr Command kMainSub{"\x07\xB0"sv, "Icom CI-V Main<->Sub Command"};
constexpr Command kMain{"\x07\xD0"sv, "Icom CI-V Set MainBand"};
constexpr Command kSub{"\x07\xD1"sv, "Icom CI-V Set SubBand"};
constexpr Command kVfo{"\x07"sv, "Icom CI-V Set VFO"};
constexpr Command kVfoA{"\x07\x00"sv, "Icom CI-V Set VFO-A"};
constexpr Command kVfoB{"\x07\x01"sv, "Icom CI-V Set VFO-B"};
constexpr Command kMem{"\x08"sv, "Icom CI-V Set Mem"};
constexpr Command kCancelSplit{"\x0F\x00"sv, "Icom CI-V Cancel Split Command"};
constexpr Command kSetSplit{"\x0F\x01"sv, "Icom CI-V Set Split Command"};
constexpr Command kCancelDuplex{"\x0F\x10"sv, "Icom CI-V Cancel Duplex Command"};
constexpr Command kRadioOn{"\x18\x01"sv, "Icom CI-V Radio On"};
constexpr Command kRadioOff{"\x18\x00"sv, "Icom CI-V Radio Off"};
constexpr std::string_view kSetModeName = "Icom CI-V Set Mode";

std::uint8_t at(std::string_view b, int i) {
  return static_cast<std::uint8_t>(b[i]);
}

// Decimal value of BCD bytes read from `from` towards `to` (either direction), high nibble
// first in each byte; nullopt when a nibble is not a decimal digit (a garbled frame).
std::optional<std::uint64_t> bcd(std::string_view b, int from, int to) {
  std::uint64_t v = 0;
  int step = from <= to ? 1 : -1;
  for (int i = from;; i += step) {
    const int high = at(b, i) >> 4, low = at(b, i) & 0x0F;
    if (high > 9 || low > 9) return std::nullopt;
    v = v * 100 + static_cast<std::uint64_t>(high * 10 + low);
    if (i == to) break;
  }
  return v;
}

// Where the frame closed by the FD at `end` starts, or the reply text that ends the parse.
struct Start {
  int pos = -1;
  std::string_view verdict;
};

Start frameStart(std::string_view b, int end) {
  for (int p = end - 4; p >= 1; --p) {
    if (b[p] != kPreamble) continue;
    if (b[p - 1] != kPreamble) return {-1, "00:"};
    if (b[p + 1] == kController) return {p - 1, {}};
    return {-1, "03:"};  // the echo of a command we sent
  }
  if (b[0] != kPreamble) return {-1, "00:"};
  if (b[2] != kController) return {-1, "03:"};
  return {0, {}};
}

// The data reply of the frame starting at s and ending at end.
std::string dataReply(std::string_view b, int s, int end) {
  auto fits = [&](int last) { return last < end; };
  auto number = [](std::optional<std::uint64_t> v) { return std::to_string(*v); };
  switch (at(b, s + 4)) {
    case 0x02: {
      if (!fits(s + 15)) return "00:";
      auto lower = bcd(b, s + 9, s + 5), upper = bcd(b, s + 15, s + 11);
      if (!lower || !upper) return "00:";
      return ReplyText(kBandEdges, number(lower), number(upper));
    }
    case 0x03: {
      if (!fits(s + 9)) return "00:";
      auto hz = bcd(b, s + 9, s + 5);
      if (!hz) return "00:";
      return ReplyText(kFrequency, number(hz));
    }
    case 0x15: {
      if (!fits(s + 5) || at(b, s + 5) != 0x02) return "";
      if (!fits(s + 7)) return "00:";
      auto level = bcd(b, s + 6, s + 7);
      if (!level || *level > 255) return "00:";  // the meter reads 0000..0255
      return ReplyText(kSignal, number(level));
    }
    case 0x0C: {
      if (!fits(s + 7)) return "00:";
      auto value = bcd(b, s + 7, s + 5);
      if (!value) return "00:";
      return ReplyText(kCiv0C, number(value));
    }
    default:
      return "";
  }
}

// The least length of a CI-V frame from its first bytes: 6 (preamble, addresses, one byte,
// end) until the command is known, then what that command carries. Only a lower bound: the
// reader sleeps until that many bytes can be there.
std::size_t CivLeastFrameLength(std::string_view f) {
  if (f.size() < 5 || at(f, 0) != 0xFE || at(f, 1) != 0xFE) return 6;
  const bool toUs = at(f, 2) == 0xE0;
  switch (at(f, 4)) {
    case 0x05:
      return 11;  // frequency set (our echo)
    case 0x03:
      return toUs ? 11 : 6;  // frequency
    case 0x02:
      return toUs ? 17 : 6;  // band edges
    case 0x15:
      return toUs ? 9 : 7;  // signal meter
    case 0x0C:
      return toUs ? 9 : 6;
    default:
      return 6;
  }
}

FrameReader readerFor(const DriverContext& ctx, int handle) {
  return [&ctx, handle] { return IC821RadioReadFrame(ctx, handle); };
}

// One acknowledged exchange of `body`.
Exchange setOnce(const DriverContext& ctx, std::string_view body, int address, int bidir,
                 int handle) {
  return SendAcknowledged(ctx, CivFrame(address, body), bidir, handle, kAcknowledged,
                          readerFor(ctx, handle));
}

// An acknowledged set that complains when it was not accepted.
Exchange setChecked(const DriverContext& ctx, const Command& c, int address, int bidir,
                    int handle) {
  Exchange ex = setOnce(ctx, c.body, address, bidir, handle);
  if (!ex.ok(kAcknowledged)) ShowCommsError(ctx, c.name);
  return ex;
}

std::optional<ModeRow> findMode(std::string_view mode) {
  std::string lower(mode);
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (const ModeRow& row : kModes)
    if (row.mode == lower) return row;
  return std::nullopt;
}

void setMode(const DriverContext& ctx, std::string_view mode, std::string_view ModeRow::*column,
             int address, int bidir, int handle) {
  auto row = findMode(mode);
  if (!row || ((*row).*column).empty()) return;
  std::string body = "\x06" + std::string((*row).*column);
  setChecked(ctx, Command{body, kSetModeName}, address, bidir, handle);
}

// One query attempt: flush, write, drain, read until `expected` or 5 x ReplyTimeout.
std::string query(const DriverContext& ctx, std::string_view body, int address, int handle,
                  int expected) {
  ctx.readAll(handle);
  ctx.write(handle, CivFrame(address, body));
  ctx.waitOutEmpty(handle);
  return AwaitReply(ctx, handle, expected, readerFor(ctx, handle));
}

// Word `n` of the reply to `body` with status `expected`, over six attempts; nullopt if none.
std::optional<std::string> queryWithRetries(const DriverContext& ctx, std::string_view body,
                                            int address, int handle, int expected) {
  std::string reply;
  bool ok = Attempts(kReadAttempts, [&] {
    reply = query(ctx, body, address, handle, expected);
    return ReplyStatus(reply) == expected;
  });
  if (!ok) return std::nullopt;
  return reply;
}

}  // namespace

std::string CivFrame(int address, std::string_view body) {
  std::string f{kPreamble, kPreamble, static_cast<char>(address & 0xFF), kController};
  f.append(body);
  f.push_back(kEnd);
  return f;
}

std::string CivFrequencyBytes(double hz) {
  if (!(hz > 0)) hz = 0;  // negative and NaN alike
  // Above 2^53 every double is a whole number, so dropping the high digits first is exact.
  if (hz >= 9007199254740992.0) hz = std::fmod(hz, 1e10);
  std::uint64_t v = static_cast<std::uint64_t>(core::RoundHalfEven(hz)) % 10000000000ULL;
  std::string out;
  for (int k = 0; k < 5; ++k) {
    int low = static_cast<int>(v % 10);
    int high = static_cast<int>((v / 10) % 10);
    out.push_back(static_cast<char>(high << 4 | low));
    v /= 100;
  }
  return out;
}

std::string CivReplyText(std::string_view b) {
  int end = static_cast<int>(b.rfind(kEnd));
  if (b.rfind(kEnd) == std::string_view::npos || end < 5) return "00:";
  Start start = frameStart(b, end);
  if (start.pos < 0) return std::string(start.verdict);
  if (b[end - 1] == kOk) return "01:";
  if (b[end - 1] == kNg) return "02:";
  return dataReply(b, start.pos, end);
}

std::string IC821RadioReadFrame(const DriverContext& ctx, int handle) {
  Frame f = ReadTerminatedFrame(ctx, handle, kEnd, kCivBuffer, CivLeastFrameLength);
  if (f.overflow) return "00:";
  return CivReplyText(f.bytes);
}

int IC821RadioSetFreq(const DriverContext& ctx, double freq, int address, int bidir, int handle) {
  const std::string body = "\x05" + CivFrequencyBytes(freq);
  // Lost or garbled replies are tried again; a refusal is the radio's answer and is not.
  bool refused = false;
  bool ok = Attempts(kReadAttempts, [&] {
    Exchange ex = setOnce(ctx, body, address, bidir, handle);
    refused = ex.read && ex.status == kRejected;
    return refused || ex.ok(kAcknowledged);
  });
  if (refused) return kFrequencyRefused;
  if (!ok) ShowCommsError(ctx, "Icom CI-V Set Frequency", 5);
  return ok ? 1 : 0;
}

void IC821RadioSetMode(const DriverContext& ctx, std::string_view mode, int address, int bidir,
                       int handle) {
  setMode(ctx, mode, &ModeRow::ic821, address, bidir, handle);
}

void ICR7000RadioSetMode(const DriverContext& ctx, std::string_view mode, int address, int bidir,
                         int handle) {
  setMode(ctx, mode, &ModeRow::icr7000, address, bidir, handle);
}

void ICR8500RadioSetMode(const DriverContext& ctx, std::string_view mode, int address, int bidir,
                         int handle) {
  setMode(ctx, mode, &ModeRow::icr8500, address, bidir, handle);
}

void IC821RadioMS(const DriverContext& ctx, int address, int bidir, int handle) {
  setChecked(ctx, kMainSub, address, bidir, handle);
}

void IC821RadioMain(const DriverContext& ctx, int address, int bidir, int handle) {
  setChecked(ctx, kMain, address, bidir, handle);
}

void IC821RadioSub(const DriverContext& ctx, int address, int bidir, int handle) {
  setChecked(ctx, kSub, address, bidir, handle);
}

void IC821RadioVFO(const DriverContext& ctx, int address, int bidir, int handle) {
  setChecked(ctx, kVfo, address, bidir, handle);
}

int IC706RadioSetVFOA(const DriverContext& ctx, int address, int bidir, int handle) {
  return setChecked(ctx, kVfoA, address, bidir, handle).status;
}

int IC706RadioSetVFOB(const DriverContext& ctx, int address, int bidir, int handle) {
  return setChecked(ctx, kVfoB, address, bidir, handle).status;
}

void IC821RadioMem(const DriverContext& ctx, int address, int bidir, int handle) {
  setChecked(ctx, kMem, address, bidir, handle);
}

void IC821RadioCancelSplit(const DriverContext& ctx, int address, int bidir, int handle) {
  setChecked(ctx, kCancelSplit, address, bidir, handle);
}

void IC821RadioSetSplit(const DriverContext& ctx, int address, int bidir, int handle) {
  Exchange ex = setOnce(ctx, kSetSplit.body, address, bidir, handle);
  if (ex.read && ex.status == kNoReply) ShowCommsError(ctx, kSetSplit.name);
}

void IC821RadioCancelDuplex(const DriverContext& ctx, int address, int bidir, int handle) {
  setChecked(ctx, kCancelDuplex, address, bidir, handle);
}

void ICR8500RadioOn(const DriverContext& ctx, int address, int bidir, int handle) {
  setChecked(ctx, kRadioOn, address, bidir, handle);
}

void ICR8500RadioOff(const DriverContext& ctx, int address, int bidir, int handle) {
  setChecked(ctx, kRadioOff, address, bidir, handle);
}

double IC821RadioReadFreq(const DriverContext& ctx, int address, int handle) {
  auto reply = queryWithRetries(ctx, "\x03"sv, address, handle, kFrequency);
  return reply ? ReplyNumber(*reply, 2) : 0;
}

std::array<std::int64_t, 2> IC821RadioReadBandLimits(const DriverContext& ctx, int address,
                                                     int handle) {
  auto reply = queryWithRetries(ctx, "\x02"sv, address, handle, kBandEdges);
  if (!reply) {
    ShowCommsError(ctx, "Icom CI-V Read Band Limits");
    return {0, 999999999};
  }
  return {static_cast<std::int64_t>(ReplyNumber(*reply, 2)),
          static_cast<std::int64_t>(ReplyNumber(*reply, 3))};
}

double IC706RadioReadRSSI(const DriverContext& ctx, int address, int handle) {
  auto reply = queryWithRetries(ctx, "\x15\x02"sv, address, handle, kSignal);
  return reply ? ReplyNumber(*reply, 2) : 0;
}

}  // namespace vexo::drivers
