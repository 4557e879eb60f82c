#include "station/settings_applied.h"

#include <algorithm>

#include "radio/radio_selection.h"
#include "rotor/frm_rotor.h"
#include "rotor/rotor_io.h"
#include "rotor/rotor_library.h"
#include "rotor/trakbox.h"
#include "station/station.h"

namespace vexo::station {

namespace {

bool tracking(const Station& st) {
  const std::string& sat = st.state.satellite();
  return !sat.empty() && sat.find("No DDE Link") == std::string::npos &&
         sat.find("NO SATELLITE") == std::string::npos;
}

int selected(Station& st, const core::Control& index) {
  return static_cast<int>(st.ParseNumber(index.text()));
}

std::string text(int n) {
  return n ? std::to_string(n) : "";
}

}  // namespace

void ReselectAfterProfileSaved(Station& st, int radioNumber) {
  if (!tracking(st)) return;
  core::FrmMain& w = st.frmMain;
  const int down = radio::AutoSelectRadio(st, true);
  const int up = radio::AutoSelectRadio(st, false);
  const int oldDown = selected(st, w.DownlinkIndex), oldUp = selected(st, w.UplinkIndex);
  if (down == oldDown && up == oldUp && radioNumber != oldDown && radioNumber != oldUp) return;
  st.log.event("Radio settings saved, choosing the radios again, ");
  // Both released first, so a port the two shared is closed before either opens it again.
  w.DownlinkIndex.setText("");
  w.UplinkIndex.setText("");
  w.DownlinkIndex.setText(text(down));
  w.UplinkIndex.setText(text(up));
}

void ReopenPortsAfterMapChange(Station& st, const std::vector<int>& changed) {
  RelabelPortLists(st);
  auto onChanged = [&](const std::string& portText) {
    if (portText.rfind("COM", 0) != 0) return false;
    const int n = ports::ComNumber(st, portText);
    return std::find(changed.begin(), changed.end(), n) != changed.end();
  };
  auto radioPort = [&](const core::Control& index) {
    return st.store.read(core::SettingsStore::rig(selected(st, index)), "Radio_port", "");
  };
  core::FrmMain& w = st.frmMain;
  const std::string down = w.DownlinkIndex.text(), up = w.UplinkIndex.text();
  const bool downAffected = st.DownlinkChannel.Handle != 0 && onChanged(radioPort(w.DownlinkIndex));
  const bool upAffected = st.UplinkChannel.Handle != 0 && onChanged(radioPort(w.UplinkIndex));
  const bool rotorAffected = st.ports.RotorHandle != 0 && onChanged(st.rotor.settings.port);
  if (!downAffected && !upAffected && !rotorAffected) return;
  st.log.event("Opening the ports in use again on their new devices, ");

  if (rotorAffected) {
    int& rotorHandle = st.ports.RotorHandle;
    if (rotorHandle != st.DownlinkChannel.Handle && rotorHandle != st.UplinkChannel.Handle) {
      if (st.rotor.settings.type == rotor::RotorInterface::TrakBox)
        rotor::TBRotorSetTerminal(st, rotorHandle);
      rotor::CloseRotorPort(st);
    }
    rotorHandle = 0;
  }
  if (downAffected) w.DownlinkIndex.setText("");
  if (upAffected) w.UplinkIndex.setText("");
  if (downAffected) w.DownlinkIndex.setText(down);
  if (upAffected) w.UplinkIndex.setText(up);
  if (rotorAffected) rotor::OpenRotorPort(st);
}

void RelabelPortLists(Station& st) {
  ports::LabelPortList(st, st.frmRadio.RadioPort);
  rotor::FillRotorPortList(st);  // a COM number given a device joins the list
}

}  // namespace vexo::station
