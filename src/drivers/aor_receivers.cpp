/*
 * Turns tuning requests into short ASCII commands and puts them on the port behind a handle. Table
 * and threshold lookups reduce a mode, filter width or frequency to digits; the senders wrap those
 * in a two-letter command and finish with the command delay. Nothing is kept between calls and no
 * sender returns an outcome, so a caller cannot tell from here whether the receiver obeyed.
 */
#include "drivers/aor_receivers.h"

#include <cctype>
#include <cmath>

#include "core/text_helpers.h"

namespace vexo::drivers {

namespace {

constexpr std::string_view kCr = "\r";

struct ModeRow {
  std::string_view mode;
  std::string_view ar8000;
  std::string_view ar5000;
};
// An empty column marks a mode without a command: cw-n gives 5 in the ar8000 column and nothing in
// the ar5000 one. Names here must be lower case, because only the requested name is lowered before
// the comparison.
constexpr ModeRow kModes[] = {
    {"fm-w", "0", "0"}, {"fm", "1", "0"},  {"fm-n", "1", "0"}, {"am", "2", "1"},
    {"usb", "3", "3"},  {"lsb", "4", "2"}, {"cw", "5", "4"},   {"cw-n", "5", ""},
};

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string modeDigit(std::string_view mode, std::string_view ModeRow::*column) {
  const std::string key = lower(mode);
  for (const ModeRow& row : kModes)
    if (row.mode == key) return std::string(row.*column);
  return {};
}

// Flush, the writes in order, flush, command delay.
void send(const DriverContext& ctx, std::initializer_list<std::string_view> writes, int handle) {
  ctx.readAll(handle);
  for (std::string_view w : writes) ctx.write(handle, w);
  ctx.readAll(handle);
  CommandDelayWait(ctx, handle);
}

void setMode(const DriverContext& ctx, const std::string& digit, int handle) {
  // An unknown mode leaves the port untouched: there is no flush and no delay either.
  if (digit.empty()) return;
  send(ctx, {"MD" + digit + "\r"}, handle);
}

}  // namespace

std::string AorFrequencyDigits(double hz) {
  constexpr long long kMax = 9999999999LL;
  long long whole = std::isnan(hz) ? 0 : core::RoundHalfEven(hz);
  if (whole < 0) whole = 0;
  // The padding below relies on this clamp: with more than ten digits, 10 - digits.size() would
  // wrap around. 145800000 has nine digits and becomes 0145800000.
  if (whole > kMax) whole = kMax;
  std::string digits = std::to_string(whole);
  return std::string(10 - digits.size(), '0') + digits;
}

std::string AR8000ModeDigit(std::string_view mode) {
  return modeDigit(mode, &ModeRow::ar8000);
}

std::string AR5000ModeDigit(std::string_view mode) {
  return modeDigit(mode, &ModeRow::ar5000);
}

// Upper bounds are exclusive and tested in rising order, so 4.5 gives 2 and 15 gives 3.
char AR5000BandwidthDigit(double filterKHz) {
  if (filterKHz < 1) return '0';
  if (filterKHz < 4.5) return '1';
  if (filterKHz < 10) return '2';
  if (filterKHz < 25) return '3';
  if (filterKHz < 50) return '4';
  if (filterKHz < 150) return '5';
  return '6';
}

void AR8000RadioSetMode(const DriverContext& ctx, std::string_view mode, int handle) {
  setMode(ctx, AR8000ModeDigit(mode), handle);
}

void AR5000RadioSetMode(const DriverContext& ctx, std::string_view mode, int handle) {
  setMode(ctx, AR5000ModeDigit(mode), handle);
}

void AR5000RadioSetBW(const DriverContext& ctx, double filterKHz, int handle) {
  send(ctx, {std::string{'B', 'W', AR5000BandwidthDigit(filterKHz), '\r'}}, handle);
}

void AR8000RadioSetFreq(const DriverContext& ctx, double freq, int handle) {
  const std::string digits = AorFrequencyDigits(freq);
  ctx.readAll(handle);
  ctx.write(handle, "RF");
  // Each digit is a write of its own, so one frequency set makes twelve writes, with a single
  // delay after the last.
  for (char d : digits) ctx.write(handle, std::string_view(&d, 1));
  ctx.write(handle, kCr);
  ctx.readAll(handle);
  CommandDelayWait(ctx, handle);
}

void AR8000RadioOn(const DriverContext& ctx, int handle) {
  ctx.readAll(handle);
  ctx.write(handle, "ST");
  for (char d : std::string_view("000050")) ctx.write(handle, std::string_view(&d, 1));
  ctx.write(handle, kCr);
  ctx.readAll(handle);
  CommandDelayWait(ctx, handle);
}

void AR8000RadioOff(const DriverContext& ctx, int handle) {
  send(ctx, {"VA\r", "EX\r"}, handle);
}

}  // namespace vexo::drivers
