// Serial port objects: the station's three MSComm objects, their timing tables and the
// byte-level operations every radio and rotor driver uses.
//
// The station has three serial port objects MSComm1..MSComm3, named by a PortHandle 1..3
// (0 = none). The downlink radio, the uplink radio and the rotor interface compete for them;
// users naming the same COM port share one object (the radio channels and the rotor port
// opener apply that rule with OpenPort's probe).
//
// Callers: the radio channel openers and the rotor port opener probe and close handles;
// start-up fills the timing tables; every driver reaches its port through ReadFromPort /
// WriteToPort / WaitOutBuffEmpty (drivers through drivers::DriverContext).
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
// - Devices that fall silent or vanish (LineHealth): a port object whose device let
//   kSilentWaitsLimit replies it owed in a row pass without a byte is "not answering": its
//   reply time-out counts as 0 until a byte is heard again, so a silent radio costs the engine
//   three reply time-outs once, not six attempts of five at every command. A device that vanished
//   while open (an unplugged USB adapter) has its port object closed by WatchPort, which opens it
//   again, with the same COM number and line settings, as soon as the device is back; both are
//   event lines naming the device.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/ground.h"
#include "platform/clock.h"
#include "platform/serial_port.h"

namespace vexo::ports {

// Line settings from their text form "9600,N,8,1" (baud, parity N/E/O/M/S, data bits 5..8,
// stop bits 1 or 2). Returns 0, or EINVAL for a text that does not describe a line.
int ParseLineSettings(std::string_view text, platform::SerialSettings& out);

// One serial port object: a COM number, line settings, RTS, open/closed, and the device
// behind it while open.
class MSComm {
 public:
  int CommPort = 0;
  // The device path when CommPort is a typed path's number (see PortNumber), else empty.
  std::string Device;
  std::string Settings = "9600,N,8,1";
  bool RTSEnable = false;

  // The device of the last successful open ("/dev/ttyUSB0", "sim:IC-910"); kept after a close,
  // for messages about a device that went away.
  std::string deviceName;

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

// Why the last port opening failed, for the operator's message.
struct OpenFailure {
  std::string port;    // as the operator named it: "COM3", "/dev/ttyUSB0", "None"
  std::string device;  // what a COM number stands for ("/dev/ttyUSB0", "sim:IC-910"), or ""
  std::string reason;  // "Permission denied (add your user to the dialout group)", or ""
  // "COM3 (/dev/ttyUSB0): Permission denied (add your user to the dialout group)".
  std::string text() const;
};

// What is known of the device behind one port object. Reset whenever the port object is
// opened or closed by its users.
struct LineHealth {
  int silentWaits = 0;         // reply waits in a row that ended without a byte received
  bool quiet = false;          // not answering: replies are not waited for until a byte is heard
  bool gone = false;           // the device vanished; the port object is closed until it returns
  double nextProbe = 0;        // monotonic seconds: when the radio engine next tries a quiet device
  bool reportedQuiet = false;  // the state the event log was last told
  // A probe of a quiet device: its first exchange waits for the reply as usual; once that
  // passes without a byte the probe is over, and nothing more is written until the next one
  // (on a shared bus every frame waits for the previous reply or its time-out). Outside a
  // probe nothing is written to a quiet radio's port at all (WriteToPort).
  bool probing = false;
  bool probeSpent = false;
};

// Reply waits in a row without a byte after which a device is taken as not answering: a
// working device misses one reply now and then, never three in a row.
inline constexpr int kSilentWaitsLimit = 3;

// The port objects, their timing tables and the rotor port values.
struct Ports {
  // The station's timelines: a wait for bytes inside a device job yields to the engine.
  core::Timelines* timelines = nullptr;
  // Numbers of device paths typed in place of a COM number: kFirstNamedPort + their index in
  // namedDevices. A path keeps its number for the program's life, so two users typing the
  // same path share one port object as two users of one COM number do.
  static constexpr int kFirstNamedPort = 1000;
  std::vector<std::string> namedDevices;
  OpenFailure lastOpenFailure;

  // Start value of CommandDelay for a port object no radio channel has loaded, seconds.
  static constexpr double kStartCommandDelay = 0.05;

  std::array<MSComm, 3> comm;            // MSComm1..MSComm3 at index 0..2
  std::array<double, 4> CommandDelay{};  // seconds, by handle 0..3
  std::array<double, 4> ReplyTimeout{};  // seconds, by handle 0..3
  int RotorHandle = 0;
  int RotorComPort = 0;
  float RotorPace = 0;                 // seconds per character
  float RotorTimeout = 0;              // seconds
  std::array<LineHealth, 4> health{};  // by handle 0..3 (0 unused)
  // Whether the last command written on a handle was text (printable, ended by ';', CR or
  // LF), by handle 0..3: the command log shows that stream's bytes as text, else in hex.
  std::array<bool, 4> textStream{};
  // Set while the radio engine probes a device that is not answering: the "Comms. Error"
  // messages of that probe are not shown again.
  bool messagesMuted = false;

  LineHealth* healthOf(int handle) {
    return handle >= 1 && handle <= 3 ? &health[handle] : nullptr;
  }
  // Not answering or gone: nothing is to be waited for on this port object now.
  bool unresponsive(int handle) const {
    return handle >= 1 && handle <= 3 && (health[handle].quiet || health[handle].gone);
  }
  // The longest a driver waits for one reply on `handle` now: ReplyTimeout, or 0 while the
  // device is not answering or gone.
  double replyWait(int handle) const {
    if (!unresponsive(handle)) return replyTimeout(handle);
    const LineHealth& h = health[handle];
    return !h.gone && h.probing && !h.probeSpent ? replyTimeout(handle) : 0;
  }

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

// Whether bytes are readable on `d` before the deadline. Inside a device job the job sleeps
// until the event loop sees the device's descriptor readable (or, for a device or loop without
// one, looks in short steps), and the engine goes on meanwhile; elsewhere the device's own wait
// blocks until bytes or the deadline.
bool AwaitReadable(platform::SerialPort& d, platform::Clock& clock, double deadline,
                   core::Timelines* timelines);

// Byte-level operations on the port objects. A handle outside 1..3, or a port object that is
// not open, does nothing (reads return nothing, waits return at once). A read that brings
// bytes marks the device as answering.
std::string ReadFromPort(Ports& ports, int handle);
// Sleeps until a byte waits on `handle` or the clock reaches `deadline` (without an open port:
// sleeps to the deadline); returns whether a byte waits.
bool WaitReadable(Ports& ports, platform::Clock& clock, int handle, double deadline);
// The same for a reply the device owes (an answer to a query, an acknowledgement): a wait that
// ends empty counts towards "not answering". Waits that may end empty on a working device (a
// set some radios never answer) use WaitReadable.
bool WaitForReply(Ports& ports, platform::Clock& clock, int handle, double deadline);
void WriteToPort(Ports& ports, std::string_view s, int handle);
// Sleeps until the transmit buffer of `handle` is empty or CommandDelay[handle] has passed.
void WaitOutBuffEmpty(Ports& ports, platform::Clock& clock, int handle);

// What the radio engine and the rotor reach of the ports: the ground and the port objects.
struct PortsContext : core::Ground {
  Ports& ports;
};

// The same operations on the station's ports; reads that bring bytes and writes are command
// log lines (LogPortBytes).
std::string ReadFromPort(PortsContext& station, int handle);
void WriteToPort(PortsContext& station, std::string_view s, int handle);
// "Log Commands": what crossed a stream, for every device family alike, so an operator can
// send a maintainer what the device saw: "Stream 1 sent: FEh FEh 60h E0h 03h FDh " for a
// binary protocol, "Stream 2 received: FA00145800000;" for a text one (CR and LF written \r
// and \n). A stream is text while the commands written on it are (see Ports::textStream),
// so a binary reply that happens to be printable is still shown in hex. Nothing for an
// empty read.
void LogPortBytes(Ports& ports, core::EventLog& log, int handle, bool sent, std::string_view bytes);
void WaitOutBuffEmpty(PortsContext& station, int handle);

// Start-up: CommandDelay[1..3] = kStartCommandDelay, every ReplyTimeout 0.
void InitPortTables(Ports& ports);

// Can port object `handle` open COM `port`? Logs the probe; opens and closes the port.
bool OpenPort(PortsContext& station, int port, int handle);
// Logs and closes port object `handle`; 0 (closing cannot fail on this platform).
int ClosePort(PortsContext& station, int handle);
// Port objects 1..3 probed in order for COM `comPort`; the first that can open it, or 0.
int ProbeFreeHandle(PortsContext& station, int comPort);

// Looks after the device of port object `handle` (1..3), once a second: a vanished device is
// closed and opened again when it returns; a quiet device's late answer is taken (it answers
// again). Each change is an event line naming the device. True when the port was reopened now,
// so its users can set it up again (a TrakBox's host mode). It reads and closes the port: run
// it where the port's exchanges run, between them.
bool WatchPort(PortsContext& station, int handle);

// A COM number from a port text "COMn" (0 when there is none), parsed with the live decimal
// separator as every other number of the settings windows.
int ComNumber(const core::Ground& ground, const std::string& portText);

// Whether a port text names a serial port: "COMn" or a device path ("/dev/ttyUSB0").
bool NamesSerialPort(const std::string& portText);
// The port number of a port text: its COM number, or for a device path the number that path
// goes by (kFirstNamedPort and up); 0 for none.
int PortNumber(PortsContext& station, const std::string& portText);
// The port's name for lines and messages: "COM3", or the device path of a typed path.
std::string PortName(const Ports& ports, int number);
// The device behind port `number`: the port map's target of a COM number, or the path.
std::string PortTarget(PortsContext& station, int number);
// What an error number of an opening means to the operator: the system's text, and for a
// permission problem what to do about it.
std::string OpenErrorReason(int error);

// Records why opening port `number` failed (error number of the device) in lastOpenFailure.
void NoteOpenFailure(PortsContext& station, int number, int error);

// How a port-list item reads with its device: "COM3 — /dev/ttyUSB0", "COM5 — simulated
// IC-910", "COM7 — no device"; items that are not COM numbers stay as they are. UTF-8.
std::string PortLabel(PortsContext& station, const std::string& item);
// Gives every item of a port list its label.
void LabelPortList(PortsContext& station, core::Control& list);
// The COM numbers the port map (settings section "Ports") gives a device, ascending.
std::vector<int> MappedComNumbers(PortsContext& station);

// A hexadecimal text read up to the first character that is not a hex digit ("378 (LPT1)"
// gives 888; leading blanks are skipped). Values beyond 16 bits give 0.
int HexValue(std::string_view text);

}  // namespace vexo::ports
