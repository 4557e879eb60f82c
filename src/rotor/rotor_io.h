// Port access shared by the rotor interfaces and the TrakBox dialogue.
//
// The serial interfaces write and read through the station's port objects (handle 1..3;
// any other handle writes nothing and reads nothing). Waits sleep on the port or on the
// clock, never spin: a pace or time-out costs no CPU.
#pragma once

#include <string>
#include <string_view>

namespace vexo::core {
class Station;
}

namespace vexo::rotor {

std::string PortRead(core::Station& station, int handle);
void PortWrite(core::Station& station, std::string_view bytes, int handle);
// Sleeps until a received byte waits on `handle` or the clock reaches `deadline` (monotonic
// seconds); without an open port it sleeps to the deadline. Returns whether a byte waits.
bool PortWaitReadable(core::Station& station, int handle, double deadline);
// Returns once `seconds` have passed; 0 or less returns at once.
void PauseFor(core::Station& station, double seconds);

}  // namespace vexo::rotor
