/*
 * Simulates radios controlled by five-byte blocks. Bytes are gathered into a block, the block is
 * recorded, and a fault is taken for it that may drop it before it reaches the model. The model's
 * onBlock() then switches on the opcode and either changes its public fields or replies through
 * answer(), which applies the same fault to the reply. Tuning goes through one shared check
 * against the model's band table, so a frequency outside it leaves the VFO as it was. The last
 * part creates models by name and registers them.
 */
#include "sim/yaesu.h"

#include <utility>

namespace vexo::sim {

namespace {

constexpr std::size_t kBlock = 5;
// A block not finished within this time is dropped, seconds.
constexpr double kBlockTimeout = 0.5;

std::uint8_t at(std::string_view s, std::size_t i) {
  // The unsigned cast matters where char is signed: opcode 8E would otherwise compare as a
  // negative number. There is no bounds check, so callers rely on blocks being five bytes long.
  return static_cast<std::uint8_t>(s[i]);
}

// Four BCD bytes of `value` (eight digits), most significant pair first.
std::string bcd(long long value) {
  std::string out(4, '\0');
  // Filled from the last pair backwards: 14590000 gives 00, 00, 59, 14, stored as 14 59 00 00.
  // Digits beyond the eighth are lost, which in 10 Hz units means 1 GHz and up; the models
  // answering in this form tune no higher than 450 MHz.
  for (int i = 3; i >= 0; --i) {
    out[i] = static_cast<char>((value / 10 % 10) << 4 | value % 10);
    value /= 100;
  }
  return out;
}

// The value of BCD bytes, most significant pair first; -1 when a nibble is not a digit.
long long unbcd(std::string_view bytes) {
  long long v = 0;
  for (char c : bytes) {
    int high = static_cast<std::uint8_t>(c) >> 4, low = static_cast<std::uint8_t>(c) & 0x0F;
    if (high > 9 || low > 9) return -1;
    v = v * 100 + high * 10 + low;
  }
  return v;
}

constexpr long long MHz(double mhz) {
  // The cast truncates, so half a hertz is added first to keep a product just under a whole number
  // from losing 1 Hz.
  return static_cast<long long>(mhz * 1e6 + 0.5);
}

// The FT-847 / FT-817 frequency-and-mode frame.
std::string statusFrame(const YaesuVfo& v) {
  // The units digit of the frequency is dropped: 145900000 Hz in mode 08 becomes 14 59 00 00 08.
  return bcd(v.hz / 10) + static_cast<char>(v.mode);
}

}  // namespace

// ---- shared ------------------------------------------------------------------------------

const std::vector<YaesuBand>& YaesuBands(std::string_view model) {
  // Static, like the tables, because the function returns a reference that must outlive the call.
  static const std::vector<YaesuBand> none;
  static const std::vector<std::pair<std::string_view, std::vector<YaesuBand>>> tables = {
      {"FT-847",
       {{MHz(0.1), MHz(30)}, {MHz(36), MHz(76)}, {MHz(144), MHz(148)}, {MHz(430), MHz(450)}}},
      // With every band unit fitted (6 m, 220 MHz and 23 cm are options of the radio).
      {"FT-736",
       {{MHz(50), MHz(54)},
        {MHz(144), MHz(148)},
        {MHz(220), MHz(225)},
        {MHz(430), MHz(450)},
        {MHz(1240), MHz(1300)}}},
      {"FT-100", {{MHz(0.1), MHz(56)}, {MHz(144), MHz(148)}, {MHz(430), MHz(450)}}},
      {"FT-817", {{MHz(0.1), MHz(56)}, {MHz(144), MHz(148)}, {MHz(430), MHz(450)}}},
      {"FT-897", {{MHz(0.1), MHz(56)}, {MHz(144), MHz(148)}, {MHz(430), MHz(450)}}},
      {"VR-5000", {{MHz(0.1), MHz(2600)}}},
      {"FRG-9600", {{MHz(60), MHz(905)}}},
  };
  for (const auto& [name, bands] : tables)
    if (name == model) return bands;
  return none;
}

void YaesuBlockSim::tune(YaesuVfo& vfo, long long hz) {
  // Negative means undecodable digits. Leaving here keeps such a block from being noted as a
  // tuning attempt.
  if (hz < 0) return;
  bool inBand = false;
  for (const YaesuBand& b : YaesuBands(model()))
    inBand = inBand || (hz >= b.lowHz && hz <= b.highHz);
  // Noted for accepted and ignored frequencies alike. On the FT-847, 148000000 is still in band,
  // while 148000010 is noted as outside and the VFO keeps its old value.
  noteTuned(hz, inBand);
  if (inBand) vfo.hz = hz;
}

void YaesuBlockSim::tuneBcd(YaesuVfo& vfo, std::string_view bytes) {
  const long long tens = unbcd(bytes);
  // 43 58 00 00 decodes to 43580000 and tunes to 435800000 Hz.
  tune(vfo, tens < 0 ? -1 : tens * 10);
}

void YaesuBlockSim::onByte(std::uint8_t byte, DeviceWire& wire) {
  // Measures the gap since the previous byte, not the age of the block: five bytes 0.4 s apart
  // still form a block. A stale start is discarded only when the next byte arrives.
  if (!block_.empty() && wire.now() - lastByte_ > kBlockTimeout) block_.clear();
  lastByte_ = wire.now();
  block_.push_back(static_cast<char>(byte));
  if (block_.size() < kBlock) return;
  std::string block = std::move(block_);
  // A moved-from string has no guaranteed content. Clearing it before onBlock() also makes
  // receiving() false while the block is handled.
  block_.clear();
  blocks_.push_back(block);
  // One fault is taken for each complete block and kept until the next, so that answer() can shape
  // the reply to this same block.
  fault_ = faults.take();
  using Mode = DeviceFaults::Mode;
  // These modes end here, before the model sees the block, so nothing changes and nothing is sent.
  // EchoOnly acts just like Silent for these radios.
  if (fault_ == Mode::Silent || fault_ == Mode::Reject || fault_ == Mode::EchoOnly) return;
  onBlock(block, wire);
}

void YaesuBlockSim::answer(DeviceWire& wire, std::string bytes, double extraDelay) {
  using Mode = DeviceFaults::Mode;
  if (fault_ == Mode::Garbled)
    for (char& c : bytes) c = static_cast<char>(c ^ 0x55);
  // A one-byte answer becomes empty and is still passed to send().
  if (fault_ == Mode::ShortFrame && !bytes.empty()) bytes.pop_back();
  double delay = turnaroundSeconds + extraDelay;
  if (fault_ == Mode::Late) delay += faults.lateSeconds;
  wire.send(bytes, delay);
}

// ---- FT-847 and FT-736 -------------------------------------------------------------------

Ft847Sim::Ft847Sim(std::string model) : YaesuBlockSim(model), ft736_(model == "FT-736") {}

// Opcodes common to both models are handled first, then the FT-736's own, then the FT-847's. A new
// opcode must go in the group of the models that know it.
void Ft847Sim::onBlock(std::string_view b, DeviceWire& wire) {
  const std::uint8_t op = at(b, 4);
  // While CAT is off, each block is consumed here, and one with any other opcode has no effect.
  if (!cat) {  // only listens for CAT on
    cat = op == 0x00;
    return;
  }
  const std::string_view digits = b.substr(0, 4);
  switch (op) {
    case 0x00:
      cat = true;
      return;
    case 0x80:
      cat = false;
      return;
    // Switching satellite mode off has the same opcode on both models, but switching it on
    // differs: 0E on the FT-736, 4E on the FT-847.
    case 0x8E:
      satellite = false;
      return;
    case 0x01:
      tuneBcd(main, digits);
      return;
    case 0x07:
      main.mode = at(b, 0);
      return;
    case 0x17:
      satRx.mode = at(b, 0);
      return;
    case 0x27:
      satTx.mode = at(b, 0);
      return;
    case 0x0A:
      toneMain = at(b, 0);
      return;
    case 0x1A:
      toneRx = at(b, 0);
      return;
    case 0x2A:
      toneTx = at(b, 0);
      return;
    default:
      break;
  }
  if (ft736_) {
    if (op == 0x0E) satellite = true;
    // The satellite VFOs can be tuned whether or not satellite mode is on.
    if (op == 0x1E) tuneBcd(satRx, digits);
    if (op == 0x2E) tuneBcd(satTx, digits);
    return;  // the FT-736 reads nothing back
  }
  switch (op) {
    case 0x4E:
      satellite = true;
      return;
    case 0x11:
      tuneBcd(satRx, digits);
      return;
    case 0x21:
      tuneBcd(satTx, digits);
      return;
    case 0x03:
      answer(wire, statusFrame(main));
      return;
    case 0x13:
      answer(wire, statusFrame(satRx));
      return;
    case 0x23:
      answer(wire, statusFrame(satTx));
      return;
    default:
      return;
  }
}

// ---- FT-817 and FT-897 -------------------------------------------------------------------

Ft817Sim::Ft817Sim(std::string model) : YaesuBlockSim(std::move(model)) {}

std::uint8_t Ft817Sim::eeprom(int address) const {
  // 0x55 bit 0: the operating VFO (B when set); every other byte reads as 0.
  return address == 0x55 ? static_cast<std::uint8_t>(selected) : 0;
}

void Ft817Sim::onBlock(std::string_view b, DeviceWire& wire) {
  const std::uint8_t op = at(b, 4);
  // While the radio is off, blocks are still recorded in blocks(), but none is acted on or
  // answered, not even the one that switches it on.
  if (!powered) {  // only listens for power-on (after the wake-up bytes)
    powered = op == 0x0F;
    return;
  }
  switch (op) {
    case 0x01:
      tuneBcd(operating(), b.substr(0, 4));
      return;
    case 0x03:
      answer(wire, statusFrame(operating()));
      return;
    case 0x07:
      operating().mode = at(b, 0);
      return;
    case 0x81:
      // Toggles between 0 and 1, the two valid indexes into vfo.
      selected ^= 1;
      return;
    case 0x02:
      split = true;
      return;
    case 0x82:
      split = false;
      return;
    case 0x08:
      transmitting = true;
      return;
    case 0x88:
      transmitting = false;
      return;
    case 0x09:
      // Any other parameter clears the flag, so it reflects the last such command.
      repeaterOff = at(b, 0) == 0x89;
      return;
    case 0x0A:
      toneOff = at(b, 0) == 0x8A;
      return;
    case 0x8F:
      powered = false;
      return;
    case 0xF7:  // bit 7 clear while transmitting, low bits the power meter
      answer(wire, std::string(1, static_cast<char>(transmitting ? 0x08 : 0x80)));
      return;
    case 0xE7:
      // Only the low four bits are sent, so a meter value above 15 would wrap: 17 reads as 1.
      answer(wire, std::string(1, static_cast<char>(sMeter & 0x0F)));
      return;
    case 0xBB: {
      // The address comes high byte first, and the answer holds that byte and the one after it.
      // Address 0055 returns the VFO byte then 0; address 0054 returns 0 then the VFO byte.
      const int address = at(b, 0) << 8 | at(b, 1);
      answer(wire, std::string{static_cast<char>(eeprom(address)),
                               static_cast<char>(eeprom(address + 1))});
      return;
    }
    default:
      return;
  }
}

// ---- FT-100 ------------------------------------------------------------------------------

Ft100Sim::Ft100Sim() : YaesuBlockSim("FT-100") {}

std::string Ft100Sim::record(const YaesuVfo& v) const {
  // Multiplying before dividing keeps the precision: 145900000 Hz gives 116720000 steps, stored in
  // bytes 1 to 4 as 06 F5 01 80.
  const auto count = static_cast<std::uint32_t>(v.hz * 4 / 5);  // 1.25 Hz steps
  std::string r(16, '\0');
  r[1] = static_cast<char>(count >> 24);
  r[2] = static_cast<char>(count >> 16);
  r[3] = static_cast<char>(count >> 8);
  r[4] = static_cast<char>(count);
  r[5] = static_cast<char>(v.mode & 0x0F);
  return r;
}

void Ft100Sim::onBlock(std::string_view b, DeviceWire& wire) {
  // Single-value commands carry their parameter in the fourth byte, next to the opcode.
  const std::uint8_t p4 = at(b, 3);
  switch (at(b, 4)) {
    case 0x0A: {
      // Reversed because tuneBcd() expects the most significant pair first: 00 00 59 14 on the
      // wire becomes 14 59 00 00, or 145900000 Hz.
      const std::string digits{b[3], b[2], b[1], b[0]};  // least significant pair first
      tuneBcd(operating(), digits);
      return;
    }
    case 0x0C:
      if (p4 < 8) operating().mode = p4;
      return;
    case 0x05:
      // `selected` indexes the two-element vfo array, so other values are ignored.
      if (p4 < 2) selected = p4;
      return;
    case 0x01:
      split = p4 == 1;
      return;
    case 0x84:
      repeaterOff = true;
      return;
    case 0x92:
      toneOff = true;
      return;
    case 0x10: {
      answer(wire, record(operating()));
      // The second record, unless the controller has moved on to another command.
      const std::size_t seen = blocks().size();
      // Built now, so the record shows the other VFO as it was at the query even if a setting
      // changes during the pause.
      const std::string second = record(vfo[1 - selected]);
      // Waits out the first record's 16 bytes and then the gap. With no turnaround and 0.002 s per
      // byte that is 0.052 s. A late fault must be added here too, or the second record could
      // overtake the first.
      const double start = turnaroundSeconds + 16 * wire.byteTime() + kRecordGap +
                           (faults.current() == DeviceFaults::Mode::Late ? faults.lateSeconds : 0);
      wire.after(start, [this, seen, second](DeviceWire& w) {
        // The block count reveals a command completed meanwhile, receiving() one that has only
        // begun. The callback must send on its own `w`, because the wire from the query may no
        // longer exist. This record bypasses answer(), so it is neither garbled nor shortened.
        if (blocks().size() == seen && !receiving()) w.send(second);
      });
      return;
    }
    case 0xFA:  // the status flags
      answer(wire, std::string(8, '\0'));
      return;
    default:
      return;
  }
}

// ---- VR-5000 -----------------------------------------------------------------------------

Vr5000Sim::Vr5000Sim() : YaesuBlockSim("VR-5000") {}

void Vr5000Sim::onBlock(std::string_view b, DeviceWire& wire) {
  const std::uint8_t op = at(b, 4);
  if (!cat) {
    cat = op == 0x00;
    return;
  }
  const long long count =
      static_cast<long long>(at(b, 0)) << 24 | at(b, 1) << 16 | at(b, 2) << 8 | at(b, 3);
  switch (op) {
    case 0x80:
      cat = false;
      return;
    case 0x01:
      tune(main, count * 10);
      return;
    case 0x31:
      tune(sub, count * 10);
      return;
    case 0x07:
      main.mode = at(b, 0);
      return;
    case 0x37:
      sub.mode = at(b, 0);
      return;
    case 0xE7:
      // Five bits are sent, so values above 31 would wrap.
      answer(wire, std::string(1, static_cast<char>(sMeter & 0x1F)));
      return;
    default:
      return;
  }
}

// ---- FRG-9600 ----------------------------------------------------------------------------

Frg9600Sim::Frg9600Sim() : YaesuBlockSim("FRG-9600") {}

void Frg9600Sim::onBlock(std::string_view b, DeviceWire&) {
  // The opcode leads the block here, so the BCD digits are bytes 1 to 4: 0A 14 59 00 00 tunes to
  // 145900000 Hz.
  const std::uint8_t op = at(b, 0);
  if (op == 0x0A) tuneBcd(dial, b.substr(1, 4));
  // The mode opcodes carry no parameter that is used; the opcode itself is stored as the mode.
  if (op >= 0x10 && op <= 0x17) dial.mode = op;
}

// ---- registry ----------------------------------------------------------------------------

namespace {

// Each name must also be known to makeModel() and YaesuBands(). Without a factory branch no device
// is created, and without bands each frequency would be ignored.
constexpr const char* kModels[] = {"FT-847", "FT-736",  "FT-100",  "FT-817",
                                   "FT-897", "VR-5000", "FRG-9600"};

std::unique_ptr<YaesuBlockSim> makeModel(std::string_view model) {
  const std::string name(model);
  if (name == "FT-847" || name == "FT-736") return std::make_unique<Ft847Sim>(name);
  if (name == "FT-817" || name == "FT-897") return std::make_unique<Ft817Sim>(name);
  if (name == "FT-100") return std::make_unique<Ft100Sim>();
  if (name == "VR-5000") return std::make_unique<Vr5000Sim>();
  if (name == "FRG-9600") return std::make_unique<Frg9600Sim>();
  return nullptr;
}

}  // namespace

std::shared_ptr<YaesuBlockSim> MakeYaesuSim(std::string_view model) {
  // The unique_ptr converts to a shared_ptr, and a null one for an unknown name becomes an empty
  // shared_ptr.
  return makeModel(model);
}

void RegisterYaesuDevices() {
  // Each factory call builds a new device with its own state. The lambda may keep `model` as a
  // plain pointer because it points to a string literal.
  for (const char* model : kModels)
    RegisterDevice(model, [model](const DeviceOptions&) { return makeModel(model); });
}

}  // namespace vexo::sim
