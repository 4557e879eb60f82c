/*
 * Plays the radio's side of a CI-V bus: it assembles frames byte by byte, applies the command to
 * the state and sends back one answer frame. Control runs from onByte through handleFrame to
 * execute, which picks a handler by command byte; handlers return only the answer's body, and
 * handleFrame adds the addressing and any fault. The model row decides which commands are accepted
 * and which frequencies are in band. Commands act on the selected VFO of the selected receiver, so
 * a selection must come before the frequency or mode meant for it.
 */
#include "sim/icom_civ.h"

#include <utility>

namespace vexo::sim {

namespace {

constexpr std::uint8_t kPreamble = 0xFE;
constexpr std::uint8_t kEnd = 0xFD;
constexpr std::uint8_t kOk = 0xFB;
constexpr std::uint8_t kNg = 0xFA;
constexpr std::size_t kMaxFrame = 64;  // longer runs without an end byte are line noise

constexpr long long MHz(double mhz) {
  // Adding half a hertz before truncating keeps a product that lands just below a whole number, as
  // decimal fractions can, from losing 1 Hz.
  return static_cast<long long>(mhz * 1e6 + 0.5);
}

const std::string kAck(1, static_cast<char>(kOk));
const std::string kNak(1, static_cast<char>(kNg));

std::uint8_t byteAt(std::string_view s, std::size_t i) {
  return static_cast<std::uint8_t>(s[i]);
}

}  // namespace

const std::vector<CivModel>& CivModels() {
  // Built once and not changed afterwards, so simulators and registered factories can hold
  // references and pointers to its rows.
  static const std::vector<CivModel> models = {
      {"IC-821",
       0x4C,
       CivLayout::MainSub,
       {{MHz(144), MHz(148)}, {MHz(430), MHz(450)}},
       MHz(145.9),
       MHz(435.8)},
      {"IC-910",
       0x60,
       CivLayout::MainSub,
       {{MHz(144), MHz(148)}, {MHz(430), MHz(450)}, {MHz(1240), MHz(1300)}},
       MHz(145.9),
       MHz(435.8),
       true,
       true},
      {"IC-970",
       0x2E,
       CivLayout::MainSub,
       {{MHz(144), MHz(148)}, {MHz(430), MHz(450)}, {MHz(1240), MHz(1300)}},
       MHz(145.9),
       MHz(435.8)},
      {"IC-275", 0x10, CivLayout::VfoAB, {{MHz(144), MHz(148)}}, MHz(145.9), 0},
      {"IC-475", 0x14, CivLayout::VfoAB, {{MHz(430), MHz(450)}}, MHz(435.8), 0},
      {"IC-746",
       0x56,
       CivLayout::VfoAB,
       {{MHz(0.03), MHz(60)}, {MHz(144), MHz(148)}},
       MHz(145.9),
       0},
      {"IC-706",
       0x48,
       CivLayout::VfoAB,
       {{MHz(0.03), MHz(60)}, {MHz(144), MHz(148)}},
       MHz(145.9),
       0},
      {"IC-R7000",
       0x08,
       CivLayout::Receiver,
       {{MHz(25), MHz(1000)}, {MHz(1025), MHz(2000)}},
       MHz(145.9),
       0},
      {"IC-R8500", 0x4A, CivLayout::Receiver, {{MHz(0.1), MHz(2000)}}, MHz(145.9), 0},
      {"CI-V", 0xDD, CivLayout::Rotor, {{0, 9999999999LL}}, 0, 0},
  };
  return models;
}

const CivModel* FindCivModel(std::string_view name) {
  for (const auto& m : CivModels())
    if (m.name == name) return &m;
  return nullptr;
}

// Each byte holds two digits, the higher in the upper nibble. 145900000 becomes 00 00 90 45 01.
// Digits that don't fit in `bytes` are dropped from the top.
std::string CivEncodeHz(long long hz, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) {
    int lo = static_cast<int>(hz % 10);
    hz /= 10;
    int hi = static_cast<int>(hz % 10);
    hz /= 10;
    out.push_back(static_cast<char>(hi << 4 | lo));
  }
  return out;
}

long long CivDecodeBcd(std::string_view bytes) {
  long long value = 0;
  // Starts at the last byte, which holds the most significant pair: 00 00 90 45 01 builds up as 1,
  // 145, 14590 and so on to 145900000. Empty input gives 0.
  for (std::size_t i = bytes.size(); i-- > 0;) {
    int hi = byteAt(bytes, i) >> 4, lo = byteAt(bytes, i) & 0x0F;
    if (hi > 9 || lo > 9) return -1;
    value = value * 100 + hi * 10 + lo;
  }
  return value;
}

std::shared_ptr<IcomCivSim> IcomCivSim::Make(std::string_view model, int address) {
  const CivModel* row = FindCivModel(model);
  return row ? std::make_shared<IcomCivSim>(*row, address) : nullptr;
}

// The simulator keeps a reference to the row, so the row must outlive it. Both VFOs of a receiver
// start on the same frequency.
IcomCivSim::IcomCivSim(const CivModel& model, int address)
    : SimDevice(model.name),
      row_(model),
      address_(static_cast<std::uint8_t>(address >= 0 ? address : model.address)) {
  int count = model.layout == CivLayout::MainSub ? 2 : 1;
  state.receivers.resize(count);
  for (int r = 0; r < count; ++r) {
    long long hz = r == 0 ? model.mainHz : model.subHz;
    state.receivers[r].vfo[0].hz = state.receivers[r].vfo[1].hz = hz;
  }
}

void IcomCivSim::onByte(std::uint8_t byte, DeviceWire& wire) {
  // The bus carries the controller's bytes back to it, radio on or off.
  if (faults.current() != DeviceFaults::Mode::Silent) wire.echo(std::string(1, char(byte)));

  // A frame starts only on a preamble byte, and a second one must follow or the start is
  // discarded. Further preamble bytes are popped again, so the address always sits at index 2.
  if (frame_.empty() && byte != kPreamble) return;  // noise between frames
  frame_.push_back(static_cast<char>(byte));
  if (frame_.size() == 2 && byte != kPreamble) frame_.clear();
  // A longer preamble (FE FE FE ...) is still one preamble.
  if (frame_.size() == 3 && byte == kPreamble) frame_.pop_back();
  if (byte == kEnd) {
    handleFrame(wire);
    frame_.clear();
  } else if (frame_.size() > kMaxFrame) {
    frame_.clear();
  }
}

void IcomCivSim::handleFrame(DeviceWire& wire) {
  // FE FE to from cmd [data] FD
  if (frame_.size() < 6) return;
  // In FE FE 60 E0 03 FD, the radio at 60 is asked by E0 to run command 03. The six bytes are the
  // minimum, and leave no data.
  std::uint8_t to = byteAt(frame_, 2), from = byteAt(frame_, 3), cmd = byteAt(frame_, 4);
  bool broadcast = to == 0x00;
  if (to != address_ && !broadcast) return;
  // Frames are recorded before faults and power are looked at, so a command that gets no answer
  // still appears in frames(). One for another address is neither recorded nor counted against a
  // fault.
  frames_.push_back(frame_);

  // Counting happens once the end byte is in, after its echo. A Silent fault with a count of one
  // therefore suppresses the echo of the entire frame, the end byte included.
  auto fault = faults.take();
  if (fault == DeviceFaults::Mode::Silent || fault == DeviceFaults::Mode::EchoOnly) return;
  if (!state.powered && !(cmd == 0x18 && frame_.size() == 7 && byteAt(frame_, 5) == 0x01))
    return;  // switched off: only listens for power-on

  std::string answer = fault == DeviceFaults::Mode::Reject
                           ? kNak
                           : execute(cmd, std::string_view(frame_).substr(5, frame_.size() - 6));
  // A broadcast command has taken effect by now; only the answer is withheld.
  if (broadcast) return;

  std::string reply;
  reply += static_cast<char>(kPreamble);
  reply += static_cast<char>(kPreamble);
  reply += static_cast<char>(from);
  reply += static_cast<char>(address_);
  reply += answer;
  // The command has already been carried out, so the state changes even though the answer is
  // unreadable. The end byte is added afterwards and stays intact, so the controller still sees
  // where the frame stops.
  if (fault == DeviceFaults::Mode::Garbled)
    for (char& c : reply) c = static_cast<char>(c ^ 0x55);
  reply += static_cast<char>(kEnd);
  double delay = turnaroundSeconds + (fault == DeviceFaults::Mode::Late ? faults.lateSeconds : 0);
  wire.send(reply, delay);
}

std::string IcomCivSim::execute(std::uint8_t cmd, std::string_view data) {
  CivVfo& vfo = state.receivers[state.selected].active();
  switch (cmd) {
    case 0x02:
      return data.empty() ? bandEdges() : kNak;
    case 0x03:
      return data.empty() ? std::string(1, char(0x03)) + CivEncodeHz(vfo.hz) : kNak;
    case 0x04:
      if (!data.empty()) return kNak;
      // A mode set without a filter byte is stored as -1 and read back as filter 01.
      return std::string{char(0x04), char(vfo.mode), char(vfo.filter < 0 ? 0x01 : vfo.filter)};
    case 0x05:
      return setFrequency(data);
    case 0x06:
      return setMode(data);
    case 0x07:
      return selectVfo(data);
    case 0x08:
      if (row_.layout == CivLayout::Rotor) return kNak;
      state.memoryMode = true;
      return kAck;
    case 0x0F:
      return setSplit(data);
    case 0x15:
      if (data.size() != 1 || byteAt(data, 0) != 0x02) return kNak;
      // The meter value goes out most significant pair first, the reverse of a frequency, so the
      // two encoded bytes are swapped: 120 encodes as 20 01 and is sent as 01 20.
      return std::string{char(0x15), char(0x02)} + CivEncodeHz(state.sMeter, 2).substr(1, 1) +
             CivEncodeHz(state.sMeter, 2).substr(0, 1);
    case 0x18:
      return power(data);
    case 0x1A:
      if (!row_.satelliteMode || data.empty() || byteAt(data, 0) != 0x07) return kNak;
      return onOff(cmd, data, state.satelliteMode);
    case 0x1C:
      if (!row_.transmitState || data.empty() || byteAt(data, 0) != 0x00) return kNak;
      return onOff(cmd, data, state.transmitting);
    default:
      return kNak;
  }
}

std::string IcomCivSim::setFrequency(std::string_view data) {
  if (data.size() != 4 && data.size() != 5) return kNak;
  long long hz = CivDecodeBcd(data);
  if (hz < 0) return kNak;
  if (row_.layout == CivLayout::Rotor) {
    // 45180 means elevation 45 and azimuth 180. The raw number is also stored as the frequency, so
    // command 03 reads the position back.
    azimuth_ = static_cast<int>(hz % 1000);
    elevation_ = static_cast<int>(hz / 1000);
    state.receivers[0].active().hz = hz;
    return kAck;
  }
  // Noted before the check below, so a refused frequency is recorded too. One refused only because
  // the other receiver holds its band is in band and is not.
  noteTuned(hz, bandOf(hz) != nullptr);
  if (!frequencyAllowed(hz)) return kNak;
  state.receivers[state.selected].active().hz = hz;
  return kAck;
}

std::string IcomCivSim::setMode(std::string_view data) {
  if (row_.layout == CivLayout::Rotor || data.empty() || data.size() > 2) return kNak;
  std::uint8_t mode = byteAt(data, 0);
  if (mode > 0x08) return kNak;
  if (data.size() == 2 && byteAt(data, 1) > 0x03) return kNak;
  CivVfo& vfo = state.receivers[state.selected].active();
  vfo.mode = mode;
  vfo.filter = data.size() == 2 ? byteAt(data, 1) : -1;
  return kAck;
}

std::string IcomCivSim::selectVfo(std::string_view data) {
  if (row_.layout == CivLayout::Rotor) return kNak;
  if (data.empty()) {  // VFO mode
    state.memoryMode = false;
    return kAck;
  }
  if (data.size() != 1 || row_.layout == CivLayout::Receiver) return kNak;
  CivReceiver& rx = state.receivers[state.selected];
  switch (byteAt(data, 0)) {
    case 0x00:
    case 0x01:
      rx.selectedVfo = byteAt(data, 0);
      state.memoryMode = false;
      return kAck;
    case 0xA0:  // A = B
      rx.vfo[1] = rx.vfo[0];
      return kAck;
    case 0xB0:  // exchange main and sub, or A and B on a single receiver
      // Whole receivers change places, with both VFOs and the VFO selection, while state.selected
      // stays put. This is how main reaches the sub's band: with main on 145.9 MHz and sub on
      // 435.8, setting main to 435 is refused until the exchange has been made.
      if (row_.layout == CivLayout::MainSub)
        std::swap(state.receivers[0], state.receivers[1]);
      else
        std::swap(rx.vfo[0], rx.vfo[1]);
      return kAck;
    case 0xD0:
    case 0xD1:
      if (row_.layout != CivLayout::MainSub) return kNak;
      state.selected = byteAt(data, 0) == 0xD0 ? 0 : 1;
      return kAck;
    default:
      return kNak;
  }
}

std::string IcomCivSim::setSplit(std::string_view data) {
  if (data.size() != 1 || row_.layout == CivLayout::Rotor || row_.layout == CivLayout::Receiver)
    return kNak;
  switch (byteAt(data, 0)) {
    case 0x00:
      state.split = false;
      return kAck;
    case 0x01:
      state.split = true;
      return kAck;
    case 0x10:
      state.duplex = false;
      return kAck;
    default:
      return kNak;
  }
}

std::string IcomCivSim::power(std::string_view data) {
  if (data.size() != 1 || row_.layout != CivLayout::Receiver || byteAt(data, 0) > 0x01) return kNak;
  // Switching off is still acknowledged; from the next frame on, handleFrame ignores everything
  // but 18 01.
  state.powered = byteAt(data, 0) == 0x01;
  return kAck;
}

std::string IcomCivSim::onOff(std::uint8_t cmd, std::string_view data, bool& value) {
  // The first data byte is the sub-command and is repeated in the answer: 1A 07 reads back as 1A
  // 07 00 when the mode is off, while 1A 07 01 switches it on.
  if (data.size() == 1) return std::string{char(cmd), data[0], char(value ? 0x01 : 0x00)};
  if (data.size() != 2 || byteAt(data, 1) > 0x01) return kNak;
  value = byteAt(data, 1) == 0x01;
  return kAck;
}

std::string IcomCivSim::bandEdges() const {
  const CivBand* band = bandOf(state.receivers[state.selected].active().hz);
  if (!band || row_.layout == CivLayout::Rotor) return kNak;
  // With 145.9 MHz selected on an IC-910 the body is 02, 00 00 00 44 01, 2D, 00 00 00 48 01, for
  // 144 to 148 MHz.
  return std::string(1, char(0x02)) + CivEncodeHz(band->lowHz) + char(0x2D) +
         CivEncodeHz(band->highHz);
}

// Both edges belong to the band. The result points into the model row, so equal pointers mean the
// same band, which frequencyAllowed relies on.
const CivBand* IcomCivSim::bandOf(long long hz) const {
  for (const auto& b : row_.bands)
    if (hz >= b.lowHz && hz <= b.highHz) return &b;
  return nullptr;
}

bool IcomCivSim::frequencyAllowed(long long hz) const {
  const CivBand* band = bandOf(hz);
  if (!band) return false;
  // Single-receiver layouts must leave here, because the index below needs two receivers.
  if (row_.layout != CivLayout::MainSub) return true;
  // Main and sub never share a band.
  const CivReceiver& other = state.receivers[1 - state.selected];
  return bandOf(other.active().hz) != band;
}

void RegisterIcomCivDevices() {
  for (const auto& m : CivModels()) {
    const CivModel* row = &m;
    RegisterDevice(m.name, [row](const DeviceOptions& o) -> std::unique_ptr<SimDevice> {
      return std::make_unique<IcomCivSim>(*row, o.address);
    });
  }
}

}  // namespace vexo::sim
