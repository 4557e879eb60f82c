/*
 * Turns tuning, power and volume requests into ASCII commands for a serial receiver and parses its
 * signal-strength answer. Helpers format frequency, mode and filter as digit fields; ICPCRRadioSet
 * writes those fields piece by piece, while PcrTuningCommand joins the same fields into one
 * string. Each port operation first discards waiting input, so that old acknowledgements are not
 * taken for the answer to a signal query. Nothing is remembered between calls: the context and
 * port handle come in with each one.
 */
#include "drivers/icom_pcr.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "core/text_helpers.h"

namespace vexo::drivers {

namespace {

constexpr std::string_view kCrLf = "\r\n";

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string frequencyDigits(double hz) {
  constexpr long long kMax = 9999999999LL;
  // NaN becomes 0 here because the integer clamp below could no longer recognise it. 145800000 Hz
  // gives "0145800000".
  long long whole = std::isnan(hz) ? 0 : core::RoundHalfEven(hz);
  whole = std::clamp(whole, 0LL, kMax);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%010lld", whole);
  return buf;
}

// Flush, write, command delay, flush.
void setCommand(const DriverContext& ctx, std::string_view command, int handle) {
  ctx.readAll(handle);
  ctx.write(handle, command);
  CommandDelayWait(ctx, handle);
  ctx.readAll(handle);
}

}  // namespace

std::string PcrModeDigits(std::string_view mode) {
  const std::string m = lower(mode);
  if (m == "lsb") return "00";
  if (m == "usb") return "01";
  if (m == "am") return "02";
  if (m == "cw" || m == "cw-n") return "03";
  if (m == "fm" || m == "fm-n") return "05";
  if (m == "fm-w") return "06";
  return {};
}

std::string PcrFilterDigits(double filterKHz) {
  // Each upper bound is exclusive, so 10 kHz already gives "02". NaN fails every comparison and
  // ends as "04".
  if (filterKHz < 4.5) return "00";
  if (filterKHz < 10) return "01";
  if (filterKHz < 25) return "02";
  if (filterKHz < 100) return "03";
  return "04";
}

std::string PcrTuningCommand(double hz, std::string_view mode, double filterKHz) {
  return "K0" + frequencyDigits(hz) + PcrModeDigits(mode) + PcrFilterDigits(filterKHz) + "00" +
         std::string(kCrLf);
}

int PcrSignalValue(std::string_view reply) {
  if (!reply.empty() && core::IsControl(static_cast<std::uint8_t>(reply.front())))
    reply.remove_prefix(1);
  const auto at = reply.find("I1");
  if (at == std::string_view::npos) return 0;
  // Two characters are taken before blanks are stripped, so "I1 A" leaves "A" and "I17F" leaves
  // "7F", which is 127.
  std::string_view digits = reply.substr(at + 2, 2);
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  const double value = core::ParseNumber("&H" + std::string(digits), ".");
  return static_cast<int>(std::clamp<long long>(core::RoundHalfEven(value), -32768, 32767));
}

void ICPCRRadioSet(const DriverContext& ctx, double freq, std::string_view mode, double filterKHz,
                   int handle) {
  ctx.readAll(handle);
  // The pieces form one command because CR LF goes out last and nothing else is written between
  // them. For 145800000 Hz, usb and 2.7 kHz the line reads "K00145800000010000".
  ctx.write(handle, "K0");
  ctx.write(handle, frequencyDigits(freq));
  ctx.write(handle, PcrModeDigits(mode));
  ctx.write(handle, PcrFilterDigits(filterKHz) + "00");
  ctx.write(handle, kCrLf);
  CommandDelayWait(ctx, handle);
  ctx.readAll(handle);
}

void ICPCRRadioOn(const DriverContext& ctx, int handle) {
  ctx.readAll(handle);
  ctx.write(handle, "H101\r\n");
  ctx.readAll(handle);
  ctx.write(handle, "G300\r\n");
  ctx.readAll(handle);
  ctx.write(handle, "J4380\r\n");
  CommandDelayWait(ctx, handle);
  ctx.readAll(handle);
}

void ICPCRRadioOff(const DriverContext& ctx, int handle) {
  setCommand(ctx, "H100\r\n", handle);
}

void ICPCRRadioSetVol(const DriverContext& ctx, int volume, int handle) {
  char digits[3];
  // The clamp guarantees two hex digits, which with the terminator fill the buffer exactly: 128
  // gives "80".
  std::snprintf(digits, sizeof digits, "%02X", std::clamp(volume, 0, 255));
  setCommand(ctx, "J40" + std::string(digits) + "\r\n", handle);
}

int ICPCRRadioReadRSSI(const DriverContext& ctx, int handle) {
  ctx.readAll(handle);
  ctx.write(handle, "I1?\r\n");
  return PcrSignalValue(WaitThenTake(ctx, handle, ctx.commandDelay(handle)));
}

}  // namespace vexo::drivers
