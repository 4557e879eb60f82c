// PortMapSerialProvider: which device stands behind a COM number.
//
// The program's serial provider. It reads the section "Ports" of the application
// "Vexo_DDE_Client" in the settings store: keys "COM1".."COM20", each a device path
// ("/dev/ttyUSB0", "/dev/serial/by-id/...") or "sim:MODEL" for a simulated device. A COM number
// without a key maps to /dev/ttyS<n-1>, the first UART being COM1. A key present with an empty
// value (or "None") means the COM number deliberately names no device. "sim:" entries go to
// the factory the program hands in (it runs the simulator on a pseudo-terminal), so this unit
// does not depend on the simulators; without a factory they name no device.
// The map is read at each make(), so an edited entry applies to the next port opened.
// A device path typed in place of a COM number opens through makeDevice(). devicesPresent()
// lists the serial devices under the device folders (serial_devices.h) and the simulated
// models the program names.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/posix/serial_devices.h"
#include "platform/serial_port.h"
#include "platform/settings_backend.h"

namespace vexo::posix {

class PortMapSerialProvider : public platform::SerialPortProvider {
 public:
  // Makes the port of a simulated device: (COM number, model) -> port, or nullptr.
  using SimFactory =
      std::function<std::unique_ptr<platform::SerialPort>(int comPort, const std::string& model)>;

  PortMapSerialProvider(platform::SettingsBackend& settings, platform::Clock& clock,
                        SimFactory simFactory = {}, std::vector<std::string> simModels = {},
                        DeviceFolders folders = {})
      : settings_(settings),
        clock_(clock),
        simFactory_(std::move(simFactory)),
        simModels_(std::move(simModels)),
        folders_(std::move(folders)) {}

  std::unique_ptr<platform::SerialPort> make(int comPort) override;
  // A path ("/dev/...") opens as a terminal; any other text names no device.
  std::unique_ptr<platform::SerialPort> makeDevice(const std::string& path) override;

  // What COM `comPort` maps to: a device path, "sim:MODEL", or "" for no device.
  std::string target(int comPort) const override;
  std::vector<std::string> devicesPresent() const override;

  static constexpr const char* kApp = "Vexo_DDE_Client";
  static constexpr const char* kSection = "Ports";

 private:
  platform::SettingsBackend& settings_;
  platform::Clock& clock_;
  SimFactory simFactory_;
  std::vector<std::string> simModels_;
  DeviceFolders folders_;
};

}  // namespace vexo::posix
