// Radios driven through the Hamlib library: any model the library knows, on a serial device
// or (NET model 2) behind a rigctld on another machine.
//
// The library opens the device itself, so a Hamlib radio uses no port object: it is known by
// a handle of its own (kHamlibFirstHandle and up) under which this unit keeps the library's rig
// and the target it was opened for. An operation opens the rig when it is not open (so a radio
// that was off or a rigctld that was down is reached again on the next tick), and closes it
// again after a failure of the line or the connection.
//
// The library waits on the device by itself, so each rig's calls run beside the engine on a
// lane of their own (DriverContext::aside): a device job waits for them without holding the
// engine. One command waits no longer than the channel's reply time-out: the library's own
// time-out is set from it and its retries are switched off.
//
// Results are the library's status: 0, or a negative error (HamlibErrorText names it).
#pragma once

#include <string>
#include <vector>

#include "drivers/driver_conventions.h"

namespace vexo::drivers {

// Handles of library-owned radios: above the station's three port objects, so that no port
// object (and no rotor) ever shares one.
inline constexpr int kHamlibFirstHandle = 4;
inline constexpr int kHamlibLastHandle = 5;
inline bool IsHamlibHandle(int handle) {
  return handle >= kHamlibFirstHandle && handle <= kHamlibLastHandle;
}

// The library's network model: `port` is then "host:port" of a rigctld / rotctld.
inline constexpr int kHamlibNetModel = 2;

// What a Hamlib radio is and where it is.
struct HamlibRigTarget {
  int model = 0;       // the library's model number
  std::string port;    // device path, or "host:port" for the network model
  long baud = 0;       // serial speed; 0 keeps the model's own
  double timeout = 1;  // seconds one command may wait for the radio
  bool operator==(const HamlibRigTarget&) const = default;
};

// The VFO an operation works on.
enum class HamlibVfo {
  Current,  // whatever the radio has selected (the receive VFO while split is on)
  Main,     // main band, or VFO A on a radio without bands
  Sub,      // sub band, or VFO B
  SplitTx,  // the transmit VFO of split operation
};

// Whether the library knows radio model `model`.
bool HamlibRigKnown(int model);

// Records the target of `handle`; a rig open for another target is closed first.
void HamlibRigAttach(int handle, const HamlibRigTarget& target);
// The target recorded for `handle` (model 0 when none).
HamlibRigTarget HamlibRigTargetOf(int handle);
// Opens the rig of `handle` unless it is open; 0, or the library's error (-RIG_EINVAL when
// nothing is attached, or the model number is unknown).
int HamlibRigOpen(const DriverContext& ctx, int handle);
bool HamlibRigIsOpen(int handle);
// Closes the rig of `handle`, keeping its target: the next operation opens it again.
void HamlibRigClose(const DriverContext& ctx, int handle);
// Closes the rig of `handle` and forgets its target (the port or connection is released).
void HamlibRigRelease(const DriverContext& ctx, int handle);

int HamlibRigSetFreq(const DriverContext& ctx, int handle, HamlibVfo vfo, double hz);
// Hz in `hz` on success.
int HamlibRigReadFreq(const DriverContext& ctx, int handle, HamlibVfo vfo, double& hz);
// `mode`: the mode box's text (USB, LSB, CW, CW-N, FM, FM-N, FM-W, AM, or a library mode name).
int HamlibRigSetMode(const DriverContext& ctx, int handle, HamlibVfo vfo, const std::string& mode);
// Split on (receive on Main, transmit on Sub) or off.
int HamlibRigSetSplit(const DriverContext& ctx, int handle, bool on);

// The library's words for a status ("Communication timed out", ...).
std::string HamlibErrorText(int status);

// One model of the library's list.
struct HamlibModel {
  int number;
  std::string maker;
  std::string name;
};
// Every radio model the library knows, by number.
std::vector<HamlibModel> HamlibRigModels();
// The list entry of a model: "3044 Icom IC-910".
std::string HamlibModelEntry(const HamlibModel& m);

}  // namespace vexo::drivers
