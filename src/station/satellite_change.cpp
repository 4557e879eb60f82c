/*
 * Rearranges rotor and radios around a new satellite name, and finds that name when a client
 * pushes only frequencies. ArrangeForSatellite changes the station state directly but queues the
 * closing and opening of the rotor port on the rotor's timeline, the release ahead of the opening.
 * IdentifyPushedSatellite ends in setSatellite, whose change hook leads back into
 * ArrangeForSatellite, so what that needs must be set before the name. SinglePassState links one
 * call to the next: 2 waits for a first satellite, 1 means one has been seen.
 */
#include "station/satellite_change.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ports/serial_ports.h"
#include "radio/radio_selection.h"
#include "rotor/rotor_io.h"
#include "rotor/rotor_library.h"
#include "rotor/rotor_positioning.h"
#include "rotor/trakbox.h"
#include "station/lifecycle.h"
#include "station/station.h"
#include "tracking/frm_sats.h"
#include "tracking/transponders.h"

namespace vexo::station {

namespace {

// An empty name does not count as "no satellite" here; only these two texts do, in exactly this
// case, anywhere in the name.
bool noSatellite(const std::string& satellite) {
  auto has = [&](const char* part) { return satellite.find(part) != std::string::npos; };
  return has("No DDE Link") || has("NO SATELLITE");
}

}  // namespace

void ParkRotor(Station& st) {
  const rotor::RotorSettings& s = st.rotor.settings;
  if (!s.azPark && !s.elPark) return;
  // A park angle left blank is none (the rotor goes to 0° there).
  st.state.setAzimuth(s.azPark, s.azParkWritten);
  st.state.setElevation(s.elPark, s.elParkWritten);
  // Sends what the state shows, so both angles must be set before this call.
  rotor::SendShownAnglesToRotor(st);
}

void ReleaseRotorPort(Station& st) {
  st.timelines.run(rotor::RotorLine(st), [&st] {
    // A reference, so the job compares the handle as it is when the job runs, not when it was
    // queued.
    int& rotorHandle = st.ports.RotorHandle;
    if (rotorHandle != st.DownlinkChannel.Handle && rotorHandle != st.UplinkChannel.Handle) {
      // The terminal command goes out through the open port, so it must come before the close.
      if (st.rotor.settings.type == rotor::RotorInterface::TrakBox && rotorHandle != 0)
        rotor::TBRotorSetTerminal(st, rotorHandle);
      rotor::CloseRotorPort(st);
    }
    rotorHandle = 0;
  });
}

void OpenRotorPortLater(Station& st) {
  st.timelines.run(rotor::RotorLine(st), [&st] { rotor::OpenRotorPort(st); });
}

void ArrangeForSatellite(Station& st) {
  st.timelines.askToGiveWay(core::Line::Radios);  // a tick in flight ends after its exchange
  st.radio.TncCountdown = 10;
  rotor::ResetFlipDetection(st);

  if (noSatellite(st.state.satellite())) {
    for (bool downlink : {true, false}) {
      st.state.setTracking(downlink, std::nullopt);
      st.state.setMode(downlink, "");
    }
    ParkRotor(st);
    // Starting without a satellite leaves the state at 2 and the program running. A satellite
    // makes it 1, and the next "NO SATELLITE" ends the program. The return keeps port work from
    // being queued behind the shutdown.
    if (st.SinglePassState == 1) {
      ShutDown(st);  // the pass is over: the program ends here
      return;
    }
  } else if (st.SinglePassState == 2) {
    st.SinglePassState = 1;
  }

  ReleaseRotorPort(st);

  st.state.selectRadio(true, 0);
  st.state.selectRadio(false, 0);

  if (st.linkSettings.format == "Nova") tracking::LookUpSatellite(st, st.state.satellite());

  st.state.selectRadio(true, radio::AutoSelectRadio(st, true));
  st.state.selectRadio(false, radio::AutoSelectRadio(st, false));

  const rotor::RotorSettings& rotorSettings = st.rotor.settings;
  // A Library rotor needs no serial port name; type None opens nothing even with a port named.
  const bool rotorPortNamed = ports::NamesSerialPort(rotorSettings.port) ||
                              rotorSettings.type == rotor::RotorInterface::Library;
  if (rotorPortNamed && rotorSettings.type != rotor::RotorInterface::None &&
      !noSatellite(st.state.satellite()))
    OpenRotorPortLater(st);
}

bool IdentifyPushedSatellite(Station& st) {
  auto hz = [](const core::Frequency& f) -> std::optional<long long> {
    if (!f) return std::nullopt;
    return f->value;
  };
  const std::vector<tracking::Transponder> known = st.transponders.entries(st);
  const tracking::TransponderMatch m = tracking::MatchTransponder(
      known, hz(st.state.downlink().tracking), hz(st.state.uplink().tracking));
  const std::string current = st.state.satellite();
  if (m.kind == tracking::TransponderMatch::Kind::One) {
    const tracking::Transponder& t = *m.entry;
    // Returning before the modes are touched keeps a mode changed by hand while the same satellite
    // is pushed again.
    if (t.satellite == current) return false;
    if (!t.downlinkMode.empty()) st.state.setMode(true, t.downlinkMode);
    if (!t.uplinkMode.empty()) st.state.setMode(false, t.uplinkMode);
    st.identifiedSatellite = t.satellite;
    st.reportedAmbiguity.clear();
    st.log.event("Pushed frequencies are " + t.satellite + (t.name.empty() ? "" : " " + t.name) +
                 ", ");
    st.state.setSatellite(t.satellite);  // the satellite change
    return true;
  }
  if (m.kind == tracking::TransponderMatch::Kind::Ambiguous) {
    std::string names;
    for (std::size_t i = 0; i < m.satellites.size() && i < 5; ++i)
      names += (i ? ", " : "") + m.satellites[i];
    if (m.satellites.size() > 5) names += ", ...";
    // Repeated pushes with the same matches log once. Beyond five names the shortened text is
    // compared, so a change further down the list logs nothing new.
    if (names != st.reportedAmbiguity)
      st.log.event("Pushed frequencies match several satellites (" + names + "), none taken, ");
    st.reportedAmbiguity = names;
  }
  // Reached with no match and with several. Only a name this function gave is withdrawn; one from
  // elsewhere stays.
  if (!st.identifiedSatellite.empty() && current == st.identifiedSatellite) {
    st.identifiedSatellite.clear();
    st.state.setSatellite("Tracked by Hamlib NET");
    return true;
  }
  return false;
}

}  // namespace vexo::station
