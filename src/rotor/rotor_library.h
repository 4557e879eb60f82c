// The rotor type "Hamlib": any rotator the Hamlib library knows, after the same angle
// pipeline as every interface. Model number (Rotor_hamlib_model) and port (Rotor_com: COMn
// through the port map, a device path, or host:port of a rotctld for the network model 2)
// come from the rotor settings window. Without the library the type is not offered and these
// do nothing.
#pragma once

#include <string>
#include <vector>

namespace vexo::rotor {

struct RotorContext;

inline constexpr const char* kLibraryRotorType = "Hamlib";

// Whether this build drives rotators through the library.
bool LibraryRotorAvailable();
// Attaches the rotator of the settings window and gives the rotor its handle; RotorHandle stays
// 0 (with an event line saying why) for an unknown model or a port that names no device.
void OpenLibraryRotor(RotorContext& station);
// Turns the rotator; a failure writes an event line and shows "Comms. Error during".
void LibraryRotorSetAzEl(RotorContext& station, double az, double el);
// Closes the rotor port: the library's rotator, or the port object.
void CloseRotorPort(RotorContext& station);
// Entries of the model-number field: "601 Yaesu GS-232A".
std::vector<std::string> LibraryRotorModelChoices();

}  // namespace vexo::rotor
