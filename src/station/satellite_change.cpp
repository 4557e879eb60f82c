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

bool noSatellite(const std::string& satellite) {
  auto has = [&](const char* part) { return satellite.find(part) != std::string::npos; };
  return has("No DDE Link") || has("NO SATELLITE");
}

}  // namespace

void ParkRotor(Station& st) {
  if (st.frmRotor.RotorAzPark.text().empty() && st.frmRotor.RotorElPark.text().empty()) return;
  st.frmMain.Azimuth.setText(st.frmRotor.RotorAzPark.text());
  st.frmMain.Elevation.setText(st.frmRotor.RotorElPark.text());
  rotor::UpdateRotorButton_Click(st);
}

void Satellite_Change(Station& st) {
  core::FrmMain& w = st.frmMain;
  st.radio.TncCountdown = 10;
  rotor::ResetFlipDetection(st);

  if (noSatellite(w.Satellite.text())) {
    w.DownlinkDDEFreq.setText("");
    w.UplinkDDEFreq.setText("");
    w.DownlinkMode.setText("");
    w.UplinkMode.setText("");
    ParkRotor(st);
    if (st.SinglePassState == 1) {
      ShutDown(st);  // the pass is over: the program ends here
      return;
    }
  } else if (st.SinglePassState == 2) {
    st.SinglePassState = 1;
  }

  // Release the rotor port unless a radio shares it.
  int& rotorHandle = st.ports.RotorHandle;
  if (rotorHandle != st.DownlinkChannel.Handle && rotorHandle != st.UplinkChannel.Handle) {
    if (st.frmRotor.RotorType.text() == "TrakBox" && rotorHandle != 0)
      rotor::TBRotorSetTerminal(st, rotorHandle);
    rotor::CloseRotorPort(st);
  }
  rotorHandle = 0;

  w.DownlinkIndex.setText("");
  w.UplinkIndex.setText("");

  if (st.frmDdelink.DDEFormat.text() == "Nova") tracking::LookUpSatellite(st, w.Satellite.text());

  int down = radio::AutoSelectRadio(st, true);
  w.DownlinkIndex.setText(down ? std::to_string(down) : "");
  int up = radio::AutoSelectRadio(st, false);
  w.UplinkIndex.setText(up ? std::to_string(up) : "");

  const bool rotorPortNamed = ports::NamesSerialPort(st.frmRotor.RotorPort.text()) ||
                              st.frmRotor.RotorType.text() == rotor::kLibraryRotorType;
  if (rotorPortNamed && st.frmRotor.RotorType.text() != "None" && !noSatellite(w.Satellite.text()))
    rotor::OpenRotorPort(st);
}

bool IdentifyPushedSatellite(Station& st) {
  core::FrmMain& w = st.frmMain;
  auto hz = [&st](const core::Control& box) -> std::optional<long long> {
    const double mhz = st.Cdbl2(box.text());
    if (!(mhz > 0)) return std::nullopt;
    return std::llround(mhz * 1e6);
  };
  const std::vector<tracking::Transponder> known = st.transponders.entries(st);
  const tracking::TransponderMatch m =
      tracking::MatchTransponder(known, hz(w.DownlinkDDEFreq), hz(w.UplinkDDEFreq));
  const std::string current = w.Satellite.text();
  if (m.kind == tracking::TransponderMatch::Kind::One) {
    const tracking::Transponder& t = *m.entry;
    if (t.satellite == current) return false;
    if (!t.downlinkMode.empty()) w.DownlinkMode.setText(t.downlinkMode);
    if (!t.uplinkMode.empty()) w.UplinkMode.setText(t.uplinkMode);
    st.identifiedSatellite = t.satellite;
    st.reportedAmbiguity.clear();
    st.log.event("Pushed frequencies are " + t.satellite + (t.name.empty() ? "" : " " + t.name) +
                 ", ");
    w.Satellite.setText(t.satellite);  // the satellite change
    return true;
  }
  if (m.kind == tracking::TransponderMatch::Kind::Ambiguous) {
    std::string names;
    for (std::size_t i = 0; i < m.satellites.size() && i < 5; ++i)
      names += (i ? ", " : "") + m.satellites[i];
    if (m.satellites.size() > 5) names += ", ...";
    if (names != st.reportedAmbiguity)
      st.log.event("Pushed frequencies match several satellites (" + names + "), none taken, ");
    st.reportedAmbiguity = names;
  }
  if (!st.identifiedSatellite.empty() && current == st.identifiedSatellite) {
    st.identifiedSatellite.clear();
    w.Satellite.setText("Tracked by Hamlib NET");
    return true;
  }
  return false;
}

}  // namespace vexo::station
