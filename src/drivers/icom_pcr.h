// Icom PCR-1000 computer-controlled receiver, downlink only.
//
// Commands are ASCII text ended by CR LF. One command ("K0...") sets frequency, mode and IF
// filter together; others switch the receiver on and off, set the volume and ask for the
// signal strength, which is the only answer read. Sets flush, write, pause CommandDelay and
// flush (dropping the receiver's "G000" acknowledgements); the signal read takes whatever
// came back within CommandDelay. No command log, no messages.
//
// Choices made here: a frequency outside 0..9999999999 Hz is held to those ten-digit limits
// and a volume outside 0..255 to those limits, so no malformed command leaves the port.
#pragma once

#include <string>
#include <string_view>

#include "drivers/driver_conventions.h"

namespace vexo::drivers {

// Mode digits by lower-case name; empty for a mode the receiver lacks (the field is left out).
std::string PcrModeDigits(std::string_view mode);
// Filter digits "00".."04" of a filter width in kHz.
std::string PcrFilterDigits(double filterKHz);
// The whole tuning command, CR LF included.
std::string PcrTuningCommand(double hz, std::string_view mode, double filterKHz);
// The signal value in a reply to "I1?": an optional leading control character, then "I1" and
// two hexadecimal digits. 0 without "I1".
int PcrSignalValue(std::string_view reply);

void ICPCRRadioSet(const DriverContext& ctx, double freq, std::string_view mode, double filterKHz,
                   int handle);
// "H101" (power on), "G300" (no unasked status reports), "J4380" (volume at half).
void ICPCRRadioOn(const DriverContext& ctx, int handle);
void ICPCRRadioOff(const DriverContext& ctx, int handle);  // "H100"
void ICPCRRadioSetVol(const DriverContext& ctx, int volume, int handle);
// Signal strength 0..255; 0 when no valid reply came within CommandDelay.
int ICPCRRadioReadRSSI(const DriverContext& ctx, int handle);

}  // namespace vexo::drivers
