// Yaesu FT-100, FT-817 and FT-897 driver.
//
// The three share the five-byte command block (four parameters, then the opcode); nothing is
// acknowledged, so every set flushes, writes, flushes and waits CommandDelay. The FT-100
// sends frequencies as the 10 Hz count rounded halves-to-even, least significant BCD pair
// first, and answers a status query with a 16-byte frame whose frequency is a binary count of
// 1.25 Hz steps. The FT-817 truncates to 10 Hz, most significant pair first, and answers with
// a five-byte frequency-and-mode frame and a one-byte transmit status. The FT-897 uses the
// FT-817 operations apart from its mode setting.
//
// Frame readers give "1020: <Hz> <mode>", "30: ON" / "30: OFF", "02:" (no transmit status) or
// "00:". While "Log Commands" is checked every FT-100 and FT-817 operation writes a command
// log line: the description, then the block's bytes (commands) or every byte read (replies).
//
// Frequencies are whole hertz. Choices made here: a negative frequency is sent as 0, digits
// above the eighth are dropped, and a frame whose BCD frequency bytes hold a nibble above 9
// reads as "00:".
#pragma once

#include <string>
#include <string_view>

#include "drivers/driver_conventions.h"

namespace vexo::drivers {

// Reply texts of the frames the radios send ("00:" for a wrong length).
std::string Ft100StatusText(std::string_view bytes);
std::string Ft817StatusText(std::string_view bytes);
std::string Ft817TxStatusText(std::string_view bytes);

void FT100RadioSetVFOA(const DriverContext& ctx, int handle);      // 00 00 00 00 05
void FT100RadioSetVFOB(const DriverContext& ctx, int handle);      // 00 00 00 01 05
void FT100RadioSetCTCSSOff(const DriverContext& ctx, int handle);  // 00 00 00 00 92
void FT100RadioSetSplitOff(const DriverContext& ctx, int handle);  // 00 00 00 00 01
void FT100RadioSetSplitOn(const DriverContext& ctx, int handle);   // 00 00 00 01 01
void FT100RadioSetRptOff(const DriverContext& ctx, int handle);    // 00 00 00 00 84
// Mode by name, any case; a name the table lacks ("am") sends and logs nothing.
void FT100RadioSetMode(const DriverContext& ctx, std::string_view mode, int handle);  // 0C
void FT100RadioSetFreq(const DriverContext& ctx, long long freq, int handle);         // 0A
// Frequency in Hz from the status frame; 0 when the reply is not a frequency.
double FT100RadioReadFreq(const DriverContext& ctx, int handle);  // 10
std::string FT100RadioReadStatusFrame(const DriverContext& ctx, int handle);

void FT817RadioSetCTCSSOff(const DriverContext& ctx, int handle);  // 8A 00 00 00 0A
void FT817RadioToggleVFO(const DriverContext& ctx, int handle);    // 00 00 00 00 81
// FF FF FF FF FF, then at once 00 00 00 00 0F (power on).
void FT817RadioWakeUp(const DriverContext& ctx, int handle);
void FT817RadioSetSplitOff(const DriverContext& ctx, int handle);  // 00 00 00 00 82
void FT817RadioSetSplitOn(const DriverContext& ctx, int handle);   // 00 00 00 00 02
void FT817RadioSetRptOff(const DriverContext& ctx, int handle);    // 89 00 00 00 09
void FT817RadioSetMode(const DriverContext& ctx, std::string_view mode, int handle);  // 07
void FT817RadioSetFreq(const DriverContext& ctx, long long freq, int handle);         // 01
// Frequency in Hz from the status frame; 0 when the reply is not a frequency.
double FT817RadioReadFreq(const DriverContext& ctx, int handle);  // 03
// "ON" while transmitting, "OFF" (also when the radio has no status), "" without a reply.
std::string FT817RadioReadPTT(const DriverContext& ctx, int handle);  // F7
std::string FT817RadioReadStatusFrame(const DriverContext& ctx, int handle);
std::string FT817RadioReadTXStatusFrame(const DriverContext& ctx, int handle);

// As FT817RadioSetMode with the FT-897's codes ("fm-n" is 88); writes no log line.
void FT897RadioSetMode(const DriverContext& ctx, std::string_view mode, int handle);

}  // namespace vexo::drivers
