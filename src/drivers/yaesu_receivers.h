// Yaesu VR-5000 and FRG-9600 driver: two receivers used only for the downlink.
//
// The VR-5000 takes five-byte blocks (four parameters, then the opcode) with the frequency as
// a 32-bit binary count of 10 Hz, most significant byte first; every set flushes, writes and
// waits CommandDelay (no flush after writing). Its signal meter comes back as one byte,
// read by VR5000RadioReadFrame into "40: <0..255>" or "00:". Any mode name it does not know
// is sent as LSB (code 00).
//
// The FRG-9600 takes the opcode first, then four bytes; each operation is one write with no
// flush, no delay and no reply. Its frequency is the nine-digit hertz value with the last
// digit dropped, as four BCD bytes, most significant pair first.
//
// Choices made here: negative frequencies are sent as 0; a VR-5000 count beyond 32 bits and
// FRG-9600 digits beyond the ninth are dropped.
#pragma once

#include <string>
#include <string_view>

#include "drivers/driver_conventions.h"

namespace vexo::drivers {

// The reply text of a meter frame ("00:" unless exactly one byte).
std::string Vr5000MeterText(std::string_view bytes);

void VR5000RadioCATOn(const DriverContext& ctx, int handle);                     // 00 00 00 00 00
void VR5000RadioCATOff(const DriverContext& ctx, int handle);                    // 00 00 00 00 80
void VR5000RadioSetMainFreq(const DriverContext& ctx, double freq, int handle);  // 01
void VR5000RadioSetSubFreq(const DriverContext& ctx, double freq, int handle);   // 31
void VR5000RadioSetMainMode(const DriverContext& ctx, std::string_view mode, int handle);  // 07
void VR5000RadioSetSubMode(const DriverContext& ctx, std::string_view mode, int handle);   // 37
// Signal meter 0..255; 0 when no valid meter frame came back.
int VR5000RadioReadRSSI(const DriverContext& ctx, int handle);  // E7
std::string VR5000RadioReadFrame(const DriverContext& ctx, int handle);

void FRG9600RadioSetFreq(const DriverContext& ctx, long long freq, int handle);  // 0A first
// Mode by name, any case; empty or unknown names send nothing.
void FRG9600RadioSetMode(const DriverContext& ctx, std::string_view mode, int handle);
// The radio needs no switching on: sends nothing.
void FRG9600RadioOn();

}  // namespace vexo::drivers
