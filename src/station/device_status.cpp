#include "station/device_status.h"

#include "core/text_helpers.h"
#include "rotor/rotor_io.h"
#include "rotor/trakbox.h"
#include "station/station.h"
#include "tracking/tracking_link.h"

namespace vexo::station {

namespace {

DeviceState portState(Station& st, int handle) {
  if (handle == 0) return DeviceState::None;
  const ports::LineHealth* h = st.ports.healthOf(handle);
  if (h && h->gone) return DeviceState::Gone;
  if (h && h->quiet) return DeviceState::NotAnswering;
  return DeviceState::Answering;
}

// The device of a port object; "" for a handle that is not one (a library's own handle).
std::string deviceOf(Station& st, int handle) {
  ports::MSComm* c = st.ports.byHandle(handle);
  return c ? c->deviceName : std::string();
}

std::string refusalText(const radio::Refusal& r) {
  if (!r.active) return {};
  const std::string value = core::NumberText(r.hz / 1e6) + " MHz";
  return r.outOfBand ? "not sent:" + value + " is outside its bands" : "refused" + value;
}

DeviceStatus radioStatus(Station& st, const radio::RadioChannel& ch, bool transmitting,
                         const radio::Refusal& refusal) {
  DeviceStatus s;
  if (ch.Handle == 0) return s;
  s.model = ch.Model;
  s.comPort = ch.ComPort;
  s.device = deviceOf(st, ch.Handle);
  s.canAnswer = ch.Bidir != 0;
  s.state = portState(st, ch.Handle);
  if (s.state == DeviceState::Answering && transmitting) s.state = DeviceState::Transmitting;
  s.problem = refusalText(refusal);
  return s;
}

}  // namespace

DeviceStatuses ReadDeviceStatuses(Station& st) {
  DeviceStatuses all;
  all.downlink =
      radioStatus(st, st.DownlinkChannel, st.radio.DownlinkTransmitting, st.radio.DownlinkRefusal);
  all.uplink =
      radioStatus(st, st.UplinkChannel, st.radio.UplinkTransmitting, st.radio.UplinkRefusal);
  const int rotorHandle = st.ports.RotorHandle;
  if (rotorHandle != 0) {
    DeviceStatus& r = all.rotor;
    r.model = st.rotor.settings.typeName;
    r.comPort = st.ports.RotorComPort;
    r.device = deviceOf(st, rotorHandle);
    r.canAnswer = st.rotor.settings.type == rotor::RotorInterface::TrakBox;
    r.state = portState(st, rotorHandle);
  }
  return all;
}

const char* StateText(DeviceState state) {
  switch (state) {
    case DeviceState::None:
      return "";
    case DeviceState::Answering:
      return "answering";
    case DeviceState::NotAnswering:
      return "not answering";
    case DeviceState::Gone:
      return "gone";
    case DeviceState::Transmitting:
      return "transmitting";
  }
  return "";
}

void WatchDevices(Station& st) {
  tracking::RetryNotifyLink(st);
  // Each port is looked after on its own line, between its exchanges: the watch reads and
  // closes ports, which must not cut into a command and its reply.
  for (int h = 1; h <= 3; ++h) {
    if (!st.ports.byHandle(h)->PortOpen() && !st.ports.health[h].gone) continue;  // unused
    const bool rotorPort = h == st.ports.RotorHandle;
    const core::Line line = rotorPort ? rotor::RotorLine(st) : core::Line::Radios;
    st.timelines.run(
        line,
        [&st, h] {
          // A TrakBox forgets host mode with its line: it is switched back for the rotor.
          if (ports::WatchPort(st, h) && h == st.ports.RotorHandle &&
              st.rotor.settings.type == rotor::RotorInterface::TrakBox)
            rotor::TBRotorSetHost(st, h);
        },
        "watch " + std::to_string(h));
  }
}

}  // namespace vexo::station
