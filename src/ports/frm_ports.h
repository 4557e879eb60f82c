// frmPorts: the "Serial ports" window model, which gives COM numbers their devices while the
// program runs.
//
// The port map (section "Ports" of the settings: "COM3=/dev/ttyUSB0", "COM5=sim:IC-910") says
// which device each COM number of the radio and rotor windows is. Here the operator picks a
// COM number, sees what it names now, and picks a device from those present (the serial
// devices of this computer and the simulated models, listed by the platform; "Refresh"
// lists them again) or types a path. "None" leaves the number without a device; the default
// /dev/ttyS<n-1> needs no entry. Edits stay in the window until "Save", which writes the
// section in one write and then tells the station which COM numbers now name another device,
// so the ports in use on them are opened again at once. Shown from the main window's
// Settings menu; every showing reloads the stored map.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/window_model.h"
#include "ports/serial_ports.h"

namespace vexo::ports {

class FrmPorts : public core::Window {
 public:
  FrmPorts();
  core::Control& PortsCom;  // "COM1".."COM20", labelled with their devices
  core::Control& LabelPortsCom;
  core::Control& PortsDevice;  // the device of the chosen COM number; list of those present
  core::Control& LabelPortsDevice;
  core::Control& PortsMap;  // the map as it will be saved, one "COMn = device" line each
  core::Control& PortsRefresh;
  core::Control& PortsSave;
  core::Control& PortsClose;

  // The map being edited: COM number -> entry text; an absent number keeps its default.
  std::map<int, std::string> pending;
};

inline constexpr int kMappedComPorts = 20;

// Loads the stored map, lists the devices present, selects COM1; shows the window.
void ShowFrmPorts(PortsContext& station, FrmPorts& w);
// Writes the edited map; returns the COM numbers whose device changed.
std::vector<int> FrmPorts_Save(PortsContext& station, FrmPorts& w);
// Installs the handlers. `mapChanged` gets the COM numbers that name another device after a
// Save (the station reopens the ports in use on them and relabels its port lists).
void WireFrmPorts(PortsContext& station, FrmPorts& w,
                  std::function<void(const std::vector<int>&)> mapChanged);

}  // namespace vexo::ports
