/*
 * Writes a byte to a parallel port by matching the I/O address against the configured devices.
 * writeByte() finds the device whose data or control register it is, has ensureOpen() open and
 * claim it if needed, then issues the ioctl. Each Device carries its descriptor, its open error
 * and a flag for logged write failures, so later calls reuse the outcome. Results are 0 or an
 * errno value.
 */
#include "platform/posix/ppdev_parallel.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace vexo::posix {

namespace {

// Bits 0, 1 and 3 of the control register are inverted by the hardware; ppdev exposes the
// register as the hardware sees it.
constexpr std::uint8_t kControlInverted = 0x0B;

std::string hex(std::uint16_t address) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%Xh", address);
  return buf;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::vector<PpdevParallelPort::Mapping> PpdevParallelPort::DefaultMap() {
  return {{0x378, "/dev/parport0"}, {0x278, "/dev/parport1"}, {0x3BC, "/dev/parport2"}};
}

std::vector<PpdevParallelPort::Mapping> PpdevParallelPort::MapFromSettings(
    const platform::SettingsBackend& settings, const std::string& app) {
  std::vector<Mapping> result;
  const char* keys[] = {"LPT1", "LPT2", "LPT3"};
  std::vector<Mapping> defaults = DefaultMap();
  // Keys and defaults pair up by index, so DefaultMap() must keep its entries in the order of the
  // keys and have no more of them.
  for (std::size_t i = 0; i < defaults.size(); ++i) {
    std::optional<std::string> v = settings.read(app, "Ports", keys[i]);
    // An empty value keeps the default; only "none", in any letter case, drops the base.
    if (!v || v->empty()) {
      result.push_back(defaults[i]);
    } else if (lower(*v) != "none") {
      result.push_back({defaults[i].base, *v});
    }
  }
  return result;
}

PpdevParallelPort::PpdevParallelPort(std::vector<Mapping> map, Log log) : log_(std::move(log)) {
  for (Mapping& m : map) devices_.push_back(Device{std::move(m)});
}

PpdevParallelPort::~PpdevParallelPort() {
  for (Device& d : devices_) {
    // A descriptor is stored only after a successful claim, so a device open here is also claimed.
    if (d.fd < 0) continue;
    ioctl(d.fd, PPRELEASE);
    ::close(d.fd);
  }
}

void PpdevParallelPort::log(const std::string& line) const {
  if (log_) log_(line);
}

int PpdevParallelPort::ensureOpen(Device& d) {
  if (d.fd >= 0) return 0;
  if (d.error != 0) return d.error;
  const std::string where = "Parallel port " + hex(d.map.base) + " (" + d.map.device + ")";
  int fd = ::open(d.map.device.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    d.error = errno;
    log(where + ": cannot open: " + std::strerror(d.error));
    return d.error;
  }
  if (ioctl(fd, PPCLAIM) != 0) {
    // Saved before close(), which may change errno.
    d.error = errno;
    ::close(fd);
    log(where + ": cannot claim the port: " + std::strerror(d.error));
    return d.error;
  }
  d.fd = fd;
  return 0;
}

int PpdevParallelPort::writeByte(std::uint16_t address, std::uint8_t value) {
  for (Device& d : devices_) {
    const bool data = address == d.map.base;
    const bool control = address == d.map.base + 2;
    if (!data && !control) continue;
    if (int err = ensureOpen(d)) return err;
    // A control byte of 0x04 goes out as 0x0F (0x04 ^ 0x0B); data bytes pass unchanged.
    unsigned char byte = control ? static_cast<unsigned char>(value ^ kControlInverted) : value;
    if (ioctl(d.fd, control ? PPWCONTROL : PPWDATA, &byte) == 0) return 0;
    // Kept before logging, which may overwrite errno.
    int err = errno;
    if (!d.writeFailureLogged) {
      d.writeFailureLogged = true;
      log("Parallel port " + hex(d.map.base) + " (" + d.map.device +
          "): write failed: " + std::strerror(err));
    }
    return err;
  }
  if (refusedLogged_.insert(address).second)
    log("Parallel port write to " + hex(address) + " refused: not a configured port address");
  return ENXIO;
}

}  // namespace vexo::posix
