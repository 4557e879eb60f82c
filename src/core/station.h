// Station: the engine's whole object graph.
//
// One Station is the running program: the main window model and its shared values, the
// settings windows (loaded once, hidden when closed, read live), the settings store, the
// logs and message window, the tracking link, the rotor and radio module state, the serial
// port objects and the two radio channels. Only the engine thread touches it. Subsystems
// are free functions over a Station (tracking::, rotor::, radio::, server::, drivers::),
// and the control handlers are wired to them when the Station is built.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/event_log.h"
#include "core/frm_main.h"
#include "core/message_window.h"
#include "core/settings_store.h"
#include "platform/services.h"
#include "radio/frm_autosel.h"
#include "radio/frm_radio.h"
#include "radio/radio_channels.h"
#include "radio/radio_state.h"
#include "rotor/frm_rotor.h"
#include "rotor/rotor_state.h"
#include "server/dde_servers.h"
#include "tracking/frm_ddelink.h"
#include "tracking/frm_sats.h"
#include "tracking/tracking_link.h"

namespace vexo::core {

class Station {
 public:
  // logDirectory: where Radio_Log.txt and DDELink_Log.txt are written (the working
  // directory in the program; a temporary one in tests).
  explicit Station(const platform::Services& services, std::string logDirectory = ".");
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;
  ~Station();

  platform::Services os;  // references to the platform facilities
  SettingsStore store;

  // Windows (models). The settings windows are created with the Station and live as long.
  tracking::FrmDdelink frmDdelink;
  radio::FrmRadio frmRadio;
  FrmMain frmMain;
  FrmMessage frmMessage;
  FrmAbout frmAbout1;
  tracking::FrmSats frmSats;
  rotor::FrmRotor frmRotor;
  radio::FrmAutoSel frmAutoSel;
  server::Servers servers;

  EventLog log;

  // Module state.
  tracking::TrackingLink link;
  rotor::RotorState rotor;
  radio::Ports ports;
  radio::RadioChannel DownlinkChannel;
  radio::RadioChannel UplinkChannel;
  radio::RadioState radio;
  int SinglePassState = 0;  // 0 off, 2 requested and no satellite yet, 1 satellite seen

  // Number parsing with the live decimal separator of the link window.
  double Cdbl2(std::string_view text) const;
  std::optional<double> Firstnum(std::string_view text) const;

  // Ends the program at once: no further events run.
  void endProgram();
  bool ended() const { return ended_; }

 private:
  void wireCore();
  bool ended_ = false;
};

// The help file to open for `name`: the one in the working directory when it is there,
// otherwise the copy shipped with the program (in installedDirectory; by default the
// program's own docs folder), otherwise `name` as is (the desktop then reports it missing).
std::string HelpFile(const std::string& name);
std::string HelpFile(const std::string& name, const std::string& installedDirectory);

}  // namespace vexo::core
