/*
 * Collects CR-ended commands, runs them against the mount and sends back whatever text results.
 * onByte owns the framing, the command log and the fault handling, while execute only maps a
 * command to an answer, with an empty string meaning silence. Azimuths are multiplied by azScale_
 * on the way in and divided by it on the way out, so the mount itself always works in true
 * degrees.
 */
#include "sim/rotor_gs232.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace vexo::sim {

namespace {

constexpr std::size_t kMaxLine = 64;

std::string threeDigits(const char* prefix, double degrees) {
  char buf[16];
  // Rounds to the nearest whole degree, so 89.6 is reported as 090.
  std::snprintf(buf, sizeof buf, "%s%03d", prefix, static_cast<int>(std::lround(degrees)));
  return buf;
}

// "Waaa eee": two unsigned integers of up to three digits.
bool parseW(const std::string& cmd, int& az, int& el) {
  unsigned a = 0, e = 0;
  int used = 0;
  if (std::sscanf(cmd.c_str(), "W%3u %3u%n", &a, &e, &used) != 2) return false;
  // %n stores how many characters were consumed: "W123 045x" gives 8 of 9, so the trailing x makes
  // the command fail.
  if (static_cast<std::size_t>(used) != cmd.size()) return false;
  az = static_cast<int>(a);
  el = static_cast<int>(e);
  return true;
}

}  // namespace

void Gs232Sim::onByte(std::uint8_t byte, DeviceWire& wire) {
  // Ignoring LF lets CR LF senders work without an extra empty command. A bare CR does count as
  // one and, without a fault, is answered "?>".
  if (byte == '\n') return;
  if (byte != '\r') {
    if (line_.size() < kMaxLine) line_.push_back(static_cast<char>(byte));
    return;
  }
  std::string cmd = std::move(line_);
  line_.clear();
  // Makes commands case-insensitive, which also means commands() shows them in upper case. The
  // unsigned char cast keeps bytes above 127 within toupper's domain.
  for (char& c : cmd) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  commands_.push_back(cmd);

  const DeviceFaults::Mode fault = faults.take();
  if (fault == DeviceFaults::Mode::Silent || fault == DeviceFaults::Mode::EchoOnly) return;
  // Reject bypasses execute, which is why the mount stays untouched.
  std::string answer = fault == DeviceFaults::Mode::Reject ? "?>" : execute(cmd, wire.now());
  if (answer.empty()) return;
  if (fault == DeviceFaults::Mode::Garbled)
    for (char& c : answer) c = static_cast<char>(c ^ 0x55);
  answer += "\r\n";
  const double late = fault == DeviceFaults::Mode::Late ? faults.lateSeconds : 0;
  wire.send(answer, turnaroundSeconds + late);
}

std::string Gs232Sim::execute(const std::string& cmd, double now) {
  int az = 0, el = 0;
  if (parseW(cmd, az, el)) {
    // The limit applies to true degrees: on the scaled unit W360 gives 360 * 1.25 = 450 and
    // passes, W361 gives 451.25 and is refused.
    if (az * azScale_ > 450 || el > 180) return "?>";
    mount.command(now, az * azScale_, el);
    return "";
  }
  if (cmd == "S") {
    mount.stop(now);
    return "";
  }
  if (cmd == "C") return azimuthAnswer(now);
  if (cmd == "B") return elevationAnswer(now);
  if (cmd == "C2")
    return azimuthAnswer(now) + (form_ == Gs232Form::B ? "  " : "") + elevationAnswer(now);
  return "?>";
}

std::string Gs232Sim::azimuthAnswer(double now) const {
  return threeDigits(form_ == Gs232Form::A ? "+0" : "AZ=", mount.azimuth(now) / azScale_);
}

std::string Gs232Sim::elevationAnswer(double now) const {
  return threeDigits(form_ == Gs232Form::A ? "+0" : "EL=", mount.elevation(now));
}

void RegisterGs232Devices() {
  RegisterDevice("GS-232", [](const DeviceOptions&) -> std::unique_ptr<SimDevice> {
    return std::make_unique<Gs232Sim>(Gs232Form::A);
  });
  RegisterDevice("GS-232B", [](const DeviceOptions&) -> std::unique_ptr<SimDevice> {
    return std::make_unique<Gs232Sim>(Gs232Form::B);
  });
  RegisterDevice("GS-232-450", [](const DeviceOptions&) -> std::unique_ptr<SimDevice> {
    return std::make_unique<Gs232Sim>(Gs232Form::A, true);
  });
}

}  // namespace vexo::sim
