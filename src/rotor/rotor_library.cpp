#include "rotor/rotor_library.h"

#include "rotor/rotor_context.h"
#ifdef VEXO_WITH_HAMLIB
#include "drivers/hamlib_rot.h"
#endif

namespace vexo::rotor {

#ifdef VEXO_WITH_HAMLIB

namespace {

// The library's path for the rotor port: COMn through the port map, anything else as typed.
std::string libraryPort(RotorContext& st, const std::string& port, int model) {
  // The network model takes host:port text, which must not go through the COM port map.
  if (model == drivers::kHamlibNetModel) return port;
  const int com = port.rfind("COM", 0) == 0 ? ports::ComNumber(st, port) : 0;
  if (com == 0) return port == "None" ? "" : port;
  // This object is made to ask for its path and is destroyed on return; the library opens the
  // device itself.
  std::unique_ptr<platform::SerialPort> device = st.os.serial.make(com);
  if (!device) return "";
  std::string path = device->describe();
  return path.rfind("/", 0) == 0 ? path : "";  // an in-process simulated port has no path
}

}  // namespace

bool LibraryRotorAvailable() {
  return true;
}

void OpenLibraryRotor(RotorContext& st) {
  ports::Ports& ports = st.ports;
  const RotorSettings& s = st.rotor.settings;
  // Cleared first, so each early return below leaves 0, which the callers read as no rotor port.
  ports.RotorHandle = 0;
  ports.RotorComPort = 0;  // the library owns the device: no radio shares it
  const int model = s.hamlibModel;
  if (!drivers::HamlibRotKnown(model)) {
    st.log.event("Hamlib has no rotator model " + s.hamlibModelEntry + ", ");
    return;
  }
  drivers::HamlibRotTarget target;
  target.model = model;
  target.port = libraryPort(st, s.port, model);
  target.baud = s.baud;
  // OpenRotorPort sets RotorTimeout before it calls here; 0.2 s stands in for a value of 0 or
  // less.
  target.timeout = ports.RotorTimeout > 0 ? ports.RotorTimeout : 0.2;
  if (target.port.empty()) {
    st.log.event("Hamlib rotor port " + s.port + " names no device, ");
    return;
  }
  drivers::HamlibRotAttach(target);
  ports.RotorHandle = drivers::kHamlibRotorHandle;
}

void LibraryRotorSetAzEl(RotorContext& st, double az, double el) {
  const drivers::DriverContext ctx = drivers::DriverContext::of(st);
  int status = drivers::HamlibRotSetPosition(ctx, az, el);
  if (status == 0) return;
  st.log.event("Hamlib rotator failed: " + drivers::HamlibErrorText(status) + ", ");
  drivers::ShowCommsError(ctx, "Hamlib rotator");
}

void CloseRotorPort(RotorContext& st) {
  if (st.ports.RotorHandle == drivers::kHamlibRotorHandle) {
    st.log.event("Closing Hamlib rotator, ");
    // This branch leaves RotorHandle as it is; SendAnglesNow sets it to 0 after the call.
    drivers::HamlibRotRelease(drivers::DriverContext::of(st));
    return;
  }
  ports::ClosePort(st, st.ports.RotorHandle);
}

std::vector<std::string> LibraryRotorModelChoices() {
  std::vector<std::string> out;
  for (const drivers::HamlibModel& m : drivers::HamlibRotModels())
    out.push_back(drivers::HamlibModelEntry(m));
  return out;
}

#else

bool LibraryRotorAvailable() {
  return false;
}
void OpenLibraryRotor(RotorContext& st) {
  // With the handle at 0, sendPosition skips the library type.
  st.ports.RotorHandle = 0;
}
void LibraryRotorSetAzEl(RotorContext&, double, double) {}
void CloseRotorPort(RotorContext& st) {
  ports::ClosePort(st, st.ports.RotorHandle);
}
std::vector<std::string> LibraryRotorModelChoices() {
  return {};
}

#endif

}  // namespace vexo::rotor
