// PpdevParallelPort: byte output to the classic PC parallel-port addresses on Linux ppdev.
//
// The station writes single bytes to I/O addresses (WritePortByte: FODTrack and IF-100
// rotors, the accessory relay port, shut-down). Here each configured base address names a
// ppdev device: base = data register (PPWDATA), base + 2 = control register (PPWCONTROL).
// The kernel presents control bits 0, 1 and 3 inverted (they are active-low on the
// connector), so the byte is XORed with 0x0B to put on the pins what the station meant.
//
// Default map: 0x378 -> /dev/parport0, 0x278 -> /dev/parport1, 0x3BC -> /dev/parport2.
// The settings section "Ports" may override it: key "LPT1", "LPT2" or "LPT3" (bases 0x378,
// 0x278, 0x3BC) with a device path, or "none" to leave that base unconfigured.
//
// Each device is opened and claimed (PPCLAIM) on its first write and released at exit.
// Failures never throw and never write anywhere else: a missing or unusable device, or a
// write to an address that is not a configured data or control register, returns an error
// number and gives one log line (per device or per address; not repeated on every write).
// A device that failed to open is not retried until the program starts again.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/parallel_port.h"
#include "platform/settings_backend.h"

namespace vexo::posix {

class PpdevParallelPort : public platform::ParallelPort {
 public:
  using Log = std::function<void(const std::string&)>;
  struct Mapping {
    std::uint16_t base;  // I/O address of the data register
    std::string device;  // ppdev device path
  };

  static std::vector<Mapping> DefaultMap();
  // The default map with the "Ports" section's LPT1..LPT3 overrides of application `app`.
  static std::vector<Mapping> MapFromSettings(const platform::SettingsBackend& settings,
                                              const std::string& app);

  explicit PpdevParallelPort(std::vector<Mapping> map = DefaultMap(), Log log = {});
  ~PpdevParallelPort() override;
  PpdevParallelPort(const PpdevParallelPort&) = delete;
  PpdevParallelPort& operator=(const PpdevParallelPort&) = delete;

  int writeByte(std::uint16_t address, std::uint8_t value) override;

 private:
  struct Device {
    Mapping map;
    int fd = -1;
    int error = 0;  // why the device is unusable; 0 = not tried yet or open
    bool writeFailureLogged = false;
  };
  int ensureOpen(Device& d);
  void log(const std::string& line) const;

  std::vector<Device> devices_;
  std::set<std::uint16_t> refusedLogged_;
  Log log_;
};

}  // namespace vexo::posix
