/*
 * Plays the receiver's end of a serial wire. onByte() gathers characters up to a CR, records the
 * command and asks `faults` how to treat it; unless the fault says otherwise, execute() reads or
 * changes the public fields and returns the answer text. onByte() then adds CR LF and the delay,
 * so execute() deals in bare text only.
 */
#include "sim/aor_receivers.h"

#include <cctype>

namespace vexo::sim {

namespace {

constexpr std::size_t kMaxLine = 64;
const std::string kRefused = "?";

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Pads with zeros on the left: 145900000 becomes "0145900000". The size test keeps the unsigned
// subtraction from wrapping on longer numbers.
std::string tenDigits(long long hz) {
  std::string d = std::to_string(hz);
  return std::string(d.size() < 10 ? 10 - d.size() : 0, '0') + d;
}

}  // namespace

std::unique_ptr<AorReceiverSim> AorReceiverSim::Make(std::string_view model) {
  if (model != "AR-8000" && model != "AR-5000") return nullptr;
  return std::unique_ptr<AorReceiverSim>(
      new AorReceiverSim(std::string(model), model == "AR-5000"));
}

void AorReceiverSim::onByte(std::uint8_t byte, DeviceWire& wire) {
  if (byte == '\n') return;
  if (byte != '\r') {
    // Characters past the limit are dropped. The cut command is still refused, since the longest
    // one execute() accepts has 12 characters.
    if (line_.size() < kMaxLine) line_.push_back(static_cast<char>(byte));
    return;
  }
  std::string command = std::move(line_);
  line_.clear();
  commands_.push_back(command);

  // One fault is taken per complete command, after it was recorded, so commands() also lists those
  // that get no answer.
  const DeviceFaults::Mode fault = faults.take();
  if (fault == DeviceFaults::Mode::Silent) return;
  if (fault == DeviceFaults::Mode::EchoOnly) {
    wire.send(command + "\r", turnaroundSeconds);
    return;
  }
  // Reject skips execute(), so no field changes. With Garbled and Late the command does take
  // effect and only its answer suffers.
  std::string answer = fault == DeviceFaults::Mode::Reject ? kRefused : execute(command);
  if (fault == DeviceFaults::Mode::Garbled)
    for (char& c : answer) c = static_cast<char>(c ^ 0x55);
  const double late = fault == DeviceFaults::Mode::Late ? faults.lateSeconds : 0;
  wire.send(answer + "\r\n", turnaroundSeconds + late);
}

bool AorReceiverSim::modeDigitValid(char digit) const {
  return digit >= '0' && digit <= (ar5000_ ? '4' : '5');
}

std::string AorReceiverSim::status() const {
  std::string s = std::string("V") + vfo + " RF" + tenDigits(hz) + " ST" + step + " AU0 MD" + mode;
  if (ar5000_) s += std::string(" BW") + bandwidth;
  return s + " AT0";
}

std::string AorReceiverSim::execute(const std::string& command) {
  if (command.size() < 2) return kRefused;
  std::string verb = command.substr(0, 2);
  for (char& c : verb) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string arg = command.substr(2);
  // Set before the verb is checked, so a refused command of two or more characters also takes
  // remote control.
  remote = true;

  if (verb == "RX" && arg.empty()) return status();
  if (verb == "EX" && arg.empty()) {
    remote = false;
    return {};
  }
  if (verb == "RF") {
    if (arg.empty()) return "RF" + tenDigits(hz);
    // Ten digits at most also keeps stoll within range.
    if (!allDigits(arg) || arg.size() > 10) return kRefused;
    const long long want = std::stoll(arg);
    // The receivers' ranges: AR-8000 500 kHz to 1900 MHz, AR-5000 10 kHz to 2600 MHz.
    const bool inBand = ar5000_ ? want >= 10'000 && want <= 2'600'000'000LL
                                : want >= 500'000 && want <= 1'900'000'000LL;
    // Reported before the refusal, so out-of-range requests are noted too.
    noteTuned(want, inBand);
    if (!inBand) return kRefused;
    hz = want;
    return {};
  }
  if (verb == "MD") {
    if (arg.empty()) return std::string("MD") + mode;
    if (arg.size() != 1 || !modeDigitValid(arg[0])) return kRefused;
    mode = arg[0];
    return {};
  }
  if (verb == "BW" && ar5000_) {
    if (arg.empty()) return std::string("BW") + bandwidth;
    if (arg.size() != 1 || arg[0] < '0' || arg[0] > '6') return kRefused;
    bandwidth = arg[0];
    return {};
  }
  if (verb == "ST") {
    if (arg.empty()) return "ST" + step;
    if (!allDigits(arg) || arg.size() != 6) return kRefused;
    // Kept as text so the leading zeros return in answers.
    step = arg;
    return {};
  }
  if (verb[0] == 'V' && verb[1] >= 'A' && verb[1] <= 'E' && arg.empty()) {
    // There is one `hz` for all five letters; picking another changes only the letter status()
    // shows.
    vfo = verb[1];
    return {};
  }
  return kRefused;
}

void RegisterAorDevices() {
  for (const char* name : {"AR-8000", "AR-5000"}) {
    // Capturing the pointer is enough, because string literals outlive the loop.
    RegisterDevice(name, [name](const DeviceOptions&) -> std::unique_ptr<SimDevice> {
      return AorReceiverSim::Make(name);
    });
  }
}

}  // namespace vexo::sim
