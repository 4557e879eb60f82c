// Radio channels and serial port objects.
//
// The station has three serial port objects MSComm1..MSComm3, named by a PortHandle 1..3
// (0 = none). The downlink radio, the uplink radio and the rotor interface compete for them;
// users naming the same COM port share one object. This unit owns the two RadioChannel
// records, the per-port timing tables, the rotor port values and the byte-level operations
// every radio and rotor driver uses.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "platform/serial_port.h"

namespace vexo::core {
class Station;
}

namespace vexo::radio {

// One serial port object: a COM number, line settings, RTS, open/closed, and the device
// behind it while open.
class MSComm {
 public:
  int CommPort = 0;
  std::string Settings = "9600,N,8,1";
  bool RTSEnable = false;

  bool PortOpen() const { return device_ && device_->isOpen(); }
  platform::SerialPort* device() { return PortOpen() ? device_.get() : nullptr; }
  // Opens COM `CommPort` with `Settings` through the provider; 0 or an error number.
  int open(platform::SerialPortProvider& provider);
  void close();

 private:
  std::unique_ptr<platform::SerialPort> device_;
};

// What is known of the radio selected for one direction.
struct RadioChannel {
  int Handle = 0;  // PortHandle 1..3, 0 = no port and no active radio
  int ComPort = 0;
  std::string Model = "None";
  long Baud = 0;
  int Address = 0;  // Icom CI-V address
  int Bidir = 0;    // 1 = replies may be read
  int TncUpDn = 0;  // downlink only
  double LO = 0;    // converter local oscillator, MHz; 0 = none
  int Split = 0;
  int AccPortAddress = 0;  // accessory parallel port I/O address, 0 = none
  int AccPortValue = 0;
  double FilterKHz = 0;  // downlink only
  int Volume = 0;        // downlink only
};

// The port objects, their timing tables and the rotor port values.
struct Ports {
  // Start value of CommandDelay for a port object no radio channel has loaded, seconds.
  static constexpr double kStartCommandDelay = 0.05;

  std::array<MSComm, 3> comm;  // MSComm1..MSComm3 at index 0..2
  std::array<double, 4> CommandDelay{};  // seconds, by handle 0..3
  std::array<double, 4> ReplyTimeout{};  // seconds, by handle 0..3
  int RotorHandle = 0;
  int RotorComPort = 0;
  float RotorPace = 0;     // seconds per character
  float RotorTimeout = 0;  // seconds

  // Port object of handle 1..3, or nullptr.
  MSComm* byHandle(int handle) {
    return handle >= 1 && handle <= 3 ? &comm[handle - 1] : nullptr;
  }
};

}  // namespace vexo::radio
