// Yaesu FT-847 and FT-736 driver: the two satellite transceivers, driven in satellite mode
// with one VFO receiving (the downlink) and the other transmitting (the uplink).
//
// Commands are five-byte blocks (four parameters, then the opcode), never acknowledged: every
// set flushes, writes, flushes and waits CommandDelay. Frequencies go as eight BCD digits of
// the 10 Hz count, most significant pair first. The FT-847 answers a receive or transmit
// frequency query with a five-byte frequency-and-mode frame, read by FT847RadioReadFrame
// into "1020: <Hz> <mode>" (mode word absent for a mode without a name) or "00:". The FT-736
// has its own satellite-on and frequency opcodes and uses the FT-847 operations otherwise;
// it reads nothing back. Which operations a model uses is the radio engine's choice.
//
// Frequencies are whole hertz. Choices made here: a negative frequency is sent as 0 and
// digits above the eighth of the 10 Hz count are dropped (the block has room for eight), and
// a frame whose frequency bytes are not BCD digits reads as "00:".
#pragma once

#include <string>
#include <string_view>

#include "drivers/driver_conventions.h"

namespace vexo::drivers {

// The reply text of a five-byte frequency-and-mode frame ("00:" for any other length).
std::string Ft847FrameText(std::string_view bytes);

void FT847RadioCATOn(const DriverContext& ctx, int handle);       // 00 00 00 00 00
void FT847RadioCATOff(const DriverContext& ctx, int handle);      // 00 00 00 00 80
void FT847RadioSatOn(const DriverContext& ctx, int handle);       // 00 00 00 00 4E
void FT847RadioSatOff(const DriverContext& ctx, int handle);      // 00 00 00 00 8E
void FT847RadioCTCSSRXOff(const DriverContext& ctx, int handle);  // 8A 00 00 00 1A
void FT847RadioCTCSSTXOff(const DriverContext& ctx, int handle);  // 8A 00 00 00 2A
// Mode by name, any case; a name the table lacks ("am") sends nothing and does not wait.
void FT847RadioSetRXMode(const DriverContext& ctx, std::string_view mode, int handle);  // 17
void FT847RadioSetTXMode(const DriverContext& ctx, std::string_view mode, int handle);  // 27
void FT847RadioSetRXFreq(const DriverContext& ctx, long long freq, int handle);         // 11
void FT847RadioSetTXFreq(const DriverContext& ctx, long long freq, int handle);         // 21
// Receive / transmit frequency in Hz; 0 when no valid frame came back.
double FT847RadioReadRXFreq(const DriverContext& ctx, int handle);  // 13
double FT847RadioReadTXFreq(const DriverContext& ctx, int handle);  // 23
// Reads one five-byte frame on `Handle`.
std::string FT847RadioReadFrame(const DriverContext& ctx, int handle);

void FT736RadioSatOn(const DriverContext& ctx, int handle);                      // 0E
void FT736RadioSetRXFreq(const DriverContext& ctx, long long freq, int handle);  // 1E
void FT736RadioSetTXFreq(const DriverContext& ctx, long long freq, int handle);  // 2E

}  // namespace vexo::drivers
