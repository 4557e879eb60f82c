#include "rotor/rotor_io.h"

#include "core/station.h"
#include "radio/radio_channels.h"

namespace vexo::rotor {

std::string PortRead(core::Station& station, int handle) {
  return radio::ReadFromPort(station, handle);
}

void PortWrite(core::Station& station, std::string_view bytes, int handle) {
  radio::WriteToPort(station, bytes, handle);
}

bool PortWaitReadable(core::Station& station, int handle, double deadline) {
  if (platform::SerialPort* dev = station.ports.deviceOf(handle))
    return dev->waitReadable(deadline);
  station.os.clock.sleepUntil(deadline);
  return false;
}

void PauseFor(core::Station& station, double seconds) {
  if (seconds <= 0) return;
  platform::Clock& clock = station.os.clock;
  clock.sleepUntil(clock.now() + seconds);
}

}  // namespace vexo::rotor
