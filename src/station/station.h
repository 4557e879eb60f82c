// Station: the engine's whole object graph and its composition root.
//
// One Station is the running program: the main window model and its shared values, the
// settings windows (loaded once, hidden when closed, read live), the settings store, the
// logs and message window, the tracking link, the rotor and radio module state, the serial
// port objects and the two radio channels. Only the engine thread touches it.
//
// Subsystems never see the Station. Each works on a context of its own (a core::Ground plus
// references to its own state) that the Station builds here and hands over; where one
// subsystem must reach another (new angles to the rotor, pushed frequencies to the radios,
// a radio port the rotor wants to share) it calls a hook of its context that the Station
// fills in. A Station converts to each of those contexts, so a handler or a test can pass
// the Station where a subsystem function wants its context.
#pragma once

#include <string>

#include "core/event_log.h"
#include "core/frm_main.h"
#include "core/ground.h"
#include "core/main_window_binding.h"
#include "core/message_window.h"
#include "core/settings_store.h"
#include "core/station_state.h"
#include "core/timer.h"
#include "platform/services.h"
#include "ports/frm_ports.h"
#include "ports/serial_ports.h"
#include "radio/radio_context.h"
#include "rotor/rotor_context.h"
#include "server/server_context.h"
#include "tracking/link_settings_binding.h"
#include "tracking/tracking_context.h"
#include "tracking/transponders.h"

namespace vexo::station {

class Station {
 public:
  // logDirectory: where Radio_Log.txt and DDELink_Log.txt are written (the working
  // directory in the program; a temporary one in tests).
  explicit Station(const platform::Services& services, std::string logDirectory = ".");
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;
  ~Station();

  // Device work that waits runs on the rotor's and the radios' timelines. Built first: the
  // engine's clock (os.clock) is theirs, whose waits yield inside a device job.
  core::Timelines timelines;
  platform::Services os;  // references to the platform facilities
  core::SettingsStore store;

  // Windows (models). The settings windows are created with the Station and live as long.
  tracking::FrmDdelink frmDdelink;
  core::LinkSettings linkSettings;  // the link window's and satellite table's, typed
  radio::FrmRadio frmRadio;
  core::StationState state;  // the live state; frmMain shows it
  core::FrmMain frmMain;
  core::FrmMessage frmMessage;
  core::FrmAbout frmAbout1;
  tracking::FrmSats frmSats;
  rotor::FrmRotor frmRotor;
  radio::FrmAutoSel frmAutoSel;
  ports::FrmPorts frmPorts;  // "Serial ports": the port map, edited while running
  server::Servers servers;
  core::MainWindowBinding mainWindowBinding{frmMain, state, linkSettings.decimalSeparator};
  tracking::LinkSettingsBinding linkSettingsBinding{frmDdelink, frmSats, linkSettings};

  core::EventLog log;

  // Module state.
  tracking::TrackingLink link;
  rotor::RotorState rotor;
  // The rotor settings window's controls become rotor.settings here, at every change.
  rotor::RotorSettingsBinding rotorSettingsBinding{frmRotor, rotor.settings, frmDdelink.Decimal};
  ports::Ports ports;
  radio::RadioChannel DownlinkChannel;
  radio::RadioChannel UplinkChannel;
  radio::RadioState radio;
  radio::ModelTable models;  // every radio family's rows (tests may add their own)
  // Transponders the satellite of pushed frequencies is looked up in (the satellite table and
  // Gpredict's files), the satellite so named, and the last ambiguity logged.
  tracking::TransponderCatalog transponders;
  std::string identifiedSatellite;
  std::string reportedAmbiguity;
  int SinglePassState = 0;  // 0 off, 2 requested and no satellite yet, 1 satellite seen
  bool closing = false;     // shut-down has begun: the devices' last work is under way
  // Every second from start-up: vanished serial devices closed and reopened when they are
  // back (WatchDevices, device_status.h, where the devices' states are read too).
  core::Timer DeviceWatchTimer;

  // Number parsing with the live decimal separator (the link settings').
  double ParseNumber(std::string_view text) const { return ground_.ParseNumber(text); }
  std::optional<double> LeadingNumberOf(std::string_view text) const {
    return ground_.LeadingNumberOf(text);
  }

  // Ends the program at once: no further events run.
  void endProgram();
  bool ended() const { return ended_; }

  // The subsystems' contexts.
  operator core::Ground&() { return ground_; }
  operator ports::PortsContext&() { return ports_; }
  operator radio::RadioContext&() { return radio_; }
  operator rotor::RotorContext&() { return rotor_; }
  operator tracking::TrackingContext&() { return tracking_; }
  operator server::ServerContext&() { return server_; }

 private:
  void wire();
  bool ended_ = false;

  // Built last: they refer to the members above.
  core::Ground ground_;
  ports::PortsContext ports_;
  radio::RadioContext radio_;
  rotor::RotorContext rotor_;
  tracking::TrackingContext tracking_;
  server::ServerContext server_;
};

}  // namespace vexo::station
