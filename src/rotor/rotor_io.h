// Port access of the rotor interfaces, and the opening of the rotor port.
//
// The serial interfaces write and read through the station's port objects (handle 1..3;
// any other handle writes nothing and reads nothing). Waits sleep on the port or on the
// clock, never spin: a pace or time-out costs no CPU.
#pragma once

#include <string>
#include <string_view>

#include "core/timelines.h"

namespace vexo::rotor {

struct RotorContext;

std::string PortRead(RotorContext& station, int handle);
void PortWrite(RotorContext& station, std::string_view bytes, int handle);
// Sleeps until a received byte waits on `handle` or the clock reaches `deadline` (monotonic
// seconds); without an open port it sleeps to the deadline. Returns whether a byte waits.
bool PortWaitReadable(RotorContext& station, int handle, double deadline);
// Returns once `seconds` have passed; 0 or less returns at once.
void PauseFor(RotorContext& station, double seconds);

// Sets RotorHandle, RotorComPort, RotorPace and RotorTimeout from the rotor settings window:
// the port of a radio already open on the same COM port is shared, else the first port
// object that can open it. Called only while RotorHandle is 0. RotorHandle stays 0 when no
// port could be opened. A TrakBox is switched to host mode once its port is open.
void OpenRotorPort(RotorContext& station);

// The timeline the rotor's work runs on: its own, or the radios' when a radio channel uses the
// rotor's port object (a CI-V rotor on a radio's bus), so their frames keep their order.
core::Line RotorLine(RotorContext& station);

}  // namespace vexo::rotor
