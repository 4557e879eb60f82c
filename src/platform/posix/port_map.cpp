/*
 * Turns a COM number into a serial port object: target() reads and trims the setting, and make()
 * picks the simulator factory or a terminal port from the text it returns. makeDevice() skips the
 * settings and takes a path directly.
 */
#include "platform/posix/port_map.h"

#include <strings.h>

#include "platform/posix/serial_port.h"

namespace vexo::posix {

namespace {

std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

bool isSim(const std::string& target) {
  // Something must follow the prefix: "SIM:x" matches, a bare "sim:" does not.
  return target.size() > 4 && strncasecmp(target.c_str(), "sim:", 4) == 0;
}

}  // namespace

std::string PortMapSerialProvider::target(int comPort) const {
  if (comPort < 1) return {};
  auto value = settings_.read(kApp, kSection, "COM" + std::to_string(comPort));
  if (!value) return "/dev/ttyS" + std::to_string(comPort - 1);
  // A blank value trims to an empty string, which make() treats as no device, just like "None".
  std::string t = trim(*value);
  if (strcasecmp(t.c_str(), "None") == 0) return {};
  return t;
}

std::unique_ptr<platform::SerialPort> PortMapSerialProvider::make(int comPort) {
  std::string t = target(comPort);
  if (t.empty()) return nullptr;
  if (isSim(t)) return simFactory_ ? simFactory_(comPort, trim(t.substr(4))) : nullptr;
  return std::make_unique<TermiosSerialPort>(t, clock_);
}

std::unique_ptr<platform::SerialPort> PortMapSerialProvider::makeDevice(const std::string& path) {
  std::string t = trim(path);
  if (t.empty() || t[0] != '/') return nullptr;
  return std::make_unique<TermiosSerialPort>(t, clock_);
}

std::vector<std::string> PortMapSerialProvider::devicesPresent() const {
  std::vector<std::string> out = ListSerialDevices(folders_);
  for (const std::string& m : simModels_) out.push_back("sim:" + m);
  return out;
}

}  // namespace vexo::posix
