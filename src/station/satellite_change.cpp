#include "station/satellite_change.h"

#include "ports/serial_ports.h"
#include "radio/radio_selection.h"
#include "rotor/rotor_io.h"
#include "rotor/rotor_library.h"
#include "rotor/rotor_positioning.h"
#include "rotor/trakbox.h"
#include "station/lifecycle.h"
#include "station/station.h"
#include "tracking/frm_sats.h"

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

}  // namespace vexo::station
