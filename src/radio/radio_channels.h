// Radio channels and serial port objects.
//
// The station has three serial port objects MSComm1..MSComm3, named by a PortHandle 1..3
// (0 = none). The downlink radio, the uplink radio and the rotor interface compete for them;
// users naming the same COM port share one object. This unit owns the two RadioChannel
// records, the per-port timing tables, the rotor port values and the byte-level operations
// every radio and rotor driver uses.
//
// Callers: the radio-change handlers and the satellite change open the channels and the
// rotor port and close handles; start-up fills the timing tables; every driver reaches its
// port through ReadFromPort / WriteToPort / WaitOutBuffEmpty (drivers through
// drivers::DriverContext, which calls the Ports overloads below).
//
// Choices made here:
// - A port object no radio has loaded pauses Ports::kStartCommandDelay (50 ms) after a
//   command: long enough for a CI-V rotor interface to take a position, short enough not to
//   stall the engine.
// - A device without modem-control lines (a pseudo-terminal, some USB adapters) cannot assert
//   RTS; it is still a working port: the opener logs "RTS not asserted on stream <h>, " and
//   goes on. Any other failure of RTS fails the opening.
// - Waits use the monotonic clock, so a wait spanning midnight lasts its full length.
// - The platform's close cannot fail, so ClosePort always returns 0 and its error line is
//   never written.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/serial_port.h"

namespace vexo::core {
class Station;
}

namespace vexo::radio {

// Line settings from their text form "9600,N,8,1" (baud, parity N/E/O/M/S, data bits 5..8,
// stop bits 1 or 2). Returns 0, or EINVAL for a text that does not describe a line.
int ParseLineSettings(std::string_view text, platform::SerialSettings& out);

// One serial port object: a COM number, line settings, RTS, open/closed, and the device
// behind it while open.
class MSComm {
 public:
  int CommPort = 0;
  std::string Settings = "9600,N,8,1";
  bool RTSEnable = false;

  bool PortOpen() const { return device_ && device_->isOpen(); }
  platform::SerialPort* device() { return PortOpen() ? device_.get() : nullptr; }
  // Opens COM `CommPort` with `Settings` through the provider; 0 or an error number
  // (EBUSY when already open, ENOENT when the number names no device, EINVAL for bad
  // settings, or the device's own error). Asserts RTS when RTSEnable.
  int open(platform::SerialPortProvider& provider);
  // Opens COM `CommPort` and closes it again: can this object use that port now?
  int probe(platform::SerialPortProvider& provider);
  void close();
  // Set by open(): 0, or the error of asserting RTS on a device without modem-control lines
  // (the port is open and usable all the same).
  int rtsError() const { return rtsError_; }

 private:
  std::unique_ptr<platform::SerialPort> device_;
  int rtsError_ = 0;
};

// What is known of the radio selected for one direction.
struct RadioChannel {
  int Handle = 0;  // PortHandle 1..3, 0 = no port and no active radio
  int ComPort = 0;
  std::string Model = "None";
  long Baud = 0;    // bits per second
  int Address = 0;  // Icom CI-V address
  int Bidir = 0;    // 1 = replies may be read
  int TncUpDn = 0;  // downlink only
  double LO = 0;    // converter local oscillator, MHz; 0 = none
  int Split = 0;
  int AccPortAddress = 0;  // accessory parallel port I/O address, 0 = none
  int AccPortValue = 0;
  double FilterKHz = 0;  // downlink only, kHz
  int Volume = 0;        // downlink only
};

// The port objects, their timing tables and the rotor port values.
struct Ports {
  // Start value of CommandDelay for a port object no radio channel has loaded, seconds.
  static constexpr double kStartCommandDelay = 0.05;

  std::array<MSComm, 3> comm;            // MSComm1..MSComm3 at index 0..2
  std::array<double, 4> CommandDelay{};  // seconds, by handle 0..3
  std::array<double, 4> ReplyTimeout{};  // seconds, by handle 0..3
  int RotorHandle = 0;
  int RotorComPort = 0;
  float RotorPace = 0;     // seconds per character
  float RotorTimeout = 0;  // seconds

  // Port object of handle 1..3, or nullptr.
  MSComm* byHandle(int handle) { return handle >= 1 && handle <= 3 ? &comm[handle - 1] : nullptr; }
  // The open device of handle 1..3, or nullptr (handle 0, out of range, or closed).
  platform::SerialPort* deviceOf(int handle) {
    MSComm* c = byHandle(handle);
    return c ? c->device() : nullptr;
  }
  double commandDelay(int handle) const {
    return handle >= 0 && handle <= 3 ? CommandDelay[handle] : 0;
  }
  double replyTimeout(int handle) const {
    return handle >= 0 && handle <= 3 ? ReplyTimeout[handle] : 0;
  }
};

// Byte-level operations on the port objects. A handle outside 1..3, or a port object that is
// not open, does nothing (reads return nothing, waits return at once).
std::string ReadFromPort(Ports& ports, int Handle);
void WriteToPort(Ports& ports, std::string_view s, int Handle);
// Sleeps until the transmit buffer of `Handle` is empty or CommandDelay[Handle] has passed.
void WaitOutBuffEmpty(Ports& ports, platform::Clock& clock, int Handle);

// The same operations on the station's ports.
std::string ReadFromPort(core::Station& station, int Handle);
void WriteToPort(core::Station& station, std::string_view s, int Handle);
void WaitOutBuffEmpty(core::Station& station, int Handle);

// Start-up: CommandDelay[1..3] = kStartCommandDelay, every ReplyTimeout 0.
void InitPortTables(core::Station& station);

// Can port object `Handle` open COM `Port`? Logs the probe; opens and closes the port.
bool OpenPort(core::Station& station, int Port, int Handle);
// Logs and closes port object `Handle`; 0 (closing cannot fail on this platform).
int ClosePort(core::Station& station, int Handle);

// Load the channel from the radio profile named by DownlinkIndex / UplinkIndex and give it a
// working port. 0 on success (Handle is then 1..3), else non-zero: an error number, or -1
// when no port object could open the radio's COM port.
int OpenDownlinkPort(core::Station& station);
int OpenUplinkPort(core::Station& station);

// Sets RotorHandle, RotorComPort, RotorPace and RotorTimeout from the rotor settings window.
// Called only while RotorHandle is 0. RotorHandle stays 0 when no port could be opened.
void OpenRotorPort(core::Station& station);

// A hexadecimal text read up to the first character that is not a hex digit ("378 (LPT1)"
// gives 888; leading blanks are skipped). Values beyond 16 bits give 0.
int HexValue(std::string_view text);

}  // namespace vexo::radio
