// Simulated serial ports on the virtual clock, for tests and the demo.
//
// SimSerialProvider maps COM numbers to attached simulated devices (attach(com, device)); a
// COM number with nothing attached names no device. SimSerialPort is one port object on such
// a line: bytes written take their wire time (10 bits per byte at the baud) before the device
// sees them, replies arrive paced at the baud, and the waits advance the virtual clock to the
// next byte or the deadline, so a reply time-out costs nothing and every run is identical.
// Opening is exclusive per COM number (a second open fails with EBUSY); an unplugged device
// fails opening with ENOENT and, while open, writes with EIO and delivers nothing, also after
// it is plugged in again (vanished() tells so); a new open reaches the device again.
// Like a port object whose RTS is set before it is opened, setRts on a closed port is
// remembered and applied at open.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/serial_port.h"
#include "sim/device_sim.h"
#include "sim/virtual_time.h"

namespace vexo::sim {

// The per-COM line shared by every port object made for that COM number.
struct SimComLine {
  std::shared_ptr<DeviceLine> line;
  std::string inbox;  // bytes received and not yet read
  bool open = false;  // held by a port object
  bool rts = false;
};

class SimSerialPort : public platform::SerialPort {
 public:
  SimSerialPort(VirtualClock& clock, std::shared_ptr<SimComLine> com) : clock_(clock), com_(com) {}
  ~SimSerialPort() override { close(); }

  int open(const platform::SerialSettings& settings) override;
  void close() override;
  bool isOpen() const override { return open_; }
  int setRts(bool on) override;
  int inBufferCount() override;
  int outBufferCount() override;
  std::string readAll() override;
  int write(std::string_view bytes) override;
  bool waitReadable(double deadline) override;
  bool waitDrained(double deadline) override;
  std::string describe() const override;
  bool vanished() override { return open_ && !live(); }

 private:
  bool live() const {
    const SimDevice& d = com_->line->device();
    return open_ && d.plugged() && d.plugCount() == openedAt_;
  }

  VirtualClock& clock_;
  std::shared_ptr<SimComLine> com_;
  bool open_ = false;
  bool rtsWanted_ = false;
  int openedAt_ = 0;  // the device's plugCount when this port opened it
};

class SimSerialProvider : public platform::SerialPortProvider {
 public:
  explicit SimSerialProvider(VirtualClock& clock);

  // Puts `device` on COM `com`, replacing whatever was there.
  void attach(int com, std::shared_ptr<SimDevice> device);
  void detach(int com);
  // The device on COM `com`, or nullptr.
  std::shared_ptr<SimDevice> device(int com) const;
  // Whether some port object holds COM `com` open.
  bool isOpen(int com) const;
  // Every device attached so far with its COM number, also those replaced or detached since
  // (the test fixtures check what each one received).
  const std::vector<std::pair<int, std::shared_ptr<SimDevice>>>& attached() const {
    return attached_;
  }

  std::unique_ptr<platform::SerialPort> make(int comPort) override;

 private:
  class Scheduler : public LineScheduler {
   public:
    explicit Scheduler(VirtualClock& clock) : clock_(clock) {}
    double now() const override { return clock_.now(); }
    void at(double when, std::function<void()> fn) override {
      clock_.schedule(when, std::move(fn));
    }

   private:
    VirtualClock& clock_;
  };

  VirtualClock& clock_;
  Scheduler scheduler_;
  std::map<int, std::shared_ptr<SimComLine>> lines_;
  std::vector<std::pair<int, std::shared_ptr<SimDevice>>> attached_;
};

}  // namespace vexo::sim
