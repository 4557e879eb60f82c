/*
 * Copies the live station into a plain StationStatus and words it for the operator.
 * ReadStationStatus() gathers link, radios, rotor and tracking angles, with radios and rotor
 * sharing deviceName() for the port and ViewDeviceState() for the condition. StatusLines() then
 * works from that snapshot alone, whereas QuitQuestion() reads the station directly and so belongs
 * on the engine thread too.
 */
#include "ui/station_status.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "station/device_status.h"
#include "station/station.h"

namespace vexo::ui {

namespace {

// A device as the port lists name it: "sim:IC-910" is "simulated IC-910".
std::string deviceLabel(std::string what) {
  if (what.size() > 4 && what.compare(0, 4, "sim:") == 0) return "simulated " + what.substr(4);
  return what;
}

// "COM3 (/dev/ttyUSB0)", "COM5 (simulated IC-910)" while the port object is open, "COM3"
// otherwise. A COM number's device is named as the port map gives it, as the port lists do.
std::string deviceName(station::Station& s, int comPort, int handle) {
  // Only numbers from 1 up to kFirstNamedPort count as COM ports, the upper bound excluded. Any
  // other port has no COM name: it goes by its device's label while open and gives an empty string
  // while closed.
  const bool mapped = comPort > 0 && comPort < ports::Ports::kFirstNamedPort;
  std::string name = mapped ? "COM" + std::to_string(comPort) : std::string();
  if (platform::SerialPort* dev = s.ports.deviceOf(handle)) {
    std::string what = mapped ? s.os.serial.target(comPort) : dev->describe();
    if (what.empty()) what = dev->describe();
    what = deviceLabel(what);
    if (name.empty()) return what;
    // Skips the brackets when the device is called the same as the port, which would read "COM3
    // (COM3)".
    if (!what.empty() && what != name) name += " (" + what + ")";
  }
  return name;
}

// An angle without a value stays empty, so it cannot be confused with a real 0°.
std::optional<double> angle(const core::Angle& a) {
  if (!a) return std::nullopt;
  return a->value;
}

void addRadio(station::Station& s, StationStatus& out, const char* direction,
              const core::RadioSelection& chosen, const radio::RadioChannel& ch,
              const station::DeviceStatus& device) {
  // Number 0 means no radio is selected. Adding nothing leaves the list empty when both directions
  // are unset, which StatusLines() reports as "none selected".
  if (chosen.number == 0) return;
  RadioStatus r;
  r.direction = direction;
  r.number = chosen.text();
  r.model = ch.Model;
  r.device = deviceName(s, ch.ComPort, ch.Handle);
  r.state = ViewDeviceState(device, s.ports.deviceOf(ch.Handle) != nullptr);
  r.problem = device.problem;
  out.radios.push_back(std::move(r));
}

std::string degrees(double v) {
  char buf[32];
  // Rounds to whole degrees, 123.6 giving 124. The sign is the single Latin-1 byte 0xB0, so the
  // text is not valid UTF-8 and has to be converted as Latin-1 for display.
  std::snprintf(buf, sizeof buf, "%.0f\xb0", v);
  return buf;
}

}  // namespace

// The engine's own state takes precedence: a device that is Gone is reported so whether or not its
// port is open. Answering becomes OneWay if the device cannot answer, and portOpen decides only
// when the engine has no state.
DeviceState ViewDeviceState(const station::DeviceStatus& device, bool portOpen) {
  switch (device.state) {
    case station::DeviceState::Gone:
      return DeviceState::Gone;
    case station::DeviceState::NotAnswering:
      return DeviceState::NotAnswering;
    case station::DeviceState::Transmitting:
      return DeviceState::Transmitting;
    case station::DeviceState::Answering:
      return device.canAnswer ? DeviceState::Answering : DeviceState::OneWay;
    case station::DeviceState::None:
      break;
  }
  return portOpen ? DeviceState::Open : DeviceState::Closed;
}

void ToSkyDirection(double& az, double& el) {
  // Past the zenith the antenna points at the opposite side: az 200, el 120 becomes el 60, az 380,
  // then 20 after wrapping. Exactly 90 is left alone.
  if (el > 90) {
    el = 180 - el;
    az += 180;
  }
  az = std::fmod(az, 360.0);
  if (az < 0) az += 360;
}

StationStatus ReadStationStatus(station::Station& s) {
  StationStatus out;
  const auto& link = s.frmDdelink;
  out.link.format = link.DDEFormat.text();
  // This format has no single conversation to test, so connected is simply set, and the rig and
  // rotator states travel inside the target text.
  if (out.link.format == "Hamlib NET") {
    out.link.target = link.HamlibAddress.text() + ": rig " + link.HamlibRigPort.text() + " " +
                      link.HamlibRigState.text() + ", rotator " + link.HamlibRotPort.text() + " " +
                      link.HamlibRotState.text();
    out.link.connected = true;
  } else {
    out.link.target = s.link.LinkTopic;
    out.link.connected = s.link.conversation && s.link.conversation->alive();
  }

  // One reading serves both radios and the rotor, so their states come from the same call.
  const station::DeviceStatuses devices = station::ReadDeviceStatuses(s);
  addRadio(s, out, "Downlink", s.state.selectedRadio(true), s.DownlinkChannel, devices.downlink);
  addRadio(s, out, "Uplink", s.state.selectedRadio(false), s.UplinkChannel, devices.uplink);

  RotorStatus& rot = out.rotor;
  const rotor::RotorSettings& rotorSettings = s.rotor.settings;
  rot.type = rotorSettings.typeName.empty() ? "None" : rotorSettings.typeName;
  rot.open = s.ports.deviceOf(s.ports.RotorHandle) != nullptr;
  rot.state = ViewDeviceState(devices.rotor, rot.open);
  // With the port closed there is no device to describe, so the configured port text stands in.
  rot.device =
      rot.open ? deviceName(s, s.ports.RotorComPort, s.ports.RotorHandle) : rotorSettings.port;
  if (s.rotor.Commanded) {
    rot.az = s.rotor.CommandedAz;
    rot.el = s.rotor.CommandedEl;
    // The commanded pair is kept as it is for the text line; only the asked pair is turned into a
    // sky direction. Before the first command all four values stay empty.
    double az = s.rotor.AskedAz, el = s.rotor.AskedEl;
    ToSkyDirection(az, el);
    rot.skyAz = az;
    rot.skyEl = el;
  }

  out.satellite = s.state.satellite();
  out.az = angle(s.state.azimuth());
  out.el = angle(s.state.elevation());
  return out;
}

std::string QuitQuestion(station::Station& s) {
  std::vector<std::string> active;
  auto radio = [&](const char* direction, const core::RadioSelection& chosen,
                   const radio::RadioChannel& ch) {
    // Here an open handle counts, not the selection, so a radio in use is named even when its
    // number text is empty.
    if (ch.Handle == 0) return;
    std::string number = chosen.text().empty() ? "" : " " + chosen.text();
    active.push_back(std::string("the ") + direction + " radio" + number + " (" + ch.Model + ")");
  };
  radio("downlink", s.state.selectedRadio(true), s.DownlinkChannel);
  radio("uplink", s.state.selectedRadio(false), s.UplinkChannel);
  if (s.ports.RotorHandle != 0) active.push_back("the rotor (" + s.rotor.settings.typeName + ")");
  if (active.empty()) return "";
  std::string list;
  // Two entries join as "A and B", three as "A, B and C".
  for (size_t i = 0; i < active.size(); ++i)
    list += (i == 0 ? "" : i + 1 == active.size() ? " and " : ", ") + active[i];
  // The early return above guarantees a first character. The unsigned char cast is needed because
  // toupper is undefined for negative values other than EOF.
  list[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(list[0])));
  return list + (active.size() > 1 ? " are" : " is") +
         " active.\n\nQuit? The radios are parked and every port is closed.";
}

const char* DeviceStateText(DeviceState state) {
  switch (state) {
    case DeviceState::Closed:
      return "port not open";
    case DeviceState::Open:
      return "port open";
    case DeviceState::OneWay:
      return "one-way, not checked";
    case DeviceState::Answering:
      return "answering";
    case DeviceState::NotAnswering:
      return "not answering";
    case DeviceState::Gone:
      return "gone (unplugged?), reopened when it is back";
    case DeviceState::Transmitting:
      return "transmitting";
  }
  // Reached only by a value outside the enum. Without a default label, compilers can warn when a
  // new state lacks its text.
  return "";
}

// Gives one link line, one line per radio or a single "none selected", and one rotor line: three
// lines with one radio, four with two. A radio line reads "Downlink radio 1: IC-910 on COM3,
// answering", with any problem added last.
std::vector<std::string> StatusLines(const StationStatus& st) {
  std::vector<std::string> lines;
  const LinkStatus& link = st.link;
  if (link.format.empty()) {
    lines.push_back("Link: none configured");
  } else if (link.format == "Hamlib NET") {
    lines.push_back("Link: Hamlib NET " + link.target);
  } else {
    lines.push_back(std::string("Link: ") +
                    (link.connected ? "connected to " : "not connected to ") + link.target + " (" +
                    link.format + ")");
  }

  if (st.radios.empty()) lines.push_back("Radios: none selected");
  for (const RadioStatus& r : st.radios) {
    std::string line = r.direction + " radio " + r.number + ": " + r.model;
    if (!r.device.empty()) line += " on " + r.device;
    line += std::string(", ") + DeviceStateText(r.state);
    if (!r.problem.empty()) line += ", " + r.problem;
    lines.push_back(line);
  }

  const RotorStatus& rot = st.rotor;
  if (rot.type == "None") {
    lines.push_back("Rotor: none");
  } else {
    std::string line = "Rotor: " + rot.type;
    if (!rot.device.empty()) line += " on " + rot.device;
    // Only these two states are worded for the rotor; for the others the line goes straight on to
    // the position sent.
    if (rot.state == DeviceState::Gone || rot.state == DeviceState::NotAnswering)
      line += std::string(", ") + DeviceStateText(rot.state);
    if (rot.az && rot.el)
      line += ", sent az " + degrees(*rot.az) + " el " + degrees(*rot.el);
    else
      line += ", nothing sent yet";
    lines.push_back(line);
  }
  return lines;
}

}  // namespace vexo::ui
