// What the station knows of its devices, for the main window's status line: per radio
// direction and for the rotor, the model, the device it is on and whether it answers.
//
// Read on the engine thread (a view asks the engine and gets the copy back, as for every
// other model value). The watch of the serial devices (WatchDevices, once a second)
// closes the port of a device that vanished and opens it again when it is back; its event
// lines name the device.
#pragma once

#include <string>

namespace vexo::station {

class Station;

enum class DeviceState {
  None,          // no radio selected for the direction / no rotor port open
  Answering,     // working; for a one-way interface (canAnswer false) only "port open"
  NotAnswering,  // the device let its replies pass; probed at a slow rate
  Gone,          // the device vanished (unplugged); reopened when it returns
  Transmitting,  // the radio reported transmitting, so its commands are held
};

struct DeviceStatus {
  std::string model;  // radio model or rotor interface type; "" with DeviceState::None
  // "/dev/ttyUSB0", "sim:IC-910"; "" without a port object (a radio or rotor the Hamlib
  // library opens itself)
  std::string device;
  int comPort = 0;         // COM number of the port map, 0 when not a COM port
  bool canAnswer = false;  // the interface reads replies (a radio's Bidir); one-way: false
  DeviceState state = DeviceState::None;
  // A frequency the radio refused or could not be sent (outside its bands), for the operator:
  // "refused 867.440582 MHz"; "" when none.
  std::string problem;
};

struct DeviceStatuses {
  DeviceStatus downlink;
  DeviceStatus uplink;
  DeviceStatus rotor;
};

// The devices as they are now.
DeviceStatuses ReadDeviceStatuses(Station& st);
// "answering", "not answering", "gone", "transmitting", or "" for None.
const char* StateText(DeviceState state);

// One tick of the device watch (Station::DeviceWatchTimer, every second from start-up); it
// also lets a notify-mode tracking link find a program that was not there (RetryNotifyLink).
void WatchDevices(Station& st);

}  // namespace vexo::station
