/*
 * Builds the station from the platform services and connects its subsystems. Each subsystem gets a
 * context of references to shared parts, and wire() fills the hooks through which they reach one
 * another without calling directly. Device work asked for by the servers is mostly handed to a
 * timeline, so it waits its turn behind an exchange under way. Closing the window leads to
 * ShutDown, which queues the last device work and finally calls endProgram.
 */
#include "station/station.h"

#include "radio/activation.h"
#include "radio/control_loop.h"
#include "radio/frequency_update.h"
#include "radio/models/family.h"
#include "radio/radio_wiring.h"
#include "rotor/frm_rotor.h"
#include "rotor/rotor_positioning.h"
#include "rotor/trakbox.h"
#include "server/dde_servers.h"
#include "server/hamlib_listener.h"
#include "station/device_status.h"
#include "station/lifecycle.h"
#include "station/satellite_change.h"
#include "station/settings_applied.h"
#include "tracking/tracking_link.h"

namespace vexo::station {

namespace {
// Passes on every listed service except the clock, which is replaced by the given one. The values
// are positional, so their order must follow the members of Services.
platform::Services withClock(const platform::Services& s, platform::Clock& clock) {
  return platform::Services{clock, s.loop,    s.settings, s.serial, s.parallel,
                            s.dde, s.desktop, s.tcp,      s.files,  s.fibers};
}
}  // namespace

// Members are initialized in the order the class declares them, not the order written here. The
// timelines must come before os, which takes their clock, and ground_ and ports_ before the
// contexts built on them. The lambdas only capture this and read the check boxes and settings when
// called, so a changed log box takes effect at once.
Station::Station(const platform::Services& services, std::string logDirectory)
    : timelines(services.loop, services.clock, services.fibers, services.blocking),
      os(withClock(services, timelines.clock())),
      store(services.settings),
      frmMain(services.loop, services.clock),
      frmMessage(services.loop, services.clock, services.desktop),
      log(services.clock,
          core::EventLog::Gates{[this] { return frmRadio.CheckLog.checked(); },
                                [this] { return frmRadio.CheckLogCom.checked(); },
                                [this] { return linkSettings.logEvents; }},
          std::move(logDirectory)),
      models(radio::BuiltInModels()),
      DeviceWatchTimer("DeviceWatchTimer", services.loop, services.clock, 1000),
      ground_{os,
              store,
              log,
              frmMain,
              state,
              timelines,
              frmMessage,
              SinglePassState,
              linkSettings.decimalSeparator,
              ended_,
              [this] { ShutDown(*this); }},
      ports_{ground_, ports},
      radio_{ports_, frmRadio, frmAutoSel, DownlinkChannel, UplinkChannel, radio, models, {}},
      rotor_{ports_, frmRotor, rotor, {}, {}},
      tracking_{ground_, frmDdelink, frmSats, linkSettings, link, {}, {}},
      server_{
          ground_,
          servers,
          linkSettings,
          {frmDdelink.HamlibRigState, frmDdelink.HamlibRotState, frmDdelink.HamlibUplinkRigState},
          {},
          {},
          {},
          {},
          {},
          {},
          {}} {
  ports.timelines = &timelines;
  // A link poll waiting for the tracking program's answer yields like a device job's wait.
  os.dde.setWaiter([this](int fd, double seconds) {
    // The waiter is given a duration but waitReadable takes a point in time: 2 seconds asked at
    // clock 100 waits until 102.
    return timelines.waitReadable(fd, os.clock.now() + seconds);
  });
  // Last, because the hooks reach into members that must all exist by then.
  wire();
}

Station::~Station() {
  timelines.endAll();    // jobs still waiting unwind while the parts they use exist
  os.dde.setWaiter({});  // the transport outlives the station
}

// The flag is set first, so a further ShutDown returns at once, and the timers are stopped before
// the loop is told to quit, so none starts new work on closed ports.
void Station::endProgram() {
  ended_ = true;
  frmMain.DDEPollTimer.setEnabled(false);
  frmMain.RadioControlLoopTimer.setEnabled(false);
  frmMain.RadioTimer.setEnabled(false);
  frmMain.SliderTimer.setEnabled(false);
  frmMessage.MessageTimer.setEnabled(false);
  DeviceWatchTimer.setEnabled(false);
  os.loop.quit();
}

void Station::wire() {
  // The hooks through which one subsystem reaches another.
  rotor_.radioHandleOnPort = [this](int comPort) {
    // Lets the rotor share a port a radio already holds. The downlink is asked first, and 0 means
    // no radio has this COM port open.
    for (const radio::RadioChannel* ch : {&DownlinkChannel, &UplinkChannel})
      if (ch->Handle != 0 && ch->ComPort == comPort) return ch->Handle;
    return 0;
  };
  rotor_.radioUsesHandle = [this](int handle) {
    return DownlinkChannel.Handle == handle || UplinkChannel.Handle == handle;
  };
  radio_.trakBoxCommsError = [this] { rotor::ErrorHandler(rotor_, "TrakBox comms.", 0); };
  tracking_.anglesToRotor = [this] {
    // Angles from the tracking link are dropped while the rotor type is Unset.
    if (rotor.settings.type != rotor::RotorInterface::Unset) rotor::TrackingAnglesToRotor(rotor_);
  };
  server_.rotorTo = [this](double az, double el) {
    rotor::StepRoundAngles(rotor_, az, el);
    rotor::UpdateRotor(rotor_, az, el);
  };
  // What the endpoints ask of the radios runs on the radios' line, after the exchange under
  // way: never inside one.
  server_.retuneRadios = [this] {
    timelines.run(core::Line::Radios, [this] {
      radio::UpdateDownlink(radio_);
      radio::UpdateUplink(radio_);
    });
  };
  // A pushed Hamlib NET frequency runs the control loop's tick at once (or right after the one
  // under way, for everything pushed meanwhile): the master is read back first, so a dial turn
  // not yet seen is taken as a turn, not overwritten.
  server_.followPushedFrequencies = [this] {
    // The name "tick" matters: ShutDown drops waiting jobs on this line by that name.
    timelines.run(
        core::Line::Radios, [this] { radio::RunControlLoopTick(radio_); }, "tick");
  };
  server_.parkRotor = [this] { ParkRotor(*this); };
  // Runs the whole satellite change, so the rotor port is released and opened again too, not just
  // the radios.
  server_.reselectRadios = [this] { ArrangeForSatellite(*this); };
  server_.identifySatellite = [this] { return IdentifyPushedSatellite(*this); };
  // Selected here means an open handle; a radio chosen in the state whose port did not open counts
  // as not selected.
  server_.radioSelected = [this](bool downlink) {
    return (downlink ? DownlinkChannel : UplinkChannel).Handle != 0;
  };
  server_.activateRadio = [this](bool downlink) {
    // The direction is captured by value because the job may run after this call has returned.
    timelines.run(core::Line::Radios, [this, downlink] {
      downlink ? radio::ActivateDownlinkRadio(radio_) : radio::ActivateUplinkRadio(radio_);
    });
  };
  server_.rotorMaxAzimuth = [this] { return rotor.settings.maxAzimuthDegrees(); };
  server_.radioTunes = [this](bool downlink, double trackingHz) {
    const radio::RadioChannel& ch = downlink ? DownlinkChannel : UplinkChannel;
    // Without an open radio there is nothing to refuse the frequency, so it counts as tunable.
    if (ch.Handle == 0) return true;
    const double offset = downlink ? radio.DownlinkOffset : radio.UplinkOffset;
    // The radio is asked about the frequency it would really be set to, in Hz; LO is in MHz.
    // Tracking 2400100000 with offset 500 and LO 1968 gives 432100500.
    return models.tunes(ch.Model, trackingHz + offset - ch.LO * 1e6);
  };
  server_.transmitting = [this] { return radio.DownlinkTransmitting || radio.UplinkTransmitting; };
  tracking_.linkSettingsChanged = [this] { server::ApplyHamlib(server_); };

  // The main window's menus and the satellite change.
  frmMain.MenuClose.onClick = [this] { ShutDown(*this); };
  // The menu and the window's close button may both fire; ShutDown ignores the second call through
  // its closing flag.
  frmMain.onClose = [this] { ShutDown(*this); };
  frmMain.MenuSettingsRotor.onClick = [this] {
    RelabelPortLists(*this);
    frmRotor.show();
  };
  frmMain.MenuSettingsRadio.onClick = [this] {
    RelabelPortLists(*this);
    frmRadio.show();
  };
  frmMain.MenuSettingsPorts.onClick = [this] { ports::ShowFrmPorts(ports_, frmPorts); };
  ports::WireFrmPorts(ports_, frmPorts, [this](const std::vector<int>& changed) {
    ReopenPortsAfterMapChange(*this, changed);
  });
  radio_.profileSaved = [this](int radioNumber) { ReselectAfterProfileSaved(*this, radioNumber); };
  frmMain.MenuSettingsDdeLink.onClick = [this] { frmDdelink.show(); };
  // A help file that cannot be found says so rather than showing nothing.
  auto help = [this](const char* name) {
    if (os.desktop.openHelpFile(name) != 0)
      frmMessage.ShowMessage(std::string("Help file ") + name +
                                 " not found\r(vexodde --help shows where it is looked for)",
                             10);
  };
  // The handlers copy the help lambda, since the local one is gone when wire() returns.
  frmMain.MenuHelpFile.onClick = [help] { help("readme.txt"); };
  frmMain.MenuHelpFileSpanish.onClick = [help] { help("leeme.txt"); };
  frmMain.MenuHelpAbout.onClick = [this] { frmAbout1.show(); };
  // Runs for a name set by IdentifyPushedSatellite as well as for one from the tracking link.
  state.satelliteChanged = [this] { ArrangeForSatellite(*this); };
  DeviceWatchTimer.onTick = [this] { WatchDevices(*this); };
  // The subsystems wire themselves last, when the hooks above are already filled.
  tracking::Wire(tracking_);
  radio::Wire(radio_);
  rotor::Wire(rotor_);
  server::Wire(server_);
}

}  // namespace vexo::station
