// The rotor's side of the TrakBox: host and terminal mode, positions, operator errors and the
// shut-down wait, with the rotor's readiness kept around each exchange. The dialogue itself
// (commands, pacing, reply reading) is the TrakBox driver's.
//
// Choices:
// - ErrorHandler does not run a nested event loop: it shows the message window directly and
//   returns. RotorReady stays false until the operator closes the window, so UpdateRotor
//   sends no position meanwhile, and every other handler (timers included) keeps running on
//   the one engine loop without being re-entered.
#pragma once

#include <string>

#include "drivers/trakbox.h"

namespace vexo::rotor {

struct RotorContext;

// The box on `handle` as the rotor drives it: the rotor pace, the live decimal separator, and
// an operator error when a position report lacks its elevation.
drivers::TrakBoxLine TrakBoxOn(RotorContext& station, int handle);

// Host and terminal mode, position (time-out RotorTimeout).
void TBRotorSetHost(RotorContext& station, int handle);
void TBRotorSetTerminal(RotorContext& station, int handle);
void TBRotorSetAzEl(RotorContext& station, double az, double el, int handle);
std::string TBRotorReadFrame(RotorContext& station, int handle);

// Shows "Error: " + text (with "Fatal " in front when fatal) and holds the rotor until the
// operator closes the message window; a fatal error then shuts the program down.
void ErrorHandler(RotorContext& station, const std::string& text, int fatal);

// The message window was closed: a rotor held by an operator error is free again; after a
// fatal error the program shuts down.
void ReleaseOperatorError(RotorContext& station);

// Shut-down: when the rotor type is "TrakBox" and its port is open, reads replies until one
// starts with a non-zero number, the operator answers "OK" to the message shown after the
// 10th read, or 66 have been read; then sends "Q" alone.
void TrakBoxShutdownWait(RotorContext& station);

}  // namespace vexo::rotor
