/*
 * Simulates two families of radios that take text commands, one ending them with ';' and the other
 * with CR. KenwoodTextSim::onByte() cuts the stream into commands, applies a fault and sends what
 * the family's execute() returns. In both families a command without a value reads and one with a
 * value sets, but KenwoodTsSim accepts a set silently while KenwoodHandheldSim answers with the
 * resulting value. Tables of models supply the bands, and RegisterKenwoodDevices() makes each row
 * available by name.
 */
#include "sim/kenwood.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace vexo::sim {

namespace {

constexpr std::size_t kMaxLine = 128;  // longer runs without a terminator are line noise

constexpr double MHz(double mhz) {
  return mhz * 1e6;
}

// Rounds to whole Hz and pads to eleven digits, so 145.9 MHz gives "00145900000". Rounding keeps a
// double a hair below a whole number from losing 1 Hz.
std::string digits11(double hz) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%011lld", static_cast<long long>(std::llround(hz)));
  return buf;
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A one-digit parameter in [lo, hi], or -1.
int digit(std::string_view arg, int lo, int hi) {
  if (arg.size() != 1 || !allDigits(arg)) return -1;
  int d = arg[0] - '0';
  return d >= lo && d <= hi ? d : -1;
}

// Callers check for eleven digits first; a double holds such numbers exactly. The copy supplies
// the closing null that strtod needs.
double parseHz(std::string_view s) {
  return std::strtod(std::string(s).c_str(), nullptr);
}

}  // namespace

// ---- framing and faults ------------------------------------------------------------------

void KenwoodTextSim::onByte(std::uint8_t byte, DeviceWire& wire) {
  const char c = static_cast<char>(byte);
  if (c != end_) {
    if (c != '\n') line_.push_back(c);  // a LF after the CR of the handhelds is ignored
    // The 129th character throws away the whole run, and collecting starts afresh with the next
    // byte.
    if (line_.size() > kMaxLine) line_.clear();
    return;
  }
  std::string command = std::move(line_);
  line_.clear();
  // An empty command, from two terminators in a row, is recorded as well and also draws a fault.
  commands_.push_back(command);
  const auto fault = faults.take();
  using Mode = DeviceFaults::Mode;
  // EchoOnly is treated like Silent here: the command is recorded but neither carried out nor sent
  // back.
  if (fault == Mode::Silent || fault == Mode::EchoOnly) return;
  std::string answer = fault == Mode::Reject ? unknown() : execute(command);
  if (answer.empty()) return;
  // The last character is left alone so that the terminator survives and the host still sees a
  // complete, though unreadable, answer.
  if (fault == Mode::Garbled)
    for (std::size_t i = 0; i + 1 < answer.size(); ++i)
      answer[i] = static_cast<char>(answer[i] ^ 0x55);
  double delay = turnaroundSeconds + (fault == Mode::Late ? faults.lateSeconds : 0);
  wire.send(answer, delay);
}

// ---- TS-790, TS-2000, TS-711, TS-811 -----------------------------------------------------

const std::vector<KenwoodTsSim::Row>& KenwoodTsSim::Models() {
  // Static, so references and pointers to rows stay valid; RegisterKenwoodDevices() relies on
  // this. TS-711 and TS-811 share a kind and differ only in id, band and starting frequency.
  static const std::vector<Row> rows = {
      {"TS-790",
       Kind::TS790,
       7,
       {{MHz(144), MHz(146)}, {MHz(430), MHz(440)}, {MHz(1240), MHz(1300)}},
       MHz(145.9),
       MHz(435.8)},
      {"TS-2000",
       Kind::TS2000,
       19,
       {{MHz(0.03), MHz(60)}, {MHz(142), MHz(152)}, {MHz(420), MHz(450)}, {MHz(1240), MHz(1300)}},
       MHz(145.9),
       MHz(435.8)},
      {"TS-711", Kind::TS711, 3, {{MHz(144), MHz(148)}}, MHz(145.9), MHz(145.9)},
      {"TS-811", Kind::TS711, 2, {{MHz(430), MHz(440)}}, MHz(435.8), MHz(435.8)},
  };
  return rows;
}

std::shared_ptr<KenwoodTsSim> KenwoodTsSim::Make(std::string_view model) {
  // The name must match exactly, including case; otherwise the result is null.
  for (const Row& r : Models())
    if (r.name == model) return std::make_shared<KenwoodTsSim>(r);
  return nullptr;
}

KenwoodTsSim::KenwoodTsSim(const Row& row) : KenwoodTextSim(row.name, ';'), row_(row) {
  rx[0].vfo[0].hz = row.mainHz;
  rx[0].vfo[1].hz = row.subHz;
  rx[1].vfo[0].hz = rx[1].vfo[1].hz = row.subHz;
  // On the TS-790 the two bands belong to its two receivers, so both VFOs of the first start on
  // the main frequency. On the TS-2000 the second VFO keeps the sub frequency set above.
  if (row.kind == Kind::TS790) rx[0].vfo[1].hz = row.mainHz;
}

int KenwoodTsSim::bandIndex(double hz) const {
  // Both band edges count as inside. The index also serves to tell whether two frequencies share a
  // band: on the TS-2000, 145.9 MHz gives 1 and 435.8 MHz gives 2.
  for (std::size_t i = 0; i < row_.bands.size(); ++i)
    if (hz >= row_.bands[i].lowHz && hz <= row_.bands[i].highHz) return static_cast<int>(i);
  return -1;
}

bool KenwoodTsSim::inBand(double hz) const {
  return bandIndex(hz) >= 0;
}

std::string KenwoodTsSim::frequency(int vfo, std::string_view arg) {
  const char* tag = vfo == 0 ? "FA" : "FB";
  Receiver& r = rx[current()];
  // No value means a read; below, a set is stored only after all checks and returns an empty
  // string, for which nothing is sent.
  if (arg.empty()) return tag + digits11(r.vfo[vfo].hz) + ";";
  if (arg.size() != 11 || !allDigits(arg)) return unknown();
  const double hz = parseHz(arg);
  // Noted before the refusals, so a frequency turned down only because the other side is on that
  // band is still noted as in band.
  noteTuned(std::llround(hz), inBand(hz));
  if (!inBand(hz)) return unknown();
  // The TS-790 keeps its main and sub receivers on different bands; so does the TS-2000 with
  // its two VFOs in satellite mode.
  const Receiver& other = rx[1 - control];
  // With one receiver on 145.9 MHz, setting the other to 146 MHz gives band 0 for both and is
  // refused.
  if (row_.kind == Kind::TS790 && bandIndex(hz) == bandIndex(other.vfo[other.rxVfo].hz))
    return unknown();
  if (row_.kind == Kind::TS2000 && satellite() && bandIndex(hz) == bandIndex(r.vfo[1 - vfo].hz))
    return unknown();
  r.vfo[vfo].hz = hz;
  return "";
}

std::string KenwoodTsSim::ifLine() {
  const Receiver& r = rx[current()];
  const Vfo& v = r.vfo[r.rxVfo];
  // Frequency, step, RIT/XIT offset, RIT, XIT, bank, channel, transmitting, mode, VFO, scan,
  // split, tone, tone number, shift: 38 characters with the ';'.
  std::string line = "IF" + digits11(v.hz) + "    " + "+00000" + "000" + "00" + "0";
  line += std::to_string(v.mode) + std::to_string(r.rxVfo) + "0";
  // Split shows as 1 when the flag is set or when sending and receiving use different VFOs.
  line += split || r.txVfo != r.rxVfo ? "1" : "0";
  line += "0000;";
  return line;
}

std::string KenwoodTsSim::execute(std::string_view command) {
  if (command.size() < 2) return unknown();
  const std::string_view cmd = command.substr(0, 2), arg = command.substr(2);
  // Handled ahead of the power check, since PS1 must work while the radio is off. A read in that
  // state gets no answer.
  if (cmd == "PS") {
    if (arg.empty()) return powered ? "PS1;" : "";
    int d = digit(arg, 0, 1);
    if (d < 0) return unknown();
    powered = d == 1;
    return "";
  }
  if (!powered) return "";
  const bool ts2000 = row_.kind == Kind::TS2000, ts790 = row_.kind == Kind::TS790;
  Receiver& r = rx[current()];
  if (cmd == "ID" && arg.empty()) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "ID%03d;", row_.id);
    return buf;
  }
  if (cmd == "IF" && arg.empty()) return ifLine();
  // The value is checked but not stored: a read gives 0 whatever was set.
  if (cmd == "AI") return arg.empty() ? "AI0;" : (digit(arg, 0, 4) < 0 ? unknown() : "");
  if (cmd == "FA") return frequency(0, arg);
  if (cmd == "FB") return frequency(1, arg);
  if (cmd == "MD") {
    Vfo& v = r.vfo[r.rxVfo];
    if (arg.empty()) return "MD" + std::to_string(v.mode) + ";";
    int d = digit(arg, 1, 9);
    // Modes are 1 to 9 without 6 and 8.
    if (d < 0 || d == 6 || d == 8) return unknown();
    v.mode = d;
    return "";
  }
  if (cmd == "SM") {
    if (ts2000) {
      // This model needs a digit naming the meter and repeats it: "SM0" with a reading of 12 gives
      // "SM00012;". The others take no digit and give "SM0012;".
      int which = digit(arg, 0, 1);
      if (which < 0) return unknown();
      char buf[32];
      std::snprintf(buf, sizeof buf, "SM%d%04d;", which, meter[which]);
      return buf;
    }
    if (!arg.empty()) return unknown();
    char buf[32];
    std::snprintf(buf, sizeof buf, "SM%04d;", meter[control]);
    return buf;
  }
  if (cmd == "DC" && ts790) {
    if (arg.empty()) return "DC" + std::to_string(control) + ";";
    int d = digit(arg, 0, 1);
    if (d < 0) return unknown();
    // From here on SM reads this side's meter, and frequency() compares bands with the opposite
    // receiver.
    control = d;
    return "";
  }
  if (cmd == "SA" && ts2000) {
    if (arg.empty()) return "SA" + sat + ";";
    if (arg.size() != 7 || !allDigits(arg)) return unknown();
    sat = std::string(arg);
    return "";
  }
  if ((cmd == "FR" || cmd == "FT") && ts2000) {
    // A reference, so the same lines read or set either the receiving or the transmitting choice.
    int& which = cmd == "FR" ? r.rxVfo : r.txVfo;
    if (arg.empty()) return std::string(cmd) + std::to_string(which) + ";";
    int d = digit(arg, 0, 2);
    if (d < 0) return unknown();
    which = d == 2 ? which : d;  // 2 = memory: the VFO choice stays
    return "";
  }
  if (cmd == "FN" && !ts2000) {
    if (arg.empty()) return "FN" + std::to_string(r.rxVfo) + ";";
    int d = digit(arg, 0, 2);
    if (d < 0) return unknown();
    // Moves receiving and transmitting together, so on these models split comes from the SP flag
    // alone. A 2 is accepted and changes nothing.
    if (d < 2) r.rxVfo = r.txVfo = d;
    return "";
  }
  if (cmd == "SP" && !ts2000) {
    if (arg.empty()) return std::string("SP") + (split ? "1;" : "0;");
    int d = digit(arg, 0, 1);
    if (d < 0) return unknown();
    split = d == 1;
    return "";
  }
  // Only checked, not stored. There is no read form: without a digit the command is refused.
  if (cmd == "SC" && ts790) return digit(arg, 0, 1) < 0 ? unknown() : "";
  return unknown();
}

// ---- TM-D700, TH-D7 ----------------------------------------------------------------------

const std::vector<KenwoodHandheldSim::Row>& KenwoodHandheldSim::Models() {
  static const std::vector<Row> rows = {
      {"TM-D700", {{MHz(118), MHz(174)}, {MHz(410), MHz(470)}}},
      {"TH-D7", {{MHz(118), MHz(174)}, {MHz(400), MHz(470)}}},
  };
  return rows;
}

std::shared_ptr<KenwoodHandheldSim> KenwoodHandheldSim::Make(std::string_view model) {
  for (const Row& r : Models())
    if (r.name == model) return std::make_shared<KenwoodHandheldSim>(r);
  return nullptr;
}

KenwoodHandheldSim::KenwoodHandheldSim(const Row& row) : KenwoodTextSim(row.name, '\r'), row_(row) {
  band[0].hz = MHz(145.9);
  band[1].hz = MHz(435.8);
}

std::string KenwoodHandheldSim::execute(std::string_view command) {
  // The name ends at the first blank. Without one the whole command is the name and the argument
  // is empty, which makes it a read.
  const std::size_t blank = command.find(' ');
  const std::string_view cmd = command.substr(0, blank);
  const std::string_view arg = blank == std::string_view::npos ? "" : command.substr(blank + 1);
  auto answer = [&](const std::string& params) { return std::string(cmd) + " " + params + "\r"; };

  if (cmd == "ID" && arg.empty()) return "ID " + row_.name + "\r";
  if (cmd == "BC") {
    if (!arg.empty()) {
      if (arg.size() != 3 || arg[1] != ',') return unknown();
      int c = digit(arg.substr(0, 1), 0, 1), t = digit(arg.substr(2, 1), 0, 1);
      // Both digits are checked before either is stored, so a bad second one leaves control and
      // transmit as they were.
      if (c < 0 || t < 0) return unknown();
      control = c;
      transmit = t;
    }
    return answer(std::to_string(control) + "," + std::to_string(transmit));
  }
  if (cmd == "FQ") {
    Band& b = band[control];
    if (!arg.empty()) {
      const std::size_t comma = arg.find(',');
      std::string_view hz = arg.substr(0, comma);
      // A set needs eleven digits, a comma and a step, as in "FQ 00145900000,0".
      if (hz.size() != 11 || !allDigits(hz) || comma == std::string_view::npos) return unknown();
      double f = parseHz(hz);
      noteTuned(std::llround(f),
                std::any_of(std::begin(row_.bands), std::end(row_.bands),
                            [f](const KenwoodBand& r) { return f >= r.lowHz && f <= r.highHz; }));
      const KenwoodBand& range = row_.bands[control];
      // Stricter than the check reported above, which accepts either band: 435.8 MHz while band 0
      // is in control is noted as in band but answered "N", and the frequency stays.
      if (f < range.lowHz || f > range.highHz) return "N\r";  // not on this band
      b.hz = f;
      b.step = std::atoi(std::string(arg.substr(comma + 1)).c_str());
    }
    return answer(digits11(b.hz) + "," + std::to_string(b.step));
  }
  if (cmd == "MD") {
    if (!arg.empty()) {
      int d = digit(arg, 0, 1);
      if (d < 0) return unknown();
      band[control].mode = d;
    }
    return answer(std::to_string(band[control].mode));
  }
  if (cmd == "BUF") {
    int which = digit(arg.substr(0, 1), 0, 1);
    if (which < 0) return unknown();
    // The first digit picks the buffer, but the whole argument is stored and sent back, digit
    // included.
    buffers[which] = std::string(arg);
    return answer(std::string(arg));
  }
  if (cmd == "VMC") {  // VFO / memory mode of a band: always VFO here
    int b = digit(arg.substr(0, 1), 0, 1);
    if (b < 0) return unknown();
    return answer(std::to_string(b) + ",0");
  }
  struct Switch {
    std::string_view name;
    int* value;
    int hi;
  };
  // Commands that only hold a small number share one path: name, where it is stored and its
  // highest value. "DTB 3" is stored, while "ARO 2" exceeds its limit of 1 and is refused.
  const Switch switches[] = {{"DTB", &dtb, 3}, {"ARO", &aro, 1}, {"SFT", &sft, 2},
                             {"CT", &ct, 1},   {"TO", &to, 1},   {"AI", &ai, 1}};
  for (const Switch& s : switches) {
    if (cmd != s.name) continue;
    if (!arg.empty()) {
      int d = digit(arg, 0, s.hi);
      if (d < 0) return unknown();
      *s.value = d;
    }
    return answer(std::to_string(*s.value));
  }
  return unknown();
}

void RegisterKenwoodDevices() {
  for (const auto& r : KenwoodTsSim::Models()) {
    // The factory runs long after this loop, so it captures a pointer to the row in the static
    // table, and each call builds a fresh device from it.
    const auto* row = &r;
    RegisterDevice(r.name, [row](const DeviceOptions&) -> std::unique_ptr<SimDevice> {
      return std::make_unique<KenwoodTsSim>(*row);
    });
  }
  for (const auto& r : KenwoodHandheldSim::Models()) {
    const auto* row = &r;
    RegisterDevice(r.name, [row](const DeviceOptions&) -> std::unique_ptr<SimDevice> {
      return std::make_unique<KenwoodHandheldSim>(*row);
    });
  }
}

}  // namespace vexo::sim
