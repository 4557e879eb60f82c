// Icom CI-V driver: IC-821, IC-970, IC-910, IC-275, IC-475, IC-746, IC-706, IC-R7000, IC-R8500.
// Operations carry the name of the first model that had them (IC821..., IC706..., ICR8500...)
// and serve every model whose rows use them: IC821RadioSetFreq tunes every CI-V radio.
//
// Every operation sends one CI-V frame, FE FE <address> E0 <command ...> FD, and reads the
// radio's reply with IC821RadioReadFrame, which classifies it as a reply text ("01:" accepted,
// "02:" rejected, "03:" only the bus echo of our own command, "10: <Hz>" frequency,
// "11: <lower> <upper>" band edges, "40: <meter>", "60: <value>", "00:" nothing usable).
// Which operations a model uses, and in which order, is the radio engine's business (its
// activation, parking and update tables); the CI-V rotor interface also sends its positions
// through IC821RadioSetFreq (address DD).
//
// Acknowledged sets flush, write, wait for the transmit buffer and then read until "01:" or
// 5 x ReplyTimeout; with Bidir 0 they pause CommandDelay instead and count as done. The
// frequency set and the reads make six attempts. A failed set shows "Comms. Error during" CR
// and its name. Operations keep no state; the frame is handed to the port in one write.
//
// Choices made here: a reply frame too short for the data its command carries (FE FE E0 20 03
// FD) reads as "00:" rather than as a value made of bytes that never arrived; so does a frame
// whose data bytes are not BCD digits, or a signal meter above 0255 (garbled on the bus), so a
// read-back never takes a frequency the radio cannot have; band edges are returned as 64-bit
// values so a garbled ten-digit edge cannot overflow.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "drivers/driver_conventions.h"

namespace vexo::drivers {

inline constexpr int kCivControllerAddress = 0xE0;

// The command frame for `address` around `body` (command, sub-command, data).
std::string CivFrame(int address, std::string_view body);
// Five BCD bytes of a frequency in Hz, least significant pair first. Negative values become
// 0; the value is rounded to whole hertz (halves to even); digits above the tenth are dropped.
std::string CivFrequencyBytes(double hz);
// The reply text of the bytes a reader collected (the frame closed by the last FD).
std::string CivReplyText(std::string_view bytes);

// Reads one reply on `Handle`: until an FD arrives or ReplyTimeout has elapsed.
std::string IC821RadioReadFrame(const DriverContext& ctx, int handle);

// 1 when accepted (or Bidir 0), 0 after six failed attempts (message, timeout 5).
int IC821RadioSetFreq(const DriverContext& ctx, double freq, int address, int bidir, int handle);

// Mode by name ("USB", "fm-n", ...; any case). A mode the table lacks sends nothing.
void IC821RadioSetMode(const DriverContext& ctx, std::string_view mode, int address, int bidir,
                       int handle);
void ICR7000RadioSetMode(const DriverContext& ctx, std::string_view mode, int address, int bidir,
                         int handle);
void ICR8500RadioSetMode(const DriverContext& ctx, std::string_view mode, int address, int bidir,
                         int handle);

void IC821RadioMS(const DriverContext& ctx, int address, int bidir, int handle);    // 07 B0
void IC821RadioMain(const DriverContext& ctx, int address, int bidir, int handle);  // 07 D0
void IC821RadioSub(const DriverContext& ctx, int address, int bidir, int handle);   // 07 D1
void IC821RadioVFO(const DriverContext& ctx, int address, int bidir, int handle);   // 07
// Status of the last reply read (1 accepted); 0 with Bidir 0.
int IC706RadioSetVFOA(const DriverContext& ctx, int address, int bidir, int handle);  // 07 00
int IC706RadioSetVFOB(const DriverContext& ctx, int address, int bidir, int handle);  // 07 01
void IC821RadioMem(const DriverContext& ctx, int address, int bidir, int handle);     // 08
void IC821RadioCancelSplit(const DriverContext& ctx, int address, int bidir, int handle);
// Complains only when no usable frame came back; a rejection or an echo passes silently.
void IC821RadioSetSplit(const DriverContext& ctx, int address, int bidir, int handle);
void IC821RadioCancelDuplex(const DriverContext& ctx, int address, int bidir, int handle);
void ICR8500RadioOn(const DriverContext& ctx, int address, int bidir, int handle);
void ICR8500RadioOff(const DriverContext& ctx, int address, int bidir, int handle);

// Frequency of the operating VFO in Hz; 0 after six attempts without a valid reply.
double IC821RadioReadFreq(const DriverContext& ctx, int address, int handle);
// Lower and upper band edge in Hz; 0 and 999999999 (and a message) after six failed attempts.
std::array<std::int64_t, 2> IC821RadioReadBandLimits(const DriverContext& ctx, int address,
                                                     int handle);
// Signal meter 0..255; 0 after six attempts without a valid reply.
double IC706RadioReadRSSI(const DriverContext& ctx, int address, int handle);

}  // namespace vexo::drivers
