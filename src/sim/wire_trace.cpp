/*
 * Wraps a simulated device so that both directions of its line are cut into frames, given a short
 * reading where one is known, and handed to an observer. Incoming bytes are collected into frames
 * while each byte still goes straight on to the wrapped device. The device is given a wrapped
 * wire, so its replies, including those sent from delayed callbacks, pass through the trace as
 * well. After a complete incoming frame the device's settings are compared with the last ones
 * written, and a change gets its own line. A second function builds an observer that prints these
 * records to an open file.
 */
#include "sim/wire_trace.h"

#include <cmath>
#include <ctime>
#include <string_view>

#include "sim/icom_civ.h"
#include "sim/rotor_gs232.h"
#include "sim/yaesu.h"

namespace vexo::sim {

namespace {

// Chosen once from the wrapped device's type. It decides both where an incoming frame ends and
// which reader explains it.
enum class Framing { Civ, Text, Block5 };

double wallNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // The bytes are taken as unsigned because a negative char shifted right by four would index
  // before the digit table.
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Printable text with CR and LF shown as \r \n.
std::string printable(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 32 || c > 126) {
      out += '.';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string mhz(long long hz) {
  char buf[32];
  // Six decimals keep single hertz: 145955000 becomes "145.955000".
  std::snprintf(buf, sizeof buf, "%.6f", static_cast<double>(hz) / 1e6);
  return buf;
}

// Four BCD bytes, most significant pair first, in 10 Hz (the Yaesu blocks).
long long yaesuHz(std::string_view b) {
  long long v = 0;
  for (int i = 0; i < 4; ++i) {
    auto c = static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
    // A nibble above 9 is not a decimal digit. The -1 lets line() tell a frequency answer from
    // other five-byte data.
    if ((c >> 4) > 9 || (c & 15) > 9) return -1;
    // Each byte adds two digits: 14 59 55 00 gives 14595500, which the final factor of 10 turns
    // into 145955000 Hz.
    v = v * 100 + (c >> 4) * 10 + (c & 15);
  }
  return v * 10;
}

std::string readCiv(std::string_view f) {
  // FE FE to from cmd [sub] data FD
  if (f.size() < 6 || static_cast<unsigned char>(f[0]) != 0xFE) return "";
  auto cmd = static_cast<unsigned char>(f[4]);
  // Drops the five leading bytes and the end mark. An 11-byte set-frequency frame leaves five data
  // bytes; the shortest accepted frame, six bytes, leaves none.
  std::string_view data = f.substr(5, f.size() - 6);
  // -1 stands for "no data", so that an empty frame is not taken for subcommand 00.
  auto sub = data.empty() ? -1 : static_cast<unsigned char>(data[0]);
  switch (cmd) {
    case 0xFB:
      return "ok";
    case 0xFA:
      return "REFUSED";
    case 0x00:
    case 0x05:
      return "set " + mhz(CivDecodeBcd(data)) + " MHz";
    case 0x03:
      // The same command number serves the query and its answer, and this reader sees both
      // directions. Only the presence of data tells them apart.
      return data.empty() ? "read frequency" : "frequency " + mhz(CivDecodeBcd(data)) + " MHz";
    case 0x01:
    case 0x06:
      return "set mode " + hex(data);
    case 0x04:
      return data.empty() ? "read mode" : "mode " + hex(data);
    case 0x07:
      if (sub == 0xD0) return "select MAIN";
      if (sub == 0xD1) return "select SUB";
      if (sub == 0xB0) return "exchange main/sub";
      if (sub == 0x00) return "select VFO A";
      if (sub == 0x01) return "select VFO B";
      return "VFO " + hex(data);
    case 0x0F:
      return "split/duplex " + hex(data);
    case 0x02:
      return data.empty() ? "read band edges" : "band edges";
    case 0x1A:
      if (data.size() >= 2 && sub == 0x07) return "satellite mode " + hex(data.substr(1));
      return "";
    case 0x1C:
      if (data.size() >= 1 && sub == 0x00) return "transmit " + hex(data.substr(1));
      return "";
    default:
      return "";
  }
}

std::string readYaesu(std::string_view b, bool ft847) {
  if (b.size() != 5) return "";
  // The opcode is the last byte of the block, after four parameter bytes. An opcode without a case
  // gets an empty reading, and line() then reports the bytes alone.
  auto op = static_cast<unsigned char>(b[4]);
  switch (op) {
    case 0x00:
      return "CAT on";
    case 0x80:
      return "CAT off";
    case 0x01:
      return "set main " + mhz(yaesuHz(b)) + " MHz";
    case 0x03:
      return "read main";
    case 0x07:
      return "set mode " + hex(b.substr(0, 1));
  }
  if (ft847) {
    switch (op) {
      case 0x4E:
        return "satellite on";
      case 0x8E:
        return "satellite off";
      case 0x11:
        return "set sat RX " + mhz(yaesuHz(b)) + " MHz";
      case 0x21:
        return "set sat TX " + mhz(yaesuHz(b)) + " MHz";
      case 0x13:
        return "read sat RX";
      case 0x23:
        return "read sat TX";
    }
  }
  return "";
}

class TracedDevice;

// The device's side of the line, seen through the trace: replies are written down.
class TracingWire : public DeviceWire {
 public:
  // Holds references only. onByte() builds one on the stack for a single call, so a device must
  // not keep it for later use.
  TracingWire(DeviceWire& in, TracedDevice& owner) : in_(in), owner_(owner) {}
  double now() const override { return in_.now(); }
  void send(std::string_view bytes, double delaySeconds) override;
  void echo(std::string_view bytes) override { in_.echo(bytes); }
  void after(double delaySeconds, std::function<void(DeviceWire&)> fn) override;
  double byteTime() const override { return in_.byteTime(); }

 private:
  DeviceWire& in_;
  TracedDevice& owner_;
};

class TracedDevice : public SimDevice {
 public:
  // The base class is initialised first, so the model name is read from `in` before the pointer is
  // moved into in_.
  TracedDevice(std::shared_ptr<SimDevice> in, WireObserver observer)
      : SimDevice(in->model()), in_(std::move(in)), observer_(std::move(observer)) {
    if (dynamic_cast<IcomCivSim*>(in_.get())) {
      framing_ = Framing::Civ;
    } else if (dynamic_cast<YaesuBlockSim*>(in_.get())) {
      framing_ = Framing::Block5;
    } else {
      framing_ = Framing::Text;
    }
    // The starting state is stored without being reported, so the first '=' line appears only when
    // a frame changes something. in_ must be set by now, because state() inspects it.
    lastState_ = state();
  }

  void reply(std::string_view bytes, double start, double byteTime) {
    // The wire time is computed from the length: five bytes at 0.001 s each give 0.005 s.
    line(start, byteTime * static_cast<double>(bytes.size()), '<', bytes);
  }
  void onOpen(const platform::SerialSettings& s) override { in_->onOpen(s); }
  void onRts(bool on) override { in_->onRts(on); }

 protected:
  void onByte(std::uint8_t byte, DeviceWire& wire) override {
    const double now = wire.now();
    // The pause is noticed only when the next byte arrives, and the unfinished frame is then
    // written up to its last byte. This cut concerns the trace alone: the device still gets every
    // byte and applies its own timeout.
    if (!frame_.empty() && now - lastByte_ > 0.05) {
      line(frameStart_, lastByte_ - frameStart_, '>', frame_);
      frame_.clear();
    }
    // A byte is delivered once it has crossed the wire, so the frame began one byte time earlier.
    if (frame_.empty()) frameStart_ = now - wire.byteTime();
    lastByte_ = now;
    frame_.push_back(static_cast<char>(byte));
    const bool end = (framing_ == Framing::Civ && byte == 0xFD) ||
                     (framing_ == Framing::Text && (byte == '\r' || byte == ';')) ||
                     (framing_ == Framing::Block5 && frame_.size() == 5);
    // The frame is written before the device acts on its last byte, so its answer follows it.
    if (end) {
      line(frameStart_, lastByte_ - frameStart_, '>', frame_);
      frame_.clear();
    }
    TracingWire traced(wire, *this);
    in_->receive(byte, traced);
    // State is compared only after a complete frame. A change made by a delayed callback shows up
    // with the next complete frame.
    if (end) noteState(wire);
  }

 private:
  void noteState(DeviceWire& wire) {
    std::string now = state();
    // Queries and repeated settings leave the text unchanged and so add no '=' line.
    if (now == lastState_) return;
    lastState_ = now;
    observer_(WireFrame{wire.now(), 0, '=', {}, now});
  }

  void line(double start, double duration, char dir, std::string_view bytes) {
    std::string reading;
    if (framing_ == Framing::Civ) reading = readCiv(bytes);
    // Only commands go to this reader. A reply ends in the mode byte, so a status frame with mode
    // 01 would otherwise read as "set main".
    if (framing_ == Framing::Block5 && dir == '>')
      reading = readYaesu(bytes, dynamic_cast<Ft847Sim*>(in_.get()) != nullptr);
    // The FT-847 / FT-817 answer a frequency read with four BCD bytes and the mode.
    if (framing_ == Framing::Block5 && dir == '<' && bytes.size() == 5 && yaesuHz(bytes) >= 0)
      reading = "frequency " + mhz(yaesuHz(bytes)) + " MHz";
    observer_(WireFrame{start, duration, dir, std::string(bytes), reading});
  }

  // What the device holds now that a controller sets: frequencies, receiver, angles.
  std::string state() const {
    if (auto* civ = dynamic_cast<IcomCivSim*>(in_.get())) {
      const auto& s = civ->state;
      // A rotor has no receivers to show, so its angles are returned before the receiver list is
      // used.
      if (civ->modelRow().layout == CivLayout::Rotor)
        return "az " + std::to_string(civ->azimuth()) + " el " + std::to_string(civ->elevation());
      std::string out = "main " + mhz(s.receivers[0].active().hz);
      if (s.receivers.size() > 1) out += " sub " + mhz(s.receivers[1].active().hz);
      // With two receivers the selected receiver is shown, with a single one its selected VFO.
      out += s.receivers.size() > 1 ? (s.selected ? " sel sub" : " sel main")
                                    : (s.receivers[0].selectedVfo ? " vfo B" : " vfo A");
      if (s.split) out += " split";
      if (s.satelliteMode) out += " sat";
      return out;
    }
    if (auto* ft = dynamic_cast<Ft847Sim*>(in_.get())) {
      std::string out = "main " + mhz(ft->main.hz);
      // The satellite VFOs appear only in satellite mode. Tuning them while it is off writes no
      // '=' line.
      if (ft->satellite) out += " sat RX " + mhz(ft->satRx.hz) + " TX " + mhz(ft->satTx.hz);
      return out;
    }
    if (auto* ft = dynamic_cast<Ft817Sim*>(in_.get())) {
      return std::string("A ") + mhz(ft->vfo[0].hz) + " B " + mhz(ft->vfo[1].hz) +
             (ft->selected ? " vfo B" : " vfo A") + (ft->split ? " split" : "");
    }
    if (auto* gs = dynamic_cast<Gs232Sim*>(in_.get())) {
      char buf[64];
      // Uses the targets, not the position, so a turning rotor adds no lines. Targets are rounded
      // to whole numbers, and a change lost in the rounding is not reported.
      std::snprintf(buf, sizeof buf, "target az %.0f el %.0f", gs->mount.targetAz(),
                    gs->mount.targetEl());
      return buf;
    }
    // Other devices have no state text. It equals lastState_ every time, so they get no '=' lines.
    return "";
  }

  std::shared_ptr<SimDevice> in_;
  WireObserver observer_;
  Framing framing_ = Framing::Text;
  std::string frame_;
  double frameStart_ = 0, lastByte_ = 0;
  std::string lastState_;
};

void TracingWire::send(std::string_view bytes, double delaySeconds) {
  // Recorded when the device queues the reply, with the start moved ahead by the delay. The line
  // can therefore be written before its first byte is on the wire.
  owner_.reply(bytes, in_.now() + delaySeconds, in_.byteTime());
  in_.send(bytes, delaySeconds);
}

void TracingWire::after(double delaySeconds, std::function<void(DeviceWire&)> fn) {
  TracedDevice* owner = &owner_;
  // The wrapper that scheduled this may be gone when the callback runs, so a new one is built
  // around the wire passed in. Only a plain pointer to the owner is kept, so the traced device
  // must still exist then.
  in_.after(delaySeconds, [owner, fn = std::move(fn)](DeviceWire& wire) {
    TracingWire traced(wire, *owner);
    fn(traced);
  });
}

}  // namespace

// The wrapper shares ownership of `device`. Bytes must be fed to the returned object, since those
// given directly to `device` bypass the trace.
std::shared_ptr<SimDevice> TraceDevice(std::shared_ptr<SimDevice> device, WireObserver observer) {
  return std::make_shared<TracedDevice>(std::move(device), std::move(observer));
}

WireObserver WriteTrace(std::FILE* out) {
  // The observer keeps the plain file pointer, so `out` must stay open for as long as the observer
  // can be called.
  return [out](const WireFrame& f) {
    // A line on the monotonic clock (a pseudo-terminal) is written in wall-clock time; a
    // virtual one (tests) keeps its own times.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const double mono = static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
    // A start within an hour of the monotonic clock is taken to be on that clock. With mono 5000,
    // start 4999.5 and wall time 1765874400, the line shows 1765874399.5. The absolute value
    // matters because a delayed reply can start in the future.
    const double offset = std::fabs(mono - f.start) < 3600 ? wallNow() - mono : 0;
    if (f.dir == '=') {
      std::fprintf(out, "%.6f - = %s\n", f.start + offset, f.reading.c_str());
    } else {
      // Binary frames (CI-V, the Yaesu blocks) in hex, text lines as text.
      const bool text = !f.bytes.empty() &&
                        (f.bytes.back() == '\r' || f.bytes.back() == ';' || f.bytes.back() == '\n');
      // The converted strings are temporaries that live until the call ends, so their c_str()
      // pointers must be used inside this statement.
      std::fprintf(out, "%.6f %.4f %c %s%s%s\n", f.start + offset, f.seconds, f.dir,
                   (text ? printable(f.bytes) : hex(f.bytes)).c_str(),
                   f.reading.empty() ? "" : "  ", f.reading.c_str());
    }
    std::fflush(out);
  };
}

}  // namespace vexo::sim
