// Kenwood TM-D700 and TH-D7 driver.
//
// Dual-band FM radios with bands A and B that can receive on one band while transmitting on
// the other. The driver selects the control and transmit bands, switches repeater shift and
// tones off, and sets the frequency of the band in use; the radio engine's tables decide which
// band (below 300 MHz band A, above it band B). Commands are ASCII text closed by a carriage
// return; they are not acknowledged: every operation flushes, writes (two commands back to
// back where it has two), flushes again, dropping the radio's answer, and pauses
// CommandDelay. No command log, no operator messages.
//
// Choices made here: frequencies are whole hertz from 0 to 99999999999 (clamped) before the
// 5 kHz channel rounding, so no value can overflow or write a sign into the field.
#pragma once

#include <string>
#include <string_view>

#include "drivers/driver_conventions.h"

namespace vexo::drivers {

// `hz` rounded to whole hertz, then to the nearest multiple of 5000 Hz (a half step goes to
// the even count of steps).
long long Tmd700ChannelHz(double hz);

void TMD700RadioSetA(const DriverContext& ctx, int handle);         // BC 0,1
void TMD700RadioSetB(const DriverContext& ctx, int handle);         // BC 1,0
void TMD700RadioCancelSplit(const DriverContext& ctx, int handle);  // ARO 0, SFT 0
void TMD700RadioCancelTone(const DriverContext& ctx, int handle);   // CT 0, TO 0
void TMD700RadioSetATX_BRX(const DriverContext& ctx, int handle);   // DTB 2
void TMD700RadioSetBTX_ARX(const DriverContext& ctx, int handle);   // DTB 3
void TMD700RadioSetDual(const DriverContext& ctx, int handle);      // DTB 3
// "FQ <eleven digits of the channel frequency>,0": frequency of the current band.
void TMD700RadioSetFreq(const DriverContext& ctx, double freq, int handle);
// "MD 0" for fm, fm-n, fm-w; "MD 1" for am (any case); other modes send nothing.
void TMD700RadioSetMode(const DriverContext& ctx, std::string_view mode, int handle);
// Buffer of the receive (BUF 0) or transmit (BUF 1) band: frequency in whole hertz, no shift,
// no tones, and the AM flag from `mode`.
void TMD700RadioSetRX(const DriverContext& ctx, double freq, std::string_view mode, int handle);
void TMD700RadioSetTX(const DriverContext& ctx, double freq, std::string_view mode, int handle);

}  // namespace vexo::drivers
