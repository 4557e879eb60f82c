/*
 * Applies saved radio profiles and port map changes to a running station. Both paths first work
 * out what is affected and return early when nothing in use is, then release everything concerned
 * before opening any of it again. Radios are released and opened through selectRadio, the rotor
 * through jobs on its own timeline.
 */
#include "station/settings_applied.h"

#include <algorithm>

#include "radio/radio_selection.h"
#include "rotor/frm_rotor.h"
#include "rotor/rotor_io.h"
#include "rotor/rotor_library.h"
#include "rotor/trakbox.h"
#include "station/satellite_change.h"
#include "station/station.h"

namespace vexo::station {

namespace {

// Unlike the test at a satellite change, an empty name counts as not tracking.
bool tracking(const Station& st) {
  const std::string& sat = st.state.satellite();
  return !sat.empty() && sat.find("No DDE Link") == std::string::npos &&
         sat.find("NO SATELLITE") == std::string::npos;
}

}  // namespace

void ReselectAfterProfileSaved(Station& st, int radioNumber) {
  if (!tracking(st)) return;
  core::StationState& s = st.state;
  const int down = radio::AutoSelectRadio(st, true);
  const int up = radio::AutoSelectRadio(st, false);
  const int oldDown = s.selectedRadio(true).number, oldUp = s.selectedRadio(false).number;
  // With radios 1 and 2 in use and chosen again, saving radio 3 changes nothing, while saving
  // radio 2 releases and selects both directions anew.
  if (down == oldDown && up == oldUp && radioNumber != oldDown && radioNumber != oldUp) return;
  st.log.event("Radio settings saved, choosing the radios again, ");
  // Both released first, so a port the two shared is closed before either opens it again.
  s.selectRadio(true, 0);
  s.selectRadio(false, 0);
  s.selectRadio(true, down);
  s.selectRadio(false, up);
}

void ReopenPortsAfterMapChange(Station& st, const std::vector<int>& changed) {
  RelabelPortLists(st);
  auto onChanged = [&](const std::string& portText) {
    // A port given as a device path does not go through the COM map, so a map change cannot move
    // it.
    if (portText.rfind("COM", 0) != 0) return false;
    const int n = ports::ComNumber(st, portText);
    return std::find(changed.begin(), changed.end(), n) != changed.end();
  };
  core::StationState& s = st.state;
  auto radioPort = [&](const radio::RadioChannel& ch) {
    return st.store.read(core::SettingsStore::rig(ch.Number), "Radio_port", "");
  };
  // Copied before anything is released, since selecting 0 below replaces the selection that has to
  // be restored.
  const core::RadioSelection down = s.selectedRadio(true), up = s.selectedRadio(false);
  const bool downAffected =
      st.DownlinkChannel.Handle != 0 && onChanged(radioPort(st.DownlinkChannel));
  const bool upAffected = st.UplinkChannel.Handle != 0 && onChanged(radioPort(st.UplinkChannel));
  const bool rotorAffected = st.ports.RotorHandle != 0 && onChanged(st.rotor.settings.port);
  if (!downAffected && !upAffected && !rotorAffected) return;
  st.log.event("Opening the ports in use again on their new devices, ");

  // Every affected port is let go before the first is opened, because two COM numbers may have
  // swapped devices.
  if (rotorAffected) ReleaseRotorPort(st);
  if (downAffected) s.selectRadio(true, 0);
  if (upAffected) s.selectRadio(false, 0);
  if (downAffected) s.selectRadio(true, down);
  if (upAffected) s.selectRadio(false, up);
  if (rotorAffected) OpenRotorPortLater(st);
}

void RelabelPortLists(Station& st) {
  ports::LabelPortList(st, st.frmRadio.RadioPort);
  rotor::FillRotorPortList(st);  // a COM number given a device joins the list
}

}  // namespace vexo::station
