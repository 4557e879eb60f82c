// Kenwood TS-790 and TS-2000 driver.
//
// Both radios take text commands of two letters, parameters and a closing ';' (no CR or LF).
// The TS-2000 uses the TS-790 operations for mode and frequency and has its own satellite
// mode, band and meter operations; which model calls what, and in which order, is the radio
// engine's business (its activation, update and read-back tables).
//
// Set operations are not checked: flush, write, flush, then with a bidirectional interface
// wait until the radio sends a ';' (or ReplyTimeout passes without a byte) and flush again,
// otherwise pause CommandDelay. Reads flush, ask, and classify one reply with
// TS790RadioReadFrame: "10: <Hz>" VFO A, "11: <Hz>" VFO B, "40:"/"41:"/"42: <meter>" the
// TS-790, TS-2000 main and TS-2000 sub S-meters, "01:" a bare "FA;"/"FB;", "02:" an error
// ("?" or "O;"), "03:" "E;", "00:" nothing usable. No command log, no operator messages.
//
// Choices made here: the eleven-digit frequency field rounds half hertz to even and holds
// 0..99999999999 Hz (a negative or larger value is clamped rather than written with a sign or
// a twelfth digit); a reply longer than 256 characters without ';' is dropped as "00:"; so is
// a frequency or meter reply whose field is not all digits (a garbled "FA-0000000005;" is no
// frequency), and meter values are clamped to the 16-bit range by the readers.
#pragma once

#include <string>
#include <string_view>

#include "drivers/driver_conventions.h"

namespace vexo::drivers {

// Reply codes of the Kenwood reader beyond the shared ones.
inline constexpr int kKenwoodVfoB = 11;       // "11: <Hz>"
inline constexpr int kKenwoodMainMeter = 41;  // "41: <value>" TS-2000 main receiver
inline constexpr int kKenwoodSubMeter = 42;   // "42: <value>" TS-2000 sub receiver

// Longest reply text the reader collects, characters.
inline constexpr std::size_t kKenwoodReplyBuffer = 256;

// The eleven decimal digits of a frequency in Hz (145800000 -> "00145800000").
std::string KenwoodFrequencyField(double hz);
// The reply text of what the reader collected (see the header note).
std::string Ts790ReplyText(std::string_view received);

// Reads one reply on `handle`: until a ';' has arrived or ReplyTimeout has elapsed.
std::string TS790RadioReadFrame(const DriverContext& ctx, int handle);
// Waits for the ';' that ends the radio's answer to a set command: stops at the first ';' or
// once ReplyTimeout passes without a new byte. Returns what arrived (first 40 characters).
std::string TS790RadioWaitAck(const DriverContext& ctx, int handle);

// Mode by name, any case: lsb/am 1, usb 2, cw 3, fm/fm-n/fm-w 4, cw-n 7; others send nothing.
void TS790RadioSetMode(const DriverContext& ctx, std::string_view mode, int handle, int bidir);
void TS790RadioSetMain(const DriverContext& ctx, int handle, int bidir);  // DC0;
void TS790RadioSetSub(const DriverContext& ctx, int handle, int bidir);   // DC1;
void TS790RadioSetVFOA(const DriverContext& ctx, double freq, int handle, int bidir);
void TS790RadioSetVFOB(const DriverContext& ctx, double freq, int handle, int bidir);
void TS790RadioCancelSplit(const DriverContext& ctx, int handle, int bidir);  // SP0;
void TS790RadioCancelScan(const DriverContext& ctx, int handle, int bidir);   // SC0;
void TS790RadioSelectVFOA(const DriverContext& ctx, int handle, int bidir);   // FN0;
void TS790RadioSelectVFOB(const DriverContext& ctx, int handle, int bidir);   // FN1;
void TS790RadioSelectMEM(const DriverContext& ctx, int handle, int bidir);    // FN2;
// Writes ";;;;" (ends whatever half command the radio holds) and pauses CommandDelay.
void TS790RadioSendSync(const DriverContext& ctx, int handle);

// Named for the split it ends on the TS-2000: the transmitter goes back to VFO B (FT1;).
void TS2000RadioCancelSplit(const DriverContext& ctx, int handle, int bidir);
void TS2000RadioSetMain(const DriverContext& ctx, int handle, int bidir);  // SA1010000;
void TS2000RadioSetSub(const DriverContext& ctx, int handle, int bidir);   // SA1011000;
void TS2000RadioSatOn(const DriverContext& ctx, int handle, int bidir);    // SA1010000;
void TS2000RadioSatOff(const DriverContext& ctx, int handle, int bidir);   // SA0000000;

// VFO frequencies in Hz; 0 without a valid reply.
double TS790RadioReadVFOA(const DriverContext& ctx, int handle);
double TS790RadioReadVFOB(const DriverContext& ctx, int handle);
// S-meters scaled for the signal bar: TS-790 and TS-2000 sub x 17, TS-2000 main x 8.5
// (rounded, halves to even); 0 without a valid reply.
int TS790RadioReadSubRSSI(const DriverContext& ctx, int handle);
int TS2000RadioReadSubRSSI(const DriverContext& ctx, int handle);
int TS2000RadioReadMainRSSI(const DriverContext& ctx, int handle);

}  // namespace vexo::drivers
