/*
 * Writes ';'-closed commands that set up a radio, its mode and its two VFOs, and reads the VFOs
 * back in MHz. Setup and mode changes both finish by sending the split command that matches the
 * shared-port flag. Every read goes through TS711RadioReadReply, which picks the last complete
 * reply out of whatever arrived, and readVfo then checks and converts its digits.
 */
#include "drivers/kenwood_ts711.h"

#include <cctype>
#include <cmath>

#include "core/text_helpers.h"
#include "drivers/kenwood_ts790.h"

namespace vexo::drivers {

namespace {

constexpr int kStartReads = 11;
// Marks an unknown mode and is never sent; TS711RadioSetMode tests for it before building the MD
// command.
constexpr char kNoMode = '9';

char modeDigit(std::string_view mode) {
  std::string m(mode);
  for (char& c : m) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (m == "lsb") return '1';
  if (m == "usb") return '2';
  if (m == "cw") return '3';
  if (m == "fm" || m == "fm-n") return '4';
  return kNoMode;
}

void writeSplit(const DriverContext& ctx, int handle, bool sharedPort) {
  ctx.write(handle, sharedPort ? "SP1;" : "SP0;");
}

double readVfo(const DriverContext& ctx, std::string_view query, int handle) {
  ctx.write(handle, query);
  std::string reply = TS711RadioReadReply(ctx, handle);
  if (reply.size() < 12) return 0;
  // Counting back from the end skips the command letters: "FA00145800000;" has 14 characters, so
  // the field starts at 2 and gives 145.8 MHz.
  const std::string_view digits = std::string_view(reply).substr(reply.size() - 12, 11);
  // A garbled field (a sign, a blank, a letter) is no frequency.
  if (digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  return core::ParseNumber(digits, ".") / 1e6;
}

}  // namespace

int Ts711PortNumber(std::string_view portText) {
  if (portText.size() <= 3) return 0;
  const double n = core::ParseNumber(portText.substr(3), ".");
  // The range test comes first because casting an out-of-range double to int is undefined; NaN
  // fails it too and gives 0.
  return std::fabs(n) < 2147483648.0 ? static_cast<int>(n) : 0;  // no COM number beyond an int
}

void TS711RadioSetStart(const DriverContext& ctx, int handle, int birdir, bool sharedPort) {
  if (birdir != 0) {
    ctx.write(handle, "FA;");
    // Each pass can wait a full reply timeout, so a silent radio holds the caller for eleven of
    // them.
    for (int i = 0; i < kStartReads; ++i)
      if (TS711RadioReadReply(ctx, handle).size() > 5) break;
  } else {
    ctx.write(handle, "FN0;FN1;FN0;");
  }
  writeSplit(ctx, handle, sharedPort);
}

void TS711RadioSetMode(const DriverContext& ctx, std::string_view mode, int handle,
                       std::string_view direction, int bidir, bool sharedPort) {
  if (mode.empty()) return;
  ctx.write(handle, "FN0;FN1;FN0;");
  const char digit = modeDigit(mode);
  if (digit != kNoMode) {
    // The comparison is case-sensitive, and any text other than "Down" counts as uplink. The
    // closing FN0 undoes the FN1 that the uplink's mode needs.
    if (direction != "Down" && sharedPort)
      ctx.write(handle, std::string("FN1;MD") + digit + ";FN0;");
    else
      ctx.write(handle, std::string("FN0;MD") + digit + ";");
  }
  writeSplit(ctx, handle, sharedPort);
}

void TS711RadioSetVFOA(const DriverContext& ctx, double freq, int handle) {
  ctx.write(handle, "FA" + KenwoodFrequencyField(freq) + ";");
}

void TS711RadioSetVFOB(const DriverContext& ctx, double freq, int handle) {
  ctx.write(handle, "FB" + KenwoodFrequencyField(freq) + ";");
}

std::string TS711RadioReadReply(const DriverContext& ctx, int handle) {
  std::string got = WaitThenTake(ctx, handle, ctx.replyTimeout(handle));
  // A partial reply at the end discards the complete ones before it as well.
  if (got.empty() || got.back() != ';') return {};
  got.pop_back();
  // With the last ';' removed, this finds the one before it: "MD4;FA00145800000;" yields
  // "FA00145800000;".
  std::size_t previous = got.rfind(';');
  return got.substr(previous == std::string::npos ? 0 : previous + 1) + ";";
}

double TS711RadioReadVFOA(const DriverContext& ctx, int handle) {
  return readVfo(ctx, "FA;", handle);
}

double TS711RadioReadVFOB(const DriverContext& ctx, int handle) {
  return readVfo(ctx, "FB;", handle);
}

}  // namespace vexo::drivers
