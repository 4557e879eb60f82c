// TermiosSerialPort: a real serial device (a UART, a USB adapter, a pseudo-terminal) through
// termios.
//
// Made by the port map (port_map.h) for a device path; used by the radio engine's port
// objects. Opening is exclusive: TIOCEXCL for other programs and an flock on the descriptor,
// which also holds against privileged processes (TIOCEXCL does not), so a second open fails
// with EBUSY. A path that is not a terminal fails with ENOTTY. The line is raw 8N1 (or the
// parity/bits asked for) at 300..115200 baud; other speeds fail with EINVAL.
// RTS: set through TIOCMBIS/TIOCMBIC; a pseudo-terminal has no modem lines and answers ENOTTY,
// which the caller logs while the port stays usable. RTS set before open is applied at open.
// Waits sleep in ppoll() or on the clock and never spin; a wait returns false only once its
// deadline has passed. A device that goes away (hang-up, EIO, ENXIO, ENODEV: an unplugged USB
// adapter) makes reads return nothing, writes fail with EIO and vanished() true; the port
// never throws or crashes, and closing and opening it again works once the device is back.
// Deadlines are on the clock given at construction (the engine's clock).
#pragma once

#include <string>

#include "platform/clock.h"
#include "platform/serial_port.h"

namespace vexo::posix {

class TermiosSerialPort : public platform::SerialPort {
 public:
  TermiosSerialPort(std::string path, platform::Clock& clock)
      : path_(std::move(path)), clock_(clock) {}
  ~TermiosSerialPort() override { close(); }
  TermiosSerialPort(const TermiosSerialPort&) = delete;
  TermiosSerialPort& operator=(const TermiosSerialPort&) = delete;

  int open(const platform::SerialSettings& settings) override;
  void close() override;
  bool isOpen() const override { return fd_ >= 0; }
  int readableDescriptor() const override { return fd_; }
  int setRts(bool on) override;
  int inBufferCount() override;
  int outBufferCount() override;
  std::string readAll() override;
  int write(std::string_view bytes) override;
  bool waitReadable(double deadline) override;
  bool waitDrained(double deadline) override;
  std::string describe() const override { return path_; }
  bool vanished() override;

  // Longest a write waits for room in the driver's queue, seconds.
  static constexpr double kWriteBlockLimit = 2.0;

 private:
  int configure(const platform::SerialSettings& settings);
  int applyRts(bool on);
  bool hungUp() const { return hungUp_; }

  std::string path_;
  platform::Clock& clock_;
  int fd_ = -1;
  long baud_ = 9600;
  bool rtsWanted_ = false;
  bool hungUp_ = false;
};

}  // namespace vexo::posix
