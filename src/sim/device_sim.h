// Simulated devices on a serial line: the interface every simulator implements, the line that
// joins it to a controller with true wire time, and the registry of models by name.
//
// A device (a CI-V radio, a GS-232 rotor, a TrakBox) receives the controller's bytes one at a
// time, each when it has fully crossed the wire (10 bits per byte at the baud), keeps the
// state the commands change, and answers through its DeviceWire, which paces the reply at the
// same speed. Every device logs the bytes it received so tests can check them, and carries
// fault knobs (silent, late, reject, garbled, echo only, short frame) so tests reach the failure
// paths.
//
// Radios also keep a record of the frequencies they were asked to tune outside their bands
// (outOfBand()): a station must never send one, so the station test fixtures fail a test that
// leaves anything there, and vexodde-sim reports each one on its standard error.
//
// DeviceLine does the pacing on any LineScheduler: the virtual clock (SimSerialPort, tests and
// the demo) or a real-time loop on a thread (PtyDevice, vexodde-sim). Callers: sim_serial,
// pty_device, vexodde-sim; the family simulators implement SimDevice.
//
// Adding a family: implement SimDevice, write `void RegisterXxxDevices()` that calls
// RegisterDevice once per model, and add that call to the built-in list in device_sim.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial_port.h"

namespace vexo::sim {

// Time and deferred work for one line.
class LineScheduler {
 public:
  virtual ~LineScheduler() = default;
  virtual double now() const = 0;                              // seconds
  virtual void at(double when, std::function<void()> fn) = 0;  // runs fn at `when`
};

// What a device sees of its line while it handles a byte or a deferred call.
class DeviceWire {
 public:
  virtual ~DeviceWire() = default;
  virtual double now() const = 0;  // seconds
  // Sends reply bytes to the controller: they start after `delaySeconds` (and after any
  // reply still on the wire) and follow each other at the line's pace.
  virtual void send(std::string_view bytes, double delaySeconds = 0) = 0;
  // Bytes the controller hears at once: a shared bus (CI-V) hears its own transmission.
  virtual void echo(std::string_view bytes) = 0;
  // Calls fn with the wire after `delaySeconds` (a rotor reaching its target, a late answer).
  virtual void after(double delaySeconds, std::function<void(DeviceWire&)> fn) = 0;
  // Seconds one byte takes on the line: 10 bits at the baud.
  virtual double byteTime() const = 0;
};

// Fault injection. A device asks take() once per complete command and answers accordingly.
struct DeviceFaults {
  enum class Mode {
    None,        // answers normally
    Silent,      // no reply and, on a bus, no echo either (interface unplugged)
    Late,        // answers lateSeconds after the command
    Reject,      // refuses every command (CI-V: FA), state unchanged
    Garbled,     // the reply's bytes are corrupted on the wire
    EchoOnly,    // a bus echo and nothing more (radio switched off on the bus)
    ShortFrame,  // the reply arrives without its last byte
  };
  Mode mode = Mode::None;
  double lateSeconds = 0;  // delay of a Late reply, seconds
  int remaining = -1;      // commands the fault still applies to; -1 = all of them
  int after = 0;           // commands still answered normally before the fault starts

  void set(Mode m, int count = -1, double late = 0, int afterCommands = 0) {
    mode = m;
    remaining = count;
    lateSeconds = late;
    after = afterCommands;
  }
  // The mode for the command just completed; counts it down.
  Mode take();
  // The mode in force now, without counting (for per-byte decisions such as the echo).
  Mode current() const { return remaining == 0 || after > 0 ? Mode::None : mode; }
};

struct DeviceOptions {
  int address = -1;  // bus address (CI-V); -1 = the model's default
};

class SimDevice {
 public:
  explicit SimDevice(std::string model) : model_(std::move(model)) {}
  virtual ~SimDevice() = default;

  const std::string& model() const { return model_; }

  // One byte has fully arrived from the controller: logged, then handled.
  void receive(std::uint8_t byte, DeviceWire& wire) {
    received_.push_back(static_cast<char>(byte));
    onByte(byte, wire);
  }
  // Every byte received so far, in arrival order.
  const std::string& received() const { return received_; }
  // The record is dropped with its memory, so a long run that clears it now and then stays small.
  void clearReceived() { std::string().swap(received_); }

  // The controller opened the line with these settings / switched RTS. Devices may ignore.
  virtual void onOpen(const platform::SerialSettings&) {}
  virtual void onRts(bool) {}

  // An unplugged device is gone: opening fails, writes fail, nothing arrives. As with a USB
  // adapter, a port that was open when the device was pulled out stays dead after it is
  // plugged in again: only a new open reaches it (plugCount tells the two apart).
  bool plugged() const { return plugged_; }
  void setPlugged(bool plugged) {
    if (plugged_ && !plugged) ++plugCount_;
    plugged_ = plugged;
  }
  // Times the device was pulled out so far.
  int plugCount() const { return plugCount_; }

  // Frequencies (Hz) set commands asked this radio to tune outside its bands, accepted or
  // refused, in arrival order. A command a fault swallowed is not looked at.
  const std::vector<long long>& outOfBand() const { return outOfBand_; }
  // Called with each such frequency as it arrives (on the thread that serves the device).
  std::function<void(long long hz)> onOutOfBand;

  DeviceFaults faults;

 protected:
  virtual void onByte(std::uint8_t byte, DeviceWire& wire) = 0;
  // A family simulator calls this for every set-frequency command it handles.
  void noteTuned(long long hz, bool inBand) {
    if (inBand) return;
    outOfBand_.push_back(hz);
    if (onOutOfBand) onOutOfBand(hz);
  }

 private:
  std::vector<long long> outOfBand_;
  std::string model_;
  std::string received_;
  bool plugged_ = true;
  int plugCount_ = 0;
};

// Joins a controller and a device across a serial line with wire time in both directions.
// Bytes that reach the controller go to the sink. Owned through a shared_ptr: scheduled
// deliveries hold only a weak reference, so a line may go away with work still pending.
class DeviceLine : public DeviceWire, public std::enable_shared_from_this<DeviceLine> {
 public:
  using Sink = std::function<void(std::string_view)>;

  static std::shared_ptr<DeviceLine> create(LineScheduler& scheduler,
                                            std::shared_ptr<SimDevice> device, Sink sink);

  SimDevice& device() { return *device_; }
  const std::shared_ptr<SimDevice>& devicePtr() const { return device_; }
  void setBaud(long baud);  // line speed of both directions, bits per second
  long baud() const { return baud_; }
  // Controller side: queues bytes for the device; each reaches it after its wire time.
  void transmit(std::string_view bytes);
  // Bytes transmitted by the controller and not yet at the device.
  int pendingToDevice() const { return pendingTx_; }
  // Drops whatever is still on the wire in both directions (a line taken down).
  void reset();

  double now() const override { return scheduler_.now(); }
  void send(std::string_view bytes, double delaySeconds = 0) override;
  void echo(std::string_view bytes) override;
  void after(double delaySeconds, std::function<void(DeviceWire&)> fn) override;
  double byteTime() const override { return 10.0 / static_cast<double>(baud_); }

 private:
  DeviceLine(LineScheduler& scheduler, std::shared_ptr<SimDevice> device, Sink sink)
      : scheduler_(scheduler), device_(std::move(device)), sink_(std::move(sink)) {}

  LineScheduler& scheduler_;
  std::shared_ptr<SimDevice> device_;
  Sink sink_;
  long baud_ = 9600;
  double txFree_ = 0;  // when the controller's transmitter is idle again, seconds
  double rxFree_ = 0;  // when the device's transmitter is idle again, seconds
  int pendingTx_ = 0;
  std::uint64_t generation_ = 0;  // bumped by reset(); stale deliveries are dropped
};

// The registry of simulated models, looked up without regard to case ("sim:ic-910").
using DeviceFactory = std::function<std::unique_ptr<SimDevice>(const DeviceOptions&)>;
void RegisterDevice(const std::string& model, DeviceFactory factory);
// nullptr for an unknown model.
std::unique_ptr<SimDevice> MakeDevice(std::string_view model, const DeviceOptions& options = {});
std::vector<std::string> KnownDevices();

}  // namespace vexo::sim
