/*
 * Assembles serial bytes into text lines and turns each non-empty line into a mount move or a
 * position answer. onByte gathers and records the line, takes the fault that applies to it and
 * passes both to execute. Mount positions are computed from the wire's clock at that moment, so
 * nothing has to tick between lines.
 */
#include "sim/rotor_easycomm.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <sstream>

namespace vexo::sim {

namespace {

constexpr std::size_t kMaxLine = 128;

std::optional<double> angle(const std::string& digits) {
  if (digits.empty()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // The end check refuses trailing text: "12.5x" parses as 12.5 but stops before the x.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return v;
}

std::string tenths(double degrees) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", degrees);
  return buf;
}

}  // namespace

void EasycommSim::onByte(std::uint8_t byte, DeviceWire& wire) {
  byteTimes_.push_back(wire.now());
  if (byte != '\r' && byte != '\n') {
    // Characters past the limit are dropped, yet the line still ends and runs in its shortened
    // form.
    if (line_.size() < kMaxLine) line_.push_back(static_cast<char>(byte));
    return;
  }
  if (line_.empty()) return;  // the LF after a CR
  std::string line = std::move(line_);
  line_.clear();
  lines_.push_back(line);
  const DeviceFaults::Mode fault = faults.take();
  if (fault == DeviceFaults::Mode::Silent || fault == DeviceFaults::Mode::EchoOnly) return;
  execute(line, wire, fault);
}

void EasycommSim::execute(const std::string& line, DeviceWire& wire, DeviceFaults::Mode fault) {
  std::istringstream words(line);
  std::string w;
  bool query = false, valid = true, any = false;
  std::optional<double> az, el;
  while (words >> w) {
    if (w == "AZ" || w == "EL") {
      query = true;
    } else if (w.rfind("AZ", 0) == 0) {
      az = angle(w.substr(2));
      // One bad word spoils the whole line: "AZ500 EL45" moves neither axis and adds one to
      // rejected_.
      valid = valid && az && *az >= 0 && *az <= 450;
      any = true;
    } else if (w.rfind("EL", 0) == 0) {
      el = angle(w.substr(2));
      valid = valid && el && *el >= 0 && *el <= 180;
      any = true;
    }
  }
  const double now = wire.now();
  if (any) {
    if (!valid || fault == DeviceFaults::Mode::Reject) {
      ++rejected_;
      return;
    }
    // An axis not named is retargeted to where it is now, so "AZ90" sent during an elevation slew
    // also halts the elevation.
    mount.command(now, az.value_or(mount.azimuth(now)), el.value_or(mount.elevation(now)));
    return;
  }
  if (!query) return;
  std::string answer = "AZ" + tenths(mount.azimuth(now)) + " EL" + tenths(mount.elevation(now));
  // The line ending is added after the corruption, so a garbled answer still ends in CR LF.
  if (fault == DeviceFaults::Mode::Garbled)
    for (char& c : answer) c = static_cast<char>(c ^ 0x55);
  const double late = fault == DeviceFaults::Mode::Late ? faults.lateSeconds : 0;
  wire.send(answer + "\r\n", turnaroundSeconds + late);
}

void RegisterEasycommDevices() {
  RegisterDevice("EASYCOMM-I", [](const DeviceOptions&) -> std::unique_ptr<SimDevice> {
    return std::make_unique<EasycommSim>();
  });
}

}  // namespace vexo::sim
