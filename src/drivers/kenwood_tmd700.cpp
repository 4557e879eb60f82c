/*
 * Sends band, split, tone, mode and frequency commands to a dual-band radio without checking its
 * answers. Single operations go through send, which hands the text to the shared unacknowledged
 * writer, while the receive and transmit setups share setBuffer, which does its own flushing and
 * pausing. Both routes format frequencies with the Kenwood eleven-digit field, but only
 * TMD700RadioSetFreq first rounds to the channel step.
 */
#include "drivers/kenwood_tmd700.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "drivers/kenwood_ts790.h"

namespace vexo::drivers {

namespace {

constexpr double kChannelStep = 5000;  // Hz

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

void send(const DriverContext& ctx, std::string_view text, int handle) {
  SendUnacknowledged(ctx, text, handle);
}

// BUF command written in four pieces, the input flushed once more before the last.
void setBuffer(const DriverContext& ctx, char buffer, double freq, std::string_view mode,
               int handle) {
  ctx.readAll(handle);
  ctx.write(handle, std::string("BUF ") + buffer + ", ");
  // The frequency is rounded to whole hertz here, not to the 5 kHz step used by
  // TMD700RadioSetFreq.
  ctx.write(handle, KenwoodFrequencyField(freq));
  ctx.write(handle, ", 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, ");
  ctx.readAll(handle);
  // This last piece carries the closing carriage return, so the pieces before it are an unfinished
  // command until it is written.
  ctx.write(handle, lower(mode) == "am" ? "1\r" : "0\r");
  ctx.readAll(handle);
  CommandDelayWait(ctx, handle);
}

}  // namespace

long long Tmd700ChannelHz(double hz) {
  double whole = std::clamp(std::nearbyint(hz), 0.0, 99999999999.0);
  // NaN passes through the clamp unchanged, and converting it to an integer would be undefined.
  if (std::isnan(whole)) whole = 0;
  // Dividing first lets the half-to-even rule act on steps: 145812500 Hz is 29162.5 steps, which
  // becomes 29162 and so 145810000 Hz.
  return static_cast<long long>(std::nearbyint(whole / kChannelStep) * kChannelStep);
}

void TMD700RadioSetA(const DriverContext& ctx, int handle) {
  send(ctx, "BC 0,1\r", handle);
}
void TMD700RadioSetB(const DriverContext& ctx, int handle) {
  send(ctx, "BC 1,0\r", handle);
}
void TMD700RadioCancelSplit(const DriverContext& ctx, int handle) {
  // Both commands travel in one write, each with its own carriage return.
  send(ctx, "ARO 0\rSFT 0\r", handle);
}
void TMD700RadioCancelTone(const DriverContext& ctx, int handle) {
  send(ctx, "CT 0\rTO 0\r", handle);
}
void TMD700RadioSetATX_BRX(const DriverContext& ctx, int handle) {
  send(ctx, "DTB 2\r", handle);
}
void TMD700RadioSetBTX_ARX(const DriverContext& ctx, int handle) {
  send(ctx, "DTB 3\r", handle);
}
void TMD700RadioSetDual(const DriverContext& ctx, int handle) {
  send(ctx, "DTB 3\r", handle);
}

void TMD700RadioSetFreq(const DriverContext& ctx, double freq, int handle) {
  send(ctx, "FQ " + KenwoodFrequencyField(static_cast<double>(Tmd700ChannelHz(freq))) + ",0\r",
       handle);
}

void TMD700RadioSetMode(const DriverContext& ctx, std::string_view mode, int handle) {
  const std::string m = lower(mode);
  if (m == "fm" || m == "fm-n" || m == "fm-w") return send(ctx, "MD 0\r", handle);
  // An unknown mode leaves the port untouched, without even a flush or a pause.
  if (m == "am") send(ctx, "MD 1\r", handle);
}

void TMD700RadioSetRX(const DriverContext& ctx, double freq, std::string_view mode, int handle) {
  setBuffer(ctx, '0', freq, mode, handle);
}
void TMD700RadioSetTX(const DriverContext& ctx, double freq, std::string_view mode, int handle) {
  setBuffer(ctx, '1', freq, mode, handle);
}

}  // namespace vexo::drivers
