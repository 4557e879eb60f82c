// StationStatus: what the main window's status line and sky view show of the running station.
//
// ReadStationStatus() takes a snapshot on the engine thread: the tracking link (to what, and
// whether a conversation is up), each selected radio (direction, number, model, device and its
// state) and the rotor (interface, device, last commanded position). RadioDeviceState() is
// the one place that decides a radio's state from what the engine knows; StatusLines() turns
// a snapshot into the lines shown. The view polls the snapshot and never reads engine state
// itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vexo::station {
class Station;
struct DeviceStatus;
}  // namespace vexo::station
namespace vexo::radio {
struct RadioChannel;
}

namespace vexo::ui {

enum class DeviceState {
  Closed,        // selected, but its port is not open
  Open,          // port open; nothing is known about replies yet
  OneWay,        // a one-way interface: commands go out, nothing can tell whether they arrive
  Answering,     // replies arrive
  NotAnswering,  // replies stopped; probed at a slow rate
  Gone,          // the device vanished (unplugged); reopened when it returns
  Transmitting,  // the radio reports its transmitter on
};

struct RadioStatus {
  std::string direction;  // "Downlink" or "Uplink"
  std::string number;     // radio number as selected in the main window
  std::string model;
  std::string device;  // "COM3 (/dev/ttyUSB0)", "COM5 (simulated IC-910)", "COM3" while closed
  DeviceState state = DeviceState::Closed;
  std::string problem;  // a refused frequency, as the engine words it; "" when none
};

struct RotorStatus {
  std::string type;    // interface type, "None" when there is no rotor
  std::string device;  // "COM2 (sim:GS-232)", "LPT1 (378)"
  bool open = false;
  DeviceState state = DeviceState::Closed;
  std::optional<double> az, el;        // last position sent, as sent
  std::optional<double> skyAz, skyEl;  // the same position as a direction in the sky
};

struct LinkStatus {
  std::string format;  // tracking program format; empty when none is configured
  std::string target;  // "service|topic" (or the Hamlib NET ports)
  bool connected = false;
};

struct StationStatus {
  LinkStatus link;
  std::vector<RadioStatus> radios;
  RotorStatus rotor;
  std::string satellite;
  std::optional<double> az, el;  // tracking angles shown in the main window
};

// Engine thread only.
StationStatus ReadStationStatus(station::Station& s);
// What the status line says of a device, from the station's own view of it and whether its
// port object is open (a one-way interface can only be "one-way, not checked").
DeviceState ViewDeviceState(const station::DeviceStatus& device, bool portOpen);

const char* DeviceStateText(DeviceState state);
// The status line: one line for the link, one per selected radio, one for the rotor.
std::vector<std::string> StatusLines(const StationStatus& status);

// The question to ask before quitting: "" when no radio port and no rotor is active, else
// which ones are and what quitting does to them. Engine thread.
std::string QuitQuestion(station::Station& s);

// A sky direction from rotor angles: a flipped elevation (over 90°) turns the azimuth round;
// the azimuth is brought into 0..360.
void ToSkyDirection(double& az, double& el);

}  // namespace vexo::ui
