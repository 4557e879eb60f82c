// The rotor angle pipeline: from tracking values to one interface command.
//
// Three callers feed angles in: the tracking poll cycle (TrackingAnglesToRotor: flip
// countdown and decision, flip transform, step rounding, UpdateRotor), the rotor link server
// (StepRoundAngles, then UpdateRotor) and the "Update rotor" button, also used to park the
// antenna at a satellite change (SendShownAnglesToRotor). UpdateRotor applies the south
// stop, the operator's offsets and the range of the rotor, closes the "Auto update" gate and
// dispatches on the interface type to GS-232, EASYCOMM-I, FODTrack, IF-100, TrakBox or the
// CI-V rotor. Settings are read live from the typed rotor settings (RotorState::settings,
// kept by the window's binding); the flip detection lives in Station::rotor.
//
// Choice: a step so small that angle / step leaves -32768..32767 cannot be represented as a
// step count; such an angle is passed on unrounded and an event line says so.
#pragma once

#include <optional>
#include <string>

namespace vexo::rotor {

struct RotorContext;

// Parallel-port base address of a rotor port text ("LPT1 (378)" -> 0x378), or 0.
int ParallelBase(const std::string& rotorPort);

// The flip rule: a pass starting at azimuth a0 (degrees) that moved by d is followed in flip
// mode when it heads towards the mechanical stop (north, or south with southStop).
bool FlipDecision(float a0, float d, bool southStop);

// x rounded to the nearest multiple of step (halves of the quotient to even); x itself for
// step 0; nullopt when the quotient leaves the 16-bit range.
std::optional<double> RoundToStep(double x, double step);
// Applies the configured "Step (deg.):" to both angles; a refused angle stays as it is.
void StepRoundAngles(RotorContext& station, double& az, double& el);

// At every satellite change: arm the flip decision (auto-flip) or clear flip mode.
void ResetFlipDetection(RotorContext& station);
// For every tracking reading written into Azimuth/Elevation.
void TrackingAnglesToRotor(RotorContext& station);
// Prepares az/el (degrees) for the rotor and, when the gate is open, sends one command.
void UpdateRotor(RotorContext& station, double az, double el);
// "Update rotor": sends the displayed angles now, opening the rotor port for the moment.
void SendShownAnglesToRotor(RotorContext& station);
// Sends az/el now, opening the rotor's port for it if none is open (and closing it again).
void SendAnglesNow(RotorContext& station, double az, double el);

}  // namespace vexo::rotor
