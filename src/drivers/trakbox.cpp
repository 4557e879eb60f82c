/*
 * Runs one exchange at a time with the box. Each setter builds its command text with a pure
 * helper, discards old input, sends the text character by character and compares the number of the
 * classified reply with 1. A reply travels from readUntilPrompt through TBClassifyReply to
 * TBReplyNumber, and failed exchanges end in ShowCommsError. Nothing is remembered between calls,
 * so no function here checks that TBSetHost succeeded before it sends.
 */
#include "drivers/trakbox.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "core/text_helpers.h"

namespace vexo::drivers {

namespace {

constexpr const char* kPrompt = "Box>>";
// A device that keeps talking without ever sending the prompt must not hold the engine.
constexpr std::size_t kMaxReplyBytes = 4096;

// Text already as long as `width` comes back whole, so a large number is widened rather than cut.
std::string padLeft(std::string s, std::size_t width) {
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

// A huge double can print hundreds of digits; snprintf then cuts the text to 47 characters and
// still terminates it.
std::string angle1(double degrees) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.1f", degrees);
  return buf;
}

// Halves to even, saturating at the 16-bit limits.
int round16(double value) {
  long long n = core::RoundHalfEven(value);
  if (n < -32768) return -32768;
  if (n > 32767) return 32767;
  return static_cast<int>(n);
}

void pause(const DriverContext& ctx, double seconds) {
  if (seconds > 0) ctx.sleepUntil(ctx.now() + seconds);
}

// Everything received until the prompt, or until `timeout` seconds pass without a byte.
std::string readUntilPrompt(const DriverContext& ctx, int handle, double timeout) {
  // The deadline itself is kept (not recomputed from a difference) so that reaching it
  // always ends the wait, whatever the rounding of the clock values.
  double deadline = ctx.now() + timeout;
  std::string text;
  while (true) {
    ctx.waitReadable(handle, deadline);
    std::string got = ctx.readAll(handle);
    const double now = ctx.now();
    // Only bytes seen before the deadline move it: with a time-out of 2 s, a byte at 1.5 s shifts
    // the end to 3.5 s. Bytes found later still join the text but buy no more time.
    if (!got.empty() && now < deadline) deadline = now + timeout;
    text += got;
    // The whole text is searched, not just the new bytes, because the prompt may be split across
    // two reads.
    if (text.find(kPrompt) != std::string::npos) return text;
    if (now >= deadline || text.size() > kMaxReplyBytes) return text;
  }
}

void setRadio(const DriverContext& ctx, const TrakBoxLine& box, const std::string& command,
              const char* during) {
  // Leftover input could hold an earlier prompt and pass for the answer to this command.
  ctx.readAll(box.handle);
  TBSendPaced(ctx, box, command);
  if (TBReplyNumber(TBRadioReadFrame(ctx, box), box.separator) != 1) ShowCommsError(ctx, during);
}

}  // namespace

std::string TBPositionCommand(double az, double el) {
  // An elevation past the zenith is the same direction seen from the opposite azimuth: az 350, el
  // 100 becomes az 170, el 80. The fold comes before rounding, so 90.4 turns into 89.6 and is sent
  // as 90.
  if (el > 90) {
    el = 180 - el;
    az = az >= 180 ? az - 180 : az + 180;
  }
  return "AZ" + padLeft(std::to_string(round16(az)), 3) + " EL" +
         padLeft(std::to_string(round16(el)), 2) + "\r";
}

std::string TBFrequencyCommand(char direction, double hz) {
  // 10 Hz units; the box knows no negative frequency (nor a NaN): those are sent as 0.
  const long long units = hz > 0 ? core::RoundHalfEven(hz / 10) : 0;
  // Zero padding keeps the field at eight digits: 50000000 Hz is 5000000 units and goes out as
  // "05000000".
  return std::string("F") + direction + padLeft(std::to_string(units), 8) + "\r";
}

std::string TBModeCommand(char direction, const std::string& mode) {
  std::string lower;
  for (char c : mode) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A mode name outside these lists leaves the word empty, and the command is still built, as
  // "MD\r" for direction 'D'.
  std::string word;
  if (lower == "fm" || lower == "fm-n" || lower == "fm-w")
    word = "FM";
  else if (lower == "usb")
    word = "USB";
  else if (lower == "lsb")
    word = "LSB";
  return std::string("M") + direction + word + "\r";
}

// The tests run from least to most specific, and the first match decides. With "." as separator,
// "AZ=120/123.4 EL=40/45.0 Box>>" gives "1020: 123.4 45.0": the number after each slash is used,
// not the one before it.
std::string TBClassifyReply(const std::string& received, const std::string& separator,
                            bool* missingEl) {
  if (missingEl) *missingEl = false;
  if (received.find(kPrompt) == std::string::npos) return "00:";
  std::string lower;
  for (char c : received) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // An error text wins even when the reply also holds an azimuth.
  if (lower.find("error") != std::string::npos) return "02:";
  const std::size_t azAt = received.find("AZ=");
  if (azAt == std::string::npos) return "01:";
  auto numberAfterSlash = [&](std::size_t slash) {
    return core::LeadingNumberOf(std::string_view(received).substr(slash + 1), separator)
        .value_or(0);
  };
  const std::size_t azSlash = received.find('/', azAt);
  // The search starts at the azimuth's slash, so a report without any slash also counts as lacking
  // its elevation.
  const std::size_t elAt =
      azSlash == std::string::npos ? std::string::npos : received.find("EL=", azSlash);
  if (elAt == std::string::npos) {
    if (missingEl) *missingEl = true;
    return "01:";
  }
  const double az = numberAfterSlash(azSlash);
  const std::size_t elSlash = received.find('/', elAt);
  const double el = elSlash == std::string::npos ? 0 : numberAfterSlash(elSlash);
  return "1020: " + angle1(az) + " " + angle1(el);
}

// The pause also follows the last character, so the pace has passed before the caller starts to
// read.
void TBSendPaced(const DriverContext& ctx, const TrakBoxLine& box, std::string_view text) {
  for (char c : text) {
    ctx.write(box.handle, std::string_view(&c, 1));
    pause(ctx, box.pace);
  }
}

std::string TBReadFrame(const DriverContext& ctx, const TrakBoxLine& box, double timeout) {
  bool missingEl = false;
  std::string reply =
      TBClassifyReply(readUntilPrompt(ctx, box.handle, timeout), box.separator, &missingEl);
  // The callback is optional and runs before the return; the reply stays "01:", so the number
  // alone does not reveal the missing elevation.
  if (missingEl && box.missingElevation) box.missingElevation();
  return reply;
}

int TBReplyNumber(const std::string& reply, const std::string& separator) {
  const double n = core::ParseNumber(core::PickWord(reply, 1).value_or(""), separator);
  // Converting a double outside the int range is undefined behaviour, so the range is tested
  // first; a NaN fails the comparison too and gives 0.
  return std::fabs(n) < 2147483648.0 ? static_cast<int>(n) : 0;  // a garbled word is no number
}

bool TBSetHost(const DriverContext& ctx, const TrakBoxLine& box, double timeout) {
  ctx.readAll(box.handle);
  // Input is discarded only before the first try, so a late answer to one "7" can still satisfy
  // the next. The operator sees an error only after three failures.
  for (int attempt = 0; attempt < 3; ++attempt) {
    TBSendPaced(ctx, box, "7");
    if (TBReplyNumber(TBReadFrame(ctx, box, timeout), box.separator) == 1) return true;
  }
  ShowCommsError(ctx, "TrakBox Set Host Mode");
  return false;
}

// No reply is read, so the caller gets no sign of whether the box obeyed.
void TBSetTerminal(const DriverContext& ctx, const TrakBoxLine& box) {
  ctx.write(box.handle, "Q");
  pause(ctx, box.pace);
  ctx.write(box.handle, "\r");
}

bool TBSetAzEl(const DriverContext& ctx, const TrakBoxLine& box, double az, double el,
               double timeout) {
  ctx.readAll(box.handle);
  TBSendPaced(ctx, box, TBPositionCommand(az, el));
  int number = 0;
  // Position reports (1020) may come ahead of the acknowledgement and are skipped; any other
  // number ends the loop. If every read yields a report, `number` is still 1020 and the command
  // counts as failed.
  for (int reads = 0; reads < kMaxPositionReports; ++reads) {
    number = TBReplyNumber(TBReadFrame(ctx, box, timeout), box.separator);
    if (number != 1020) break;
  }
  if (number == 1) return true;
  ShowCommsError(ctx, "TrakBox Set Az/El");
  return false;
}

std::string TBRadioReadFrame(const DriverContext& ctx, const TrakBoxLine& box) {
  return TBReadFrame(ctx, box, ctx.commandDelay(box.handle));
}

void TBRadioSetRXFreq(const DriverContext& ctx, const TrakBoxLine& box, double freq) {
  setRadio(ctx, box, TBFrequencyCommand('D', freq), "TrakBox Set RX Freq");
}

void TBRadioSetTXFreq(const DriverContext& ctx, const TrakBoxLine& box, double freq) {
  setRadio(ctx, box, TBFrequencyCommand('U', freq), "TrakBox Set TX Freq");
}

void TBRadioSetRXMode(const DriverContext& ctx, const TrakBoxLine& box, const std::string& mode) {
  setRadio(ctx, box, TBModeCommand('D', mode), "TrakBox Set RX Mode");
}

void TBRadioSetTXMode(const DriverContext& ctx, const TrakBoxLine& box, const std::string& mode) {
  setRadio(ctx, box, TBModeCommand('U', mode), "TrakBox Set TX Mode");
}

}  // namespace vexo::drivers
