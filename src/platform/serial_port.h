// SerialPort: one serial device as the port objects of the radio engine use it.
//
// A SerialPortProvider makes the device behind a COM number (the port map of the settings:
// a device path, or a simulated device for "sim:MODEL"). The engine opens it with line
// settings, asserts RTS for radios, writes bytes, and reads everything waiting. The two wait
// operations sleep (on the descriptor or on the virtual clock) instead of spinning.
// Error numbers are errno values (or the simulator's equivalents); 0 means success.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::platform {

struct SerialSettings {
  long baud = 9600;
  char parity = 'N';
  int dataBits = 8;
  int stopBits = 1;
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Opens with exclusive access. Fails when the device is missing, taken, or not a terminal.
  virtual int open(const SerialSettings& settings) = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  // Asserts or clears RTS. A device without modem-control lines returns ENOTTY.
  virtual int setRts(bool on) = 0;
  // Bytes received and not yet read.
  virtual int inBufferCount() = 0;
  // Bytes queued and not yet sent on the wire.
  virtual int outBufferCount() = 0;
  // Takes every byte received so far (possibly none).
  virtual std::string readAll() = 0;
  // Queues bytes for sending; returns 0 or an error number.
  virtual int write(std::string_view bytes) = 0;
  // Sleeps until at least one byte is waiting or the clock reaches deadline.
  // Returns whether a byte is waiting.
  virtual bool waitReadable(double deadline) = 0;
  // Sleeps until the transmit queue is empty or the clock reaches deadline.
  // Returns whether the queue is empty.
  virtual bool waitDrained(double deadline) = 0;
  // What the port is, for log lines: a device path or "sim:IC-910".
  virtual std::string describe() const = 0;
  // The device went away while open (an unplugged USB adapter: the line hung up, or I/O
  // failed with EIO, ENXIO or ENODEV). It stays gone until closed; opening it again succeeds
  // once the device is back. Looks without waiting.
  virtual bool vanished() { return false; }
  // A descriptor the event loop can watch for bytes (EventLoop::whenReadable), or -1: then a
  // wait that must not block the engine looks now and then instead.
  virtual int readableDescriptor() const { return -1; }
};

class SerialPortProvider {
 public:
  virtual ~SerialPortProvider() = default;
  // The (closed) device behind COM port `comPort`; nullptr when the number names no device
  // (0, negative, or unmapped).
  virtual std::unique_ptr<SerialPort> make(int comPort) = 0;
  // The (closed) device at a path typed in place of a COM number ("/dev/ttyUSB0");
  // nullptr when this provider cannot reach devices by path.
  virtual std::unique_ptr<SerialPort> makeDevice(const std::string& path) {
    (void)path;
    return nullptr;
  }
  // What COM `comPort` names now: a device path, "sim:MODEL", or "" for no device.
  virtual std::string target(int comPort) const {
    (void)comPort;
    return {};
  }
  // The devices a COM number may be given: device paths present on this computer, then
  // "sim:MODEL" for each simulated model. Listed afresh at each call.
  virtual std::vector<std::string> devicesPresent() const { return {}; }
};

}  // namespace vexo::platform
