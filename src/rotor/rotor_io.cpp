#include "rotor/rotor_io.h"

#include "rotor/rotor_context.h"
#include "rotor/rotor_library.h"
#include "rotor/trakbox.h"

namespace vexo::rotor {

std::string PortRead(RotorContext& station, int handle) {
  return ports::ReadFromPort(station, handle);
}

void PortWrite(RotorContext& station, std::string_view bytes, int handle) {
  ports::WriteToPort(station, bytes, handle);
}

bool PortWaitReadable(RotorContext& station, int handle, double deadline) {
  if (platform::SerialPort* dev = station.ports.deviceOf(handle))
    return ports::AwaitReadable(*dev, station.os.clock, deadline, &station.timelines);
  station.os.clock.sleepUntil(deadline);
  return false;
}

core::Line RotorLine(RotorContext& station) {
  const int h = station.ports.RotorHandle;
  const bool shared = h != 0 && station.radioUsesHandle && station.radioUsesHandle(h);
  return shared ? core::Line::Radios : core::Line::Rotor;
}

void PauseFor(RotorContext& station, double seconds) {
  if (seconds <= 0) return;
  platform::Clock& clock = station.os.clock;
  clock.sleepUntil(clock.now() + seconds);
}

void OpenRotorPort(RotorContext& station) {
  ports::Ports& ports = station.ports;
  const RotorSettings& s = station.rotor.settings;
  const double pace = s.paceDelaySeconds;
  ports.RotorPace = static_cast<float>(pace > 0.1 ? 0.1 : pace);
  const double timeout = s.timeOutSeconds;
  ports.RotorTimeout = static_cast<float>(timeout == 0 ? 0.2 : timeout);
  if (s.type == RotorInterface::Library) {  // the library opens the device itself
    OpenLibraryRotor(station);
    return;
  }

  ports.RotorComPort = ports::PortNumber(station, s.port);
  const int radioHandle =
      station.radioHandleOnPort ? station.radioHandleOnPort(ports.RotorComPort) : 0;
  if (radioHandle != 0) {
    ports.RotorHandle = radioHandle;
  } else if (int h = ports::ProbeFreeHandle(station, ports.RotorComPort)) {
    ports::MSComm& c = *ports.byHandle(h);
    c.Settings = std::to_string(s.baud) + ",N,8,1";  // a rate of 0 is refused: no port
    c.RTSEnable = false;
    int err = c.open(station.os.serial);
    ports.RotorHandle = err == 0 ? h : 0;
    if (err != 0) ports::NoteOpenFailure(station, ports.RotorComPort, err);
  }
  if (ports.RotorHandle == 0) {
    // A rotor that cannot be reached says so, as a radio does, with the device and the reason.
    const std::string why = ports.lastOpenFailure.text();
    station.frmMessage.ShowMessage("Error opening\rRotor's Port " + why, 10);
    station.log.event("Error opening rotor's port " + why + ", ");
  }

  // TrakBox host switch: a TrakBox rotor port is put into host mode here once it is open.
  if (s.type == RotorInterface::TrakBox && ports.RotorHandle != 0)
    TBRotorSetHost(station, ports.RotorHandle);
}

}  // namespace vexo::rotor
