// AOR receivers AR-8000 and AR-5000, downlink only.
//
// Commands are ASCII text ended by CR; the receivers' answers are never read. Every operation
// flushes the input, writes its command, flushes again (dropping whatever the receiver said)
// and pauses CommandDelay. The AR-5000 has its own mode and bandwidth commands; frequency,
// switching on and switching off are shared with the AR-8000. No command log, no messages.
//
// Choices made here: a frequency below 0 Hz is sent as ten zeros and one above ten digits as
// ten nines, so the receiver always gets a well-formed ten-digit command.
#pragma once

#include <string>
#include <string_view>

#include "drivers/driver_conventions.h"

namespace vexo::drivers {

// The ten decimal digits of `hz`, rounded to whole hertz (halves to even).
std::string AorFrequencyDigits(double hz);
// Mode digits by lower-case name; an empty text for a mode the receiver lacks.
std::string AR8000ModeDigit(std::string_view mode);
std::string AR5000ModeDigit(std::string_view mode);
// Bandwidth digit 0..6 of an IF filter width in kHz.
char AR5000BandwidthDigit(double filterKHz);

// "MD<digit>" CR; nothing for a mode the table lacks.
void AR8000RadioSetMode(const DriverContext& ctx, std::string_view mode, int handle);
void AR5000RadioSetMode(const DriverContext& ctx, std::string_view mode, int handle);
// "BW<digit>" CR.
void AR5000RadioSetBW(const DriverContext& ctx, double filterKHz, int handle);
// "RF<ten digits>" CR.
void AR8000RadioSetFreq(const DriverContext& ctx, double freq, int handle);
// "ST000050" CR: sets the tuning step; like any command it takes the receiver into remote
// control, which is what activation needs.
void AR8000RadioOn(const DriverContext& ctx, int handle);
// "VA" CR "EX" CR: back to VFO A, then out of remote control.
void AR8000RadioOff(const DriverContext& ctx, int handle);

}  // namespace vexo::drivers
