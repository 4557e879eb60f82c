// Any radio the Hamlib library knows, as the model "Hamlib": the library's model number
// (Radio_hamlib_model), and the profile's port (COMn through the port map, a device path, or
// host:port of a rigctld for the network model 2).
//
// VFOs: one radio serving both directions receives on main (or VFO A) and transmits on sub
// (or VFO B); with "Split Mode" it receives on main and the uplink goes to the split transmit
// VFO. A radio serving one direction is tuned on whatever VFO it has selected.
//
// The rig is opened at activation and closed when the radio is parked; an operation that
// finds it closed (after a lost line or connection) opens it again, so the radio is reached on
// the next tick once it is back. Failures are reported as every family does: an event line
// naming the library's error and "Comms. Error during" on the message window.
#include <optional>

#include "core/text_helpers.h"
#include "drivers/hamlib_rig.h"
#include "radio/models/family.h"
#include "radio/radio_context.h"

namespace vexo::radio {

namespace {

using drivers::HamlibVfo;

bool isDownlink(const OpCall& c) {
  return &c.ch == &c.st.DownlinkChannel;
}

// The VFO a direction uses on its radio.
HamlibVfo vfoOf(const OpCall& c) {
  const bool down = isDownlink(c);
  const RadioChannel& other = down ? c.st.UplinkChannel : c.st.DownlinkChannel;
  const bool sameRadio = c.ch.Handle != 0 && other.Handle == c.ch.Handle;
  if (c.ch.Split == 1) return down ? HamlibVfo::Main : HamlibVfo::SplitTx;
  if (sameRadio) return down ? HamlibVfo::Main : HamlibVfo::Sub;
  return HamlibVfo::Current;
}

// A failed call: the event line with the library's reason and the operator message.
void reportFailure(OpCall& c, const char* operation, int status) {
  c.st.log.event("Hamlib " + std::string(operation) + " failed on stream " +
                 std::to_string(c.ch.Handle) + ": " + drivers::HamlibErrorText(status) + ", ");
  drivers::ShowCommsError(DriverContextOf(c), "Hamlib " + std::string(operation));
}

double setFreq(OpCall& c) {
  int status = drivers::HamlibRigSetFreq(DriverContextOf(c), c.ch.Handle, vfoOf(c), c.hz);
  if (status != 0) reportFailure(c, "Set Freq", status);
  return status == 0 ? 1 : 0;
}

double readFreq(OpCall& c) {
  double hz = 0;
  int status = drivers::HamlibRigReadFreq(DriverContextOf(c), c.ch.Handle, vfoOf(c), hz);
  if (status != 0) reportFailure(c, "Read Freq", status);
  return status == 0 ? hz : 0;
}

double setMode(OpCall& c) {
  int status = drivers::HamlibRigSetMode(DriverContextOf(c), c.ch.Handle, vfoOf(c), c.mode);
  if (status != 0) reportFailure(c, "Set Mode", status);
  return status == 0 ? 1 : 0;
}

double splitOn(OpCall& c) {
  int status = drivers::HamlibRigSetSplit(DriverContextOf(c), c.ch.Handle, true);
  if (status != 0) reportFailure(c, "Set Split", status);
  return status == 0 ? 1 : 0;
}

// Activation's first step: the rig opens, or nothing more is sent now.
bool openRig(RadioContext& st, Direction& d, const Step&, Purpose) {
  const drivers::DriverContext ctx = drivers::DriverContext::of(st);
  int status = drivers::HamlibRigOpen(ctx, d.ch.Handle);
  if (status == 0) return true;
  OpCall c{st, d.ch};
  reportFailure(c, "Open", status);
  return false;
}

// Parking releases the line or the connection (the target stays known for a later tick).
bool closeRig(RadioContext& st, Direction& d, const Step&, Purpose) {
  drivers::HamlibRigClose(drivers::DriverContext::of(st), d.ch.Handle);
  return true;
}

// The library's path for the profile's port: COMn through the port map, anything else as it
// stands (a device path, or host:port for the network model). Empty when COMn names no device
// the library can open.
std::string libraryPort(RadioContext& st, const std::string& port, int model) {
  if (model == drivers::kHamlibNetModel) return port;
  const int com = port.rfind("COM", 0) == 0 ? ports::ComNumber(st, port) : 0;
  if (com == 0) return port == "None" ? "" : port;
  std::unique_ptr<platform::SerialPort> device = st.os.serial.make(com);
  if (!device) return "";
  std::string path = device->describe();
  return path.rfind("/", 0) == 0 ? path : "";  // an in-process simulated port has no path
}

int openPort(RadioContext& st, RadioChannel& ch, const RadioChannel& other,
             const std::string& section) {
  const bool down = &ch == &st.DownlinkChannel;
  ch.ComPort = 0;  // the library owns the device: no port object or rotor may share it
  const std::string modelText = st.store.read(section, "Radio_hamlib_model", "");
  const std::optional<int> model = core::LibraryModelNumber(modelText);
  if (!model || !drivers::HamlibRigKnown(*model)) {
    st.log.event("Hamlib has no radio model " + modelText + ", ");
    return -1;
  }
  const std::string portText = st.store.read(section, "Radio_port", "None");
  drivers::HamlibRigTarget target;
  target.model = *model;
  target.port = libraryPort(st, portText, *model);
  target.baud = ch.Baud;
  const double ms = st.ParseNumber(st.store.read(section, "Radio_Reply_Timeout", "1000"));
  target.timeout = ms > 0 ? ms * 0.001 : 1.0;
  if (target.port.empty()) {
    st.log.event("Hamlib radio port " + portText + " names no device, ");
    return -1;
  }
  if (drivers::IsHamlibHandle(other.Handle) && other.Model == ch.Model &&
      drivers::HamlibRigTargetOf(other.Handle) == target) {
    ch.Handle = other.Handle;
    st.log.event(down ? "Downlink port is same as uplink port, "
                      : "Uplink port is same as downlink port, ");
    return 0;
  }
  ch.Handle = other.Handle == drivers::kHamlibFirstHandle ? drivers::kHamlibFirstHandle + 1
                                                          : drivers::kHamlibFirstHandle;
  drivers::HamlibRigAttach(ch.Handle, target);
  st.log.event("Hamlib model " + std::to_string(*model) + " at " + target.port + " on stream " +
               std::to_string(ch.Handle) + ", ");
  return 0;
}

void closePort(RadioContext& st, RadioChannel& ch) {
  if (drivers::IsHamlibHandle(ch.Handle))
    drivers::HamlibRigRelease(drivers::DriverContext::of(st), ch.Handle);
}

std::vector<std::string> modelChoices() {
  std::vector<std::string> out;
  for (const drivers::HamlibModel& m : drivers::HamlibRigModels())
    out.push_back(drivers::HamlibModelEntry(m));
  return out;
}

Sequence activation() {
  return {{StepKind::Custom, nullptr, When::Always, 0, nullptr, nullptr, openRig},
          {StepKind::Command, splitOn, When::Split},
          {StepKind::StartA, readFreq},
          {StepKind::Offset},
          {StepKind::SetFreqAny, setFreq},
          {StepKind::Mode, setMode}};
}

constexpr Rule E = Rule::Enable, D = Rule::Disable, C = Rule::CheckDisable;

}  // namespace

Family HamlibFamily() {
  Family f;
  f.name = "Hamlib";
  f.listed = {{27, "Hamlib"}};
  WindowRules rules{{"Hamlib"}, D, C, D, D, E, E};
  rules.libraryModel = E;
  f.windowRules = {rules};
  f.libraryModels = modelChoices;
  ModelRow r;
  r.models = {"Hamlib"};
  r.activationRssi = Rssi::Disable;
  r.activateDownlink = activation();
  r.activateUplink = activation();
  const Sequence park = {{StepKind::Custom, nullptr, When::Always, 0, nullptr, nullptr, closeRig}};
  r.parkDownlink = park;
  r.parkUplink = park;
  r.updateDownlink = {{StepKind::SetFreq, setFreq}};
  r.updateUplink = {{StepKind::SetFreq, setFreq}};
  r.readDownlink = {{StepKind::Read, readFreq}};
  r.readUplink = {{StepKind::Read, readFreq}};
  r.openPort = openPort;
  r.closePort = closePort;
  f.rows = {r};
  return f;
}

}  // namespace vexo::radio
