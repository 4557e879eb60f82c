/*
 * Turns a byte stream into commands and answers for a simulated receiver. onByte() collects a
 * line, records it in commands_, draws one fault for it and, unless the fault prevents it, passes
 * it to execute(), which hands tuning commands on to tune(). These two change the public state and
 * return the bare answer text, where an empty string means the receiver stays quiet. onByte()
 * alone adds the line ends and the delay, so framing stays the same for good, refused and garbled
 * answers.
 */
#include "sim/icom_pcr.h"

#include <cctype>
#include <cstdio>

namespace vexo::sim {

namespace {

constexpr std::size_t kMaxLine = 64;
const std::string kOk = "G000";
const std::string kError = "G001";

bool allDigits(std::string_view s) {
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return !s.empty();
}

// Two hex digits 00..FF, or -1.
int hexByte(std::string_view s) {
  // Works from the left, so "1F" gives 1 * 16 + 15 = 31. The -1 for a bad length or digit cannot
  // be mistaken for a value, as those end at 255.
  if (s.size() != 2) return -1;
  int v = 0;
  for (char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return -1;
    v = v * 16 + (std::isdigit(static_cast<unsigned char>(c))
                      ? c - '0'
                      : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10);
  }
  return v;
}

std::string hex2(int v) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
  return buf;
}

}  // namespace

void PcrSim::onByte(std::uint8_t byte, DeviceWire& wire) {
  if (byte != '\n') {
    // Bytes beyond the limit are dropped, but the line is still carried out, cut to 64 characters,
    // when its LF comes.
    if (line_.size() < kMaxLine) line_.push_back(static_cast<char>(byte));
    return;
  }
  std::string command = std::move(line_);
  line_.clear();
  if (!command.empty() && command.back() == '\r') command.pop_back();
  if (command.empty()) return;
  commands_.push_back(command);

  // Blank lines have returned by now, so they neither use up a fault nor show in commands().
  const DeviceFaults::Mode fault = faults.take();
  if (fault == DeviceFaults::Mode::Silent) return;
  if (fault == DeviceFaults::Mode::EchoOnly) {
    wire.send(command + "\r\n", turnaroundSeconds);
    return;
  }
  std::string answer;
  if (fault == DeviceFaults::Mode::Reject)
    answer = kError;
  else
    answer = execute(command);
  if (answer.empty()) return;
  // Only the answer is altered and the line ends are added afterwards: "G000" goes out as 0x12 and
  // "eee", still framed as a line.
  if (fault == DeviceFaults::Mode::Garbled)
    for (char& c : answer) c = static_cast<char>(c ^ 0x55);
  const double late = fault == DeviceFaults::Mode::Late ? faults.lateSeconds : 0;
  wire.send("\n" + answer + "\r\n", turnaroundSeconds + late);
}

std::string PcrSim::execute(const std::string& command) {
  // Power commands are heard at any time; H101 and H100 are not acknowledged.
  if (command == "H101" || command == "H100") {
    powered = command == "H101";
    return {};
  }
  if (command == "H1?") return powered ? "H101" : "H100";
  if (!powered) return {};

  if (command.rfind("K0", 0) == 0) return tune(command);
  if (command == "I1?") return "I1" + hex2(signal);
  if (command == "G300" || command == "G301") {
    autoUpdate = command == "G301";
    return kOk;
  }
  if (command == "G4?") return "G412";
  if (command == "GD?") return "GD00";
  if (command.size() == 5 && command[0] == 'J') {
    // "J4080" has level 40 and value 80 hex, so volume becomes 128. A level other than 40 or 41 is
    // acknowledged without being stored.
    const int value = hexByte(command.substr(3));
    if (value < 0 || !std::isxdigit(static_cast<unsigned char>(command[1])) ||
        !std::isxdigit(static_cast<unsigned char>(command[2])))
      return kError;
    if (command.compare(1, 2, "40") == 0) volume = value;
    if (command.compare(1, 2, "41") == 0) squelch = value;
    return kOk;
  }
  return kOk;
}

std::string PcrSim::tune(const std::string& command) {
  // K0 + 10 digits + mode + filter + "00"
  if (command.size() != 18 || !allDigits(command.substr(2))) return kError;
  const std::string m = command.substr(12, 2);
  const std::string f = command.substr(14, 2);
  if (m != "00" && m != "01" && m != "02" && m != "03" && m != "05" && m != "06") return kError;
  if (f < "00" || f > "04" || command.compare(16, 2, "00") != 0) return kError;
  const long long want = std::stoll(command.substr(2, 10));
  const bool inBand = want >= 10'000 && want <= 1'300'000'000LL;  // 10 kHz to 1300 MHz
  // Reported before the refusal, so an attempt outside the range is noted too, while hz, mode and
  // filter change only once all checks have passed.
  noteTuned(want, inBand);
  if (!inBand) return kError;
  hz = want;
  mode = m;
  filter = f;
  return kOk;
}

void RegisterPcrDevices() {
  RegisterDevice("PCR-1000", [](const DeviceOptions&) -> std::unique_ptr<SimDevice> {
    return std::make_unique<PcrSim>();
  });
}

}  // namespace vexo::sim
