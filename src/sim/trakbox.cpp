/*
 * Switches between an echoing terminal mode and a host mode that executes CR-ended commands. In
 * host mode onByte builds and logs the command, command applies the fault and adds position
 * reports, execute changes the mount or radio state, and answer appends the prompt and sends. An
 * empty result from execute means success, since the prompt alone is the acknowledgement.
 */
#include "sim/trakbox.h"

#include <cstdio>
#include <cstdlib>

namespace vexo::sim {

namespace {

constexpr const char* kPrompt = "\r\nBox>>";
constexpr const char* kError = "\r\nERROR";
constexpr std::size_t kMaxLine = 64;

bool allDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string tenths(double degrees) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", degrees);
  return buf;
}

}  // namespace

void TrakBoxSim::onByte(std::uint8_t byte, DeviceWire& wire) {
  const char c = static_cast<char>(byte);
  if (!hostMode) {
    if (c == '7') {
      hostMode = true;
      answer("", wire, faults.take());
    } else if (faults.current() != DeviceFaults::Mode::Silent) {
      // The echo only looks at the current fault and does not take it, so typing in terminal mode
      // leaves it for a later answer.
      wire.send(std::string(1, c), 0);  // a terminal echoes what is typed
    }
    return;
  }
  if (c == '\n') return;
  // Counts only as the first character of a line; a Q further in is ordinary command text. It
  // sends no answer and takes no fault.
  if (c == 'Q' && line_.empty()) {  // terminal mode at once, CR or not
    hostMode = false;
    commands_.push_back("Q");
    return;
  }
  if (c == '7' && line_.empty()) {  // already in host mode: prompt again
    answer("", wire, faults.take());
    return;
  }
  if (c != '\r') {
    if (line_.size() < kMaxLine) line_.push_back(c);
    return;
  }
  std::string cmd = std::move(line_);
  line_.clear();
  commands_.push_back(cmd);
  command(cmd, wire);
}

void TrakBoxSim::command(const std::string& cmd, DeviceWire& wire) {
  const DeviceFaults::Mode fault = faults.take();
  if (fault == DeviceFaults::Mode::Reject) {
    answer(kError, wire, fault);
    return;
  }
  const double now = wire.now();
  std::string text = execute(cmd, now);
  // Only an accepted move has empty text here. Each report carries its own prompt, so with
  // reportsBeforeAck at 2 the sender sees three prompts, the last one added by answer.
  if (text.empty() && cmd.rfind("AZ", 0) == 0)
    for (int i = 0; i < reportsBeforeAck; ++i) text = report(now) + kPrompt + text;
  answer(text, wire, fault);
}

std::string TrakBoxSim::execute(const std::string& cmd, double now) {
  // The layout is fixed: in "AZ180 EL45" the azimuth is characters 2 to 4 and the elevation 8 and
  // 9. "AZ90 EL45" is one short and ends as an error.
  if (cmd.size() == 10 && cmd.rfind("AZ", 0) == 0 && cmd.substr(5, 3) == " EL") {
    const std::string a = cmd.substr(2, 3), e = cmd.substr(8, 2);
    if (!allDigits(a) || !allDigits(e)) return kError;
    const int az = std::atoi(a.c_str()), el = std::atoi(e.c_str());
    if (az > 360 || el > 90) return kError;
    mount.command(now, az, el);
    return "";
  }
  // An empty command gives an empty op and falls through to the error at the end.
  const std::string op = cmd.substr(0, 2), arg = cmd.size() > 2 ? cmd.substr(2) : "";
  if (op == "FD" || op == "FU") {
    // At least eight digits are needed: "FD14580000" stores 14580000 * 10 = 145800000 Hz.
    if (!allDigits(arg) || arg.size() < 8) return kError;
    (op == "FD" ? rxHz : txHz) = std::atoll(arg.c_str()) * 10;
    return "";
  }
  if (op == "MD" || op == "MU") {
    if (arg != "FM" && arg != "USB" && arg != "LSB") return kError;
    (op == "MD" ? rxMode : txMode) = arg;
    return "";
  }
  return kError;
}

std::string TrakBoxSim::report(double now) const {
  // Called after the move was accepted, so the target is already the new one while the actual
  // angle is still where the slew starts.
  std::string r = "\r\nAZ=" + tenths(mount.targetAz()) + "/" + tenths(mount.azimuth(now));
  if (!reportWithoutEl) r += " EL=" + tenths(mount.targetEl()) + "/" + tenths(mount.elevation(now));
  return r;
}

void TrakBoxSim::answer(std::string text, DeviceWire& wire, DeviceFaults::Mode fault) {
  if (fault == DeviceFaults::Mode::Silent || fault == DeviceFaults::Mode::EchoOnly) return;
  text += kPrompt;
  if (fault == DeviceFaults::Mode::Garbled)
    for (char& c : text) c = static_cast<char>(c ^ 0x55);
  const double late = fault == DeviceFaults::Mode::Late ? faults.lateSeconds : 0;
  wire.send(text, turnaroundSeconds + late);
}

void RegisterTrakBoxDevices() {
  RegisterDevice("TrakBox", [](const DeviceOptions&) -> std::unique_ptr<SimDevice> {
    return std::make_unique<TrakBoxSim>();
  });
}

}  // namespace vexo::sim
