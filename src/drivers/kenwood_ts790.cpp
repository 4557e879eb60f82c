/*
 * Sends ';'-closed commands to two related radios and turns their answers into coded reply texts
 * and numbers. Setters pass their command to set, which flushes around the write and then either
 * waits for an answer or pauses. Readers pass a query and the reply code they expect to read,
 * which collects one frame with TS790RadioReadFrame, has Ts790ReplyText classify it, and takes the
 * number only if the code matches. The flush before each command or query matters, since a
 * leftover reply could otherwise be taken for the new one.
 */
#include "drivers/kenwood_ts790.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "core/text_helpers.h"

namespace vexo::drivers {

namespace {

constexpr std::size_t kAckKeep = kKenwoodAckBuffer;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The `count` characters after `pos + skip` as a decimal number, written back without leading
// zeros; nullopt unless they are all there and all digits (a garbled reply).
std::optional<std::string> numberAfter(std::string_view text, std::size_t pos, std::size_t skip,
                                       std::size_t count) {
  if (pos + skip + count > text.size()) return std::nullopt;
  std::string_view field = text.substr(pos + skip, count);
  if (field.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  // For an all-zero field the search finds nothing, and the minimum then keeps the last digit, so
  // the result is "0" and not an empty string.
  const std::size_t first = std::min(field.find_first_not_of('0'), field.size() - 1);
  return std::string(field.substr(first));
}

// An S-meter reply: `tag` whose first ';' is `gap` characters after the tag's S.
bool meterReply(std::string_view text, std::string_view tag, std::size_t gap, std::size_t& at) {
  at = text.find(tag);
  // The gap tells the two meter formats apart: "SM00012;" has its ';' at 7 and "SM0012;" at 6. On
  // success `at` tells the caller where the tag starts.
  return at != std::string_view::npos && text.find(';') == at + gap;
}

// The least length of the reply being read, from its first characters: the reader sleeps
// until that many characters can have crossed the wire before it looks again.
std::size_t leastReplyLength(std::string_view sofar) {
  // Two letters, eleven digits and ';' make 14. A length given here must never exceed the real
  // one, or the reader would sleep past the end of a reply.
  if (sofar.starts_with("FA") || sofar.starts_with("FB")) return 14;
  if (sofar.starts_with("SM")) return 7;
  return 2;
}

void set(const DriverContext& ctx, std::string_view command, int handle, int bidir) {
  ctx.readAll(handle);
  ctx.write(handle, command);
  ctx.readAll(handle);
  if (bidir != 0) {
    // The answer's content is ignored; waiting for it only paces the next command. The flush after
    // it removes anything that followed the ';'.
    TS790RadioWaitAck(ctx, handle);
    ctx.readAll(handle);
  } else {
    CommandDelayWait(ctx, handle);
  }
}

// Flush, ask, classify one reply; word 2 when word 1 is `expected`, else 0.
double read(const DriverContext& ctx, std::string_view query, int handle, int expected) {
  ctx.readAll(handle);
  ctx.write(handle, query);
  std::string reply = TS790RadioReadFrame(ctx, handle);
  // A valid reply of another kind also gives 0, for example a VFO B frequency arriving after
  // "FA;". From "10: 145800000" word 2 is 145800000.
  return ReplyStatus(reply) == expected ? ReplyNumber(reply, 2) : 0;
}

int scaledMeter(double value, double scale) {
  // Halves go to the even number: 15 x 8.5 is 127.5 and gives 128, while 13 x 8.5 is 110.5 and
  // gives 110. Clamping before the cast keeps the conversion defined.
  double v = std::nearbyint(value * scale);
  return static_cast<int>(std::clamp(v, -32768.0, 32767.0));
}

std::string frequencyCommand(std::string_view letters, double hz) {
  return std::string(letters) + KenwoodFrequencyField(hz) + ";";
}

}  // namespace

std::string KenwoodFrequencyField(double hz) {
  double whole = std::nearbyint(hz);
  // Written as a negated test so that NaN, which fails every comparison, becomes 0 along with
  // negative values.
  if (!(whole >= 0)) whole = 0;
  whole = std::min(whole, 99999999999.0);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%011lld", static_cast<long long>(whole));
  return buf;
}

std::string Ts790ReplyText(std::string_view text) {
  if (text.find(';') == std::string_view::npos) return ReplyText(kNoReply);
  const std::string folded = lower(text);
  // The error marks are tested before the frequency and meter tags, so a text holding both is
  // reported as an error or echo.
  if (text.find('?') != std::string_view::npos) return ReplyText(kRejected);
  if (folded.find("o;") != std::string::npos) return ReplyText(kRejected);
  if (folded.find("e;") != std::string::npos) return ReplyText(kEcho);
  struct Vfo {
    std::string_view tag;
    int code;
  };
  for (Vfo v : {Vfo{"FA", kFrequency}, Vfo{"FB", kKenwoodVfoB}}) {
    std::size_t at = text.find(v.tag);
    if (at == std::string_view::npos) continue;
    // Only the exact lengths 3 ("FA;") and 14 (a full frequency) count; other lengths fall through
    // to the later tests.
    if (text.size() == 3) return ReplyText(kAcknowledged);
    if (text.size() == 14) {
      auto hz = numberAfter(text, at, 2, 11);
      return hz ? ReplyText(v.code, *hz) : ReplyText(kNoReply);
    }
  }
  std::size_t at = 0;
  auto meter = [&](int code, std::size_t skip) {
    auto value = numberAfter(text, at, skip, 4);
    return value ? ReplyText(code, *value) : ReplyText(kNoReply);
  };
  // The numbered meters have one more character before their value, hence skip 3 here and 2 for
  // plain "SM". "SM10012;" is thus sub meter 12, and "SM0012;" is plain meter 12.
  if (meterReply(text, "SM0", 7, at)) return meter(kKenwoodMainMeter, 3);
  if (meterReply(text, "SM1", 7, at)) return meter(kKenwoodSubMeter, 3);
  if (meterReply(text, "SM", 6, at)) return meter(kSignal, 2);
  return ReplyText(kNoReply);
}

std::string TS790RadioReadFrame(const DriverContext& ctx, int handle) {
  // This deadline is fixed for the whole reply and is not extended as bytes arrive, unlike the one
  // in TS790RadioWaitAck.
  const double deadline = ctx.now() + ctx.replyTimeout(handle);
  const double byteTime = ctx.byteTime(handle);
  std::string text;
  while (ctx.now() < deadline && text.find(';') == std::string::npos) {
    if (byteTime > 0 && !text.empty()) {
      std::size_t least = leastReplyLength(text);
      // With "FA" received, 12 characters are still due, so the reader sleeps 12 byte times, or
      // until the deadline if that is sooner. When at most one is missing it goes straight to
      // waiting.
      if (least > text.size() + 1)
        ctx.sleepUntil(std::min(deadline, ctx.now() + (least - text.size()) * byteTime));
    }
    if (!ctx.waitReply(handle, deadline)) continue;
    std::string data = ctx.readAll(handle);
    if (data.empty()) {  // readable without data: the line is dead until the deadline
      ctx.sleepUntil(deadline);
      continue;
    }
    text += data;
    // The length is tested before the loop looks for ';', so an oversized text is dropped even if
    // it contains one.
    if (text.size() > kKenwoodReplyBuffer) return ReplyText(kNoReply);
  }
  // After a timeout the partial text has no ';' and is classified as no reply.
  return Ts790ReplyText(text);
}

std::string TS790RadioWaitAck(const DriverContext& ctx, int handle) {
  std::string kept;
  double deadline = ctx.now() + ctx.replyTimeout(handle);
  while (ctx.waitReadable(handle, deadline)) {
    std::string data = ctx.readAll(handle);
    if (data.empty()) break;
    // Only the stored copy is capped. The search below looks at the fresh data, so a ';' beyond
    // the cap still ends the wait.
    if (kept.size() < kAckKeep) kept += data.substr(0, kAckKeep - kept.size());
    if (data.find(';') != std::string::npos) break;
    // Each chunk restarts the timeout, so the total wait can exceed one ReplyTimeout while the
    // radio keeps sending.
    deadline = ctx.now() + ctx.replyTimeout(handle);
  }
  return kept;
}

void TS790RadioSetMode(const DriverContext& ctx, std::string_view mode, int handle, int bidir) {
  struct Row {
    std::string_view mode;
    char digit;
  };
  static constexpr Row kModes[] = {{"lsb", '1'}, {"am", '1'},   {"usb", '2'},  {"cw", '3'},
                                   {"fm", '4'},  {"fm-n", '4'}, {"fm-w", '4'}, {"cw-n", '7'}};
  const std::string m = lower(mode);
  for (const Row& r : kModes)
    if (m == r.mode) return set(ctx, std::string("MD") + r.digit + ";", handle, bidir);
}

void TS790RadioSetMain(const DriverContext& ctx, int handle, int bidir) {
  set(ctx, "DC0;", handle, bidir);
}
void TS790RadioSetSub(const DriverContext& ctx, int handle, int bidir) {
  set(ctx, "DC1;", handle, bidir);
}
void TS790RadioSetVFOA(const DriverContext& ctx, double freq, int handle, int bidir) {
  set(ctx, frequencyCommand("FA", freq), handle, bidir);
}
void TS790RadioSetVFOB(const DriverContext& ctx, double freq, int handle, int bidir) {
  set(ctx, frequencyCommand("FB", freq), handle, bidir);
}
void TS790RadioCancelSplit(const DriverContext& ctx, int handle, int bidir) {
  set(ctx, "SP0;", handle, bidir);
}
void TS790RadioCancelScan(const DriverContext& ctx, int handle, int bidir) {
  set(ctx, "SC0;", handle, bidir);
}
void TS790RadioSelectVFOA(const DriverContext& ctx, int handle, int bidir) {
  set(ctx, "FN0;", handle, bidir);
}
void TS790RadioSelectVFOB(const DriverContext& ctx, int handle, int bidir) {
  set(ctx, "FN1;", handle, bidir);
}
void TS790RadioSelectMEM(const DriverContext& ctx, int handle, int bidir) {
  set(ctx, "FN2;", handle, bidir);
}
void TS790RadioSendSync(const DriverContext& ctx, int handle) {
  // Written directly and not through set, so any answer stays in the input until the next
  // operation's opening flush.
  ctx.write(handle, ";;;;");
  CommandDelayWait(ctx, handle);
}

void TS2000RadioCancelSplit(const DriverContext& ctx, int handle, int bidir) {
  set(ctx, "FT1;", handle, bidir);
}
void TS2000RadioSetMain(const DriverContext& ctx, int handle, int bidir) {
  set(ctx, "SA1010000;", handle, bidir);
}
void TS2000RadioSetSub(const DriverContext& ctx, int handle, int bidir) {
  set(ctx, "SA1011000;", handle, bidir);
}
void TS2000RadioSatOn(const DriverContext& ctx, int handle, int bidir) {
  set(ctx, "SA1010000;", handle, bidir);
}
void TS2000RadioSatOff(const DriverContext& ctx, int handle, int bidir) {
  set(ctx, "SA0000000;", handle, bidir);
}

double TS790RadioReadVFOA(const DriverContext& ctx, int handle) {
  // The result is in hertz, whereas the TS-711 readers return MHz.
  return read(ctx, "FA;", handle, kFrequency);
}
double TS790RadioReadVFOB(const DriverContext& ctx, int handle) {
  return read(ctx, "FB;", handle, kKenwoodVfoB);
}
int TS790RadioReadSubRSSI(const DriverContext& ctx, int handle) {
  return scaledMeter(read(ctx, "SM;", handle, kSignal), 17);
}
int TS2000RadioReadSubRSSI(const DriverContext& ctx, int handle) {
  // The expected code ties the result to the sub receiver; a main meter reply would give 0.
  return scaledMeter(read(ctx, "SM1;", handle, kKenwoodSubMeter), 17);
}
int TS2000RadioReadMainRSSI(const DriverContext& ctx, int handle) {
  // The factor is half that of the sub meter, so a reading of 30 here and one of 15 there both
  // give 255.
  return scaledMeter(read(ctx, "SM0;", handle, kKenwoodMainMeter), 8.5);
}

}  // namespace vexo::drivers
