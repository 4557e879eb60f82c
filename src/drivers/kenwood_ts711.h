// Kenwood TS-711 and TS-811 driver.
//
// Single-band radios with a text command set of two letters, parameters and ';'. The station
// may run its downlink and uplink TS-711/TS-811 on one COM port: then the driver sends "SP1;"
// (otherwise "SP0;") and sets the uplink's mode between "FN1;" and "FN0;". Whether the two
// radios share a port is the caller's same-port test (it re-reads both radios' "Radio_port"
// settings and stores their COM numbers in the channels); it is passed in as `sharedPort`, so
// the driver needs nothing of the station.
//
// These operations only write: no flush, no command delay. Only the start operation with a
// bidirectional interface reads replies, through TS711RadioReadReply, which waits a whole
// ReplyTimeout and returns the last ';'-closed reply.
//
// Choices made here: the start operation leaves the main window's signal bar to its caller
// (which disables it and sets 127 before calling); a read-back reply with fewer than eleven
// characters before its ';' reads as 0 rather than as part of the command letters.
#pragma once

#include <string>
#include <string_view>

#include "drivers/driver_conventions.h"

namespace vexo::drivers {

// The COM number of a "Radio_port" text such as "COM3": the number after its first three
// characters (0 when there is none, or when it does not fit an int).
int Ts711PortNumber(std::string_view portText);

// Prepares the radio. `birdir` (so named by the radio settings it comes from) non-zero: asks
// "FA;" and reads replies until one longer than five characters or eleven reads; otherwise
// writes "FN0;FN1;FN0;". Then "SP1;" when `sharedPort`, else "SP0;".
void TS711RadioSetStart(const DriverContext& ctx, int handle, int birdir, bool sharedPort);

// Mode of the downlink (`direction` "Down") or uplink radio: lsb 1, usb 2, cw 3, fm/fm-n 4,
// any case. An empty mode sends nothing; another unknown mode sends the VFO and SP commands
// but no mode. `bidir` is not used.
void TS711RadioSetMode(const DriverContext& ctx, std::string_view mode, int handle,
                       std::string_view direction, int bidir, bool sharedPort);

void TS711RadioSetVFOA(const DriverContext& ctx, double freq, int handle);  // FA<11 digits>;
void TS711RadioSetVFOB(const DriverContext& ctx, double freq, int handle);  // FB<11 digits>;

// After a whole ReplyTimeout, the last reply received: the characters after the previous ';'
// up to and including the final one. Empty when nothing came or the last character is no ';'.
std::string TS711RadioReadReply(const DriverContext& ctx, int handle);

// VFO frequencies in MHz from "FA;" / "FB;": the eleven characters before the reply's ';'
// read as hertz. 0 without a reply, or when those characters are not all digits.
double TS711RadioReadVFOA(const DriverContext& ctx, int handle);
double TS711RadioReadVFOB(const DriverContext& ctx, int handle);

}  // namespace vexo::drivers
