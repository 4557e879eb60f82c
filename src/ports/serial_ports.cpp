/*
 * Opens, closes and watches the serial port objects and carries the bytes that drivers exchange
 * through them. A user finds a free handle with ProbeFreeHandle, which only tries the port, and
 * opens the object itself afterwards. Reads, waits and writes then share one LineHealth per
 * handle: unanswered reply waits mark the device quiet, a received byte clears that, and writes
 * consult it. WatchPort turns these changes into log lines and reopens a device that went away.
 * The remaining functions translate between port texts, numbers, devices and list labels.
 */
#include "ports/serial_ports.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/text_helpers.h"

namespace vexo::ports {

namespace {

std::string handleText(int h) {
  return std::to_string(h);
}

// Accepts one to nine digits and nothing else, so the largest value, 999999999, fits a 32-bit
// long. Signs and blanks are refused, and `out` is untouched on failure.
bool parseWhole(std::string_view s, long& out) {
  if (s.empty() || s.size() > 9) return false;
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

}  // namespace

int ParseLineSettings(std::string_view text, platform::SerialSettings& out) {
  std::array<std::string_view, 4> f;
  std::size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    std::size_t comma = text.find(',', start);
    // The first three fields must end in a comma and the last must not contain one: "9600,N,8"
    // fails at the third field, "9600,N,8,1," at the fourth.
    if ((i < 3) != (comma != std::string_view::npos)) return EINVAL;
    f[i] = text.substr(start, i < 3 ? comma - start : std::string_view::npos);
    start = comma + 1;
  }
  long baud = 0, data = 0, stop = 0;
  if (!parseWhole(f[0], baud) || baud <= 0) return EINVAL;
  if (f[1].size() != 1) return EINVAL;
  char parity = static_cast<char>(std::toupper(static_cast<unsigned char>(f[1][0])));
  if (std::string_view("NEOMS").find(parity) == std::string_view::npos) return EINVAL;
  if (!parseWhole(f[2], data) || data < 5 || data > 8) return EINVAL;
  if (!parseWhole(f[3], stop) || (stop != 1 && stop != 2)) return EINVAL;
  // Written only once every field has passed, so a refused text leaves the caller's settings as
  // they were.
  out = platform::SerialSettings{baud, parity, static_cast<int>(data), static_cast<int>(stop)};
  return 0;
}

int MSComm::open(platform::SerialPortProvider& provider) {
  if (PortOpen()) return EBUSY;
  platform::SerialSettings settings;
  if (int err = ParseLineSettings(Settings, settings)) return err;
  device_ = Device.empty() ? provider.make(CommPort) : provider.makeDevice(Device);
  if (!device_) return ENOENT;
  rtsError_ = 0;
  if (int err = device_->open(settings)) {
    // Dropping the device leaves the object closed, so a later open can start afresh.
    device_.reset();
    return err;
  }
  deviceName = device_->describe();
  if (RTSEnable) {
    int err = device_->setRts(true);
    // ENOTTY means there are no modem-control lines; the port stays open and the caller can read
    // the code from rtsError().
    if (err == ENOTTY) {
      rtsError_ = err;
    } else if (err != 0) {
      close();
      return err;
    }
  }
  return 0;
}

// Works on a device of its own, so the object stays closed and its deviceName and rtsError keep
// their values. RTS is not tried here, so a successful probe does not promise that open() will
// succeed.
int MSComm::probe(platform::SerialPortProvider& provider) {
  if (PortOpen()) return EBUSY;
  platform::SerialSettings settings;  // the probe only asks whether the device opens
  ParseLineSettings(Settings, settings);
  auto device = Device.empty() ? provider.make(CommPort) : provider.makeDevice(Device);
  if (!device) return ENOENT;
  if (int err = device->open(settings)) return err;
  device->close();
  return 0;
}

// CommPort, Device, Settings and deviceName survive, which is what lets WatchPort open the same
// port again and name it in the log.
void MSComm::close() {
  if (device_) device_->close();
  device_.reset();
}

int HexValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  long v = 0;
  for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
    int d = std::isdigit(static_cast<unsigned char>(text[i]))
                ? text[i] - '0'
                : std::toupper(static_cast<unsigned char>(text[i])) - 'A' + 10;
    v = v * 16 + d;
    // Checked after each digit, so v cannot overflow however long the text is: FFFF gives 65535,
    // 10000 gives 0.
    if (v > 0xFFFF) return 0;
  }
  return static_cast<int>(v);
}

// ---- byte-level operations -------------------------------------------------------------

std::string ReadFromPort(Ports& ports, int handle) {
  platform::SerialPort* d = ports.deviceOf(handle);
  if (!d) return {};
  std::string bytes = d->readAll();
  // One byte is enough to end the silence: the count restarts, and writes and reply waits work
  // normally again.
  if (LineHealth* h = ports.healthOf(handle); h && !bytes.empty()) {
    h->silentWaits = 0;
    h->quiet = false;
  }
  return bytes;
}

bool AwaitReadable(platform::SerialPort& d, platform::Clock& clock, double deadline,
                   core::Timelines* timelines) {
  // Outside a job there is nobody to yield to, so the device's own blocking wait is used.
  if (!timelines || !timelines->inJob()) return d.waitReadable(deadline);
  const double start = clock.now();
  const int fd = d.readableDescriptor();
  bool woken = false;  // the last wait ended on the descriptor
  for (;;) {
    const double now = clock.now();
    // The look comes before the deadline test, so bytes already waiting are found even when the
    // deadline has passed.
    if (d.waitReadable(now)) return true;  // a look, no wait
    if (now >= deadline) return false;
    // The job sleeps until the device has bytes, where the loop can watch it. A wake-up that
    // brought nothing to read (a line that hung up) is followed by one short step, so no wait
    // spins.
    if (!woken && timelines->waitReadable(fd, deadline)) {
      woken = true;
      continue;
    }
    woken = false;
    // Fine steps first, as replies come within milliseconds; coarser ones for a silent device.
    const double step = now - start < 0.05 ? 0.002 : 0.01;
    clock.sleepUntil(std::min(deadline, now + step));
  }
}

namespace {

// Common body of the two waits; `replyDue` tells whether an empty end counts against the device.
bool waitOn(Ports& ports, platform::Clock& clock, int handle, double deadline, bool replyDue) {
  platform::SerialPort* d = ports.deviceOf(handle);
  if (!d) {
    // The full time is still spent without a device, so a caller's pacing does not collapse into a
    // busy loop.
    clock.sleepUntil(deadline);
    return false;
  }
  // Taken before waiting: a call whose deadline has already passed, as when replyWait() gives 0,
  // is only a look and must not count as a missed reply.
  const bool waits = deadline > clock.now();
  if (AwaitReadable(*d, clock, deadline, ports.timelines)) return true;
  if (LineHealth* h = ports.healthOf(handle)) {
    // With a limit of 3, two empty reply waits leave the device in good standing and the third
    // marks it quiet. The count drops back to 0 only when ReadFromPort brings bytes or the health
    // is reset.
    if (replyDue && waits && ++h->silentWaits >= kSilentWaitsLimit) h->quiet = true;
    if (replyDue && h->probing) h->probeSpent = true;
    if (d->vanished()) h->quiet = true;  // nothing more will come; the watch closes it
  }
  return false;
}

}  // namespace

bool WaitReadable(Ports& ports, platform::Clock& clock, int handle, double deadline) {
  return waitOn(ports, clock, handle, deadline, false);
}

bool WaitForReply(Ports& ports, platform::Clock& clock, int handle, double deadline) {
  return waitOn(ports, clock, handle, deadline, true);
}

// A refused write is dropped without a result, so callers see only that no reply comes. Once a
// probe's reply has been read, `quiet` is false and the following writes pass.
void WriteToPort(Ports& ports, std::string_view s, int handle) {
  // A radio found not answering is sent nothing more until its next probe, and a probe stops
  // at its first unanswered exchange: on a shared bus a frame never follows one whose reply
  // or time-out has not come. (The rotor's interface is written as ever: it has no probe.)
  if (const LineHealth* h = ports.healthOf(handle);
      h && handle != ports.RotorHandle && h->quiet && (!h->probing || h->probeSpent))
    return;
  if (platform::SerialPort* d = ports.deviceOf(handle)) d->write(s);
}

void WaitOutBuffEmpty(Ports& ports, platform::Clock& clock, int handle) {
  platform::SerialPort* d = ports.deviceOf(handle);
  if (!d) return;
  // CommandDelay serves as the upper limit here: the wait may end earlier, when the buffer has
  // drained.
  d->waitDrained(clock.now() + ports.commandDelay(handle));
}

std::string ReadFromPort(PortsContext& station, int handle) {
  std::string bytes = ReadFromPort(station.ports, handle);
  LogPortBytes(station.ports, station.log, handle, false, bytes);
  return bytes;
}

void WriteToPort(PortsContext& station, std::string_view s, int handle) {
  LogPortBytes(station.ports, station.log, handle, true, s);
  WriteToPort(station.ports, s, handle);
}

void LogPortBytes(Ports& ports, core::EventLog& log, int handle, bool sent,
                  std::string_view bytes) {
  if (bytes.empty()) return;
  auto printable = [](char c) { return (c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n'; };
  // A handle outside 0..3 shares slot 0, which keeps the index within the table.
  const std::size_t h = handle >= 0 && handle <= 3 ? static_cast<std::size_t>(handle) : 0;
  if (sent) {
    const char last = bytes.back();
    // Only sent bytes decide the stream's kind; received ones follow it. A frame ending in FDh
    // makes the stream binary, so its replies are logged in hex until a text command is sent.
    ports.textStream[h] = std::all_of(bytes.begin(), bytes.end(), printable) &&
                          (last == ';' || last == '\r' || last == '\n');
  }
  std::string shown;
  // A text stream still falls back to hex for bytes that hold an unprintable character, so line
  // noise stays visible.
  if (ports.textStream[h] && std::all_of(bytes.begin(), bytes.end(), printable)) {
    for (char c : bytes)
      shown += c == '\r' ? std::string("\\r") : c == '\n' ? "\\n" : std::string(1, c);
  } else {
    shown = core::StrToHex(bytes);
  }
  log.command("Stream " + handleText(handle) + (sent ? " sent: " : " received: ") + shown);
}

void WaitOutBuffEmpty(PortsContext& station, int handle) {
  WaitOutBuffEmpty(station.ports, station.os.clock, handle);
}

void InitPortTables(Ports& p) {
  p.CommandDelay[0] = 0;
  for (int h = 1; h <= 3; ++h) p.CommandDelay[h] = Ports::kStartCommandDelay;
  p.ReplyTimeout.fill(0);
}

bool OpenPort(PortsContext& station, int port, int handle) {
  const std::string name = PortName(station.ports, port);
  // A handle outside 1..3 gives null here, and testing it first also guards the health index
  // below.
  MSComm* c = station.ports.byHandle(handle);
  // A port object held by another user, or whose device vanished (it stays reserved for its
  // users until the device is back), is passed over without a word: the log tells what
  // happens to the port being opened, not which objects were busy.
  if (c && (c->PortOpen() || station.ports.health[handle].gone)) return false;
  station.log.event("Opening stream " + handleText(handle) + " thru " +
                    (port >= Ports::kFirstNamedPort ? name : "COM" + std::to_string(port)) + ", ");
  if (!c) return false;
  c->CommPort = port;
  // Device must be cleared for a COM number: open() and probe() prefer a non-empty Device to
  // CommPort, so a path left from an earlier user would be opened instead.
  c->Device = port >= Ports::kFirstNamedPort ? name : std::string();
  const int err = c->probe(station.os.serial);
  if (err != 0) NoteOpenFailure(station, port, err);
  if (err != 0) {
    station.log.event("Error opening stream " + handleText(handle) + ", ");
    return false;
  }
  // Done only after a successful probe; the port object itself is still closed at this point.
  station.ports.health[handle] = {};  // a new user: nothing is known of its device yet
  return true;
}

int ClosePort(PortsContext& station, int handle) {
  station.log.event("Closing stream " + handleText(handle) + ", ");
  if (MSComm* c = station.ports.byHandle(handle)) {
    c->close();
    // This clears `gone` as well, so WatchPort stops trying to reopen a port its user has given
    // up.
    station.ports.health[handle] = {};
  }
  return 0;
}

bool WatchPort(PortsContext& station, int h) {
  Ports& ports = station.ports;
  // Dereferenced unchecked, so h must be 1..3.
  MSComm& c = *ports.byHandle(h);
  LineHealth& health = ports.health[h];
  const std::string device =
      "Serial device " + c.deviceName + " (COM" + std::to_string(c.CommPort) + ")";
  if (health.gone) {
    // While the device is away each call makes one attempt, and failures are not logged, so a long
    // absence does not fill the log.
    if (c.open(station.os.serial) != 0) return false;
    health = {};
    station.log.event(device + " is back, stream " + handleText(h) + " reopened, ");
    return true;
  }
  platform::SerialPort* d = c.device();
  if (!d) return false;
  if (d->vanished()) {
    c.close();
    // The old silence count and probe state belong to the lost connection; `gone` is set after the
    // reset, which would otherwise erase it.
    health = {};
    health.gone = true;
    station.log.event(device + " is gone, stream " + handleText(h) + " closed, ");
    return false;
  }
  // The bytes are discarded; the read matters because it clears `quiet`, which the test below then
  // sees through the same reference.
  if (health.quiet && d->inBufferCount() > 0) ReadFromPort(ports, h);  // a late answer
  // Comparing with the state last reported gives one line per change instead of one per call.
  if (health.quiet != health.reportedQuiet) {
    health.reportedQuiet = health.quiet;
    station.log.event(device + (health.quiet ? " is not answering" : " is answering again") +
                      " on stream " + handleText(h) + ", ");
  }
  return false;
}

int ProbeFreeHandle(PortsContext& station, int comPort) {
  // Preset for the case where each handle is passed over as busy, since OpenPort then records
  // nothing; a real open error replaces it. It describes a failure only when this function returns
  // 0.
  station.ports.lastOpenFailure = {
      PortName(station.ports, comPort), PortTarget(station, comPort),
      comPort == 0 ? "no port chosen" : "all three serial port objects are in use"};
  for (int h = 1; h <= 3; ++h)
    if (OpenPort(station, comPort, h)) return h;
  return 0;
}

// The first three characters are dropped without being checked, so callers who need a COM name
// must test the prefix themselves.
int ComNumber(const core::Ground& ground, const std::string& portText) {
  if (portText.size() <= 3) return 0;
  return core::Int16Value(ground.ParseNumber(std::string_view(portText).substr(3)));
}

bool NamesSerialPort(const std::string& portText) {
  return portText.rfind("COM", 0) == 0 || portText.rfind("/", 0) == 0;
}

int PortNumber(PortsContext& station, const std::string& portText) {
  if (portText.rfind("/", 0) != 0) {
    const int n = ComNumber(station, portText);
    return n < Ports::kFirstNamedPort ? n : 0;  // those numbers belong to typed paths
  }
  std::vector<std::string>& named = station.ports.namedDevices;
  // Trailing blanks are cut so that the same path typed with and without them gets one number.
  std::string path = portText.substr(0, portText.find_last_not_of(' ') + 1);
  auto it = std::find(named.begin(), named.end(), path);
  if (it == named.end()) it = named.insert(named.end(), path);
  // The first path typed gets 1000, the second 1001. The number is the position in the list, so
  // entries must not be removed or reordered.
  return Ports::kFirstNamedPort + static_cast<int>(it - named.begin());
}

std::string PortName(const Ports& ports, int number) {
  const int i = number - Ports::kFirstNamedPort;
  if (i >= 0 && i < static_cast<int>(ports.namedDevices.size())) return ports.namedDevices[i];
  if (number <= 0) return "None";
  return "COM" + std::to_string(number);
}

std::string PortTarget(PortsContext& station, int number) {
  if (number >= Ports::kFirstNamedPort) return PortName(station.ports, number);
  return number > 0 ? station.os.serial.target(number) : std::string();
}

std::string OpenErrorReason(int error) {
  std::string text = std::strerror(error);
  if (error == EACCES || error == EPERM) text += " (add your user to the dialout group)";
  if (error == EBUSY) text += " (another program is using it)";
  return text;
}

void NoteOpenFailure(PortsContext& station, int number, int error) {
  OpenFailure& f = station.ports.lastOpenFailure;
  f.port = PortName(station.ports, number);
  f.device = PortTarget(station, number);
  // An empty target with ENOENT means the COM number is unassigned, where the system's "no such
  // file" text would not help the operator.
  if (number > 0 && number < Ports::kFirstNamedPort && f.device.empty() && error == ENOENT)
    f.reason = "no device is assigned to it (Settings, Serial ports)";
  else
    f.reason = OpenErrorReason(error);
}

std::string OpenFailure::text() const {
  std::string t = port;
  // For a typed path the port and device are equal, so the path is shown once.
  if (!device.empty() && device != port) t += " (" + device + ")";
  if (!reason.empty()) t += ": " + reason;
  return t;
}

// An em dash in UTF-8, between a port and its device in the lists.
constexpr const char* kDash = " \xE2\x80\x94 ";

std::string PortLabel(PortsContext& station, const std::string& item) {
  if (item.rfind("COM", 0) != 0) return item;
  const int n = ComNumber(station, item);
  if (n <= 0) return item;
  const std::string target = station.os.serial.target(n);
  if (target.empty()) return item + kDash + "no device";
  // Matches "sim:" in either letter case, and only with something after the colon; blanks there
  // are skipped, so "sim: IC-910" reads "simulated IC-910".
  if (target.size() > 4 && (target[0] == 's' || target[0] == 'S') &&
      (target[1] == 'i' || target[1] == 'I') && (target[2] == 'm' || target[2] == 'M') &&
      target[3] == ':') {
    const std::size_t model = target.find_first_not_of(' ', 4);
    return item + kDash + "simulated " + (model == std::string::npos ? "" : target.substr(model));
  }
  return item + kDash + target;
}

std::vector<int> MappedComNumbers(PortsContext& station) {
  std::vector<int> numbers;
  for (const auto& [key, value] : station.store.list("Ports")) {
    // The length test comes first, as the comparison reads three characters.
    if (key.size() < 4 || !std::equal(key.begin(), key.begin() + 3, "COM", [](char a, char b) {
          return std::toupper(static_cast<unsigned char>(a)) == b;
        }))
      continue;
    const int n = std::atoi(key.c_str() + 3);
    std::string device = value;
    // For a value of blanks alone the search finds nothing and the whole text is erased, so the
    // entry counts as having no device.
    device.erase(0, device.find_first_not_of(' '));
    if (n > 0 && !device.empty() && device.rfind("None", 0) != 0) numbers.push_back(n);
  }
  std::sort(numbers.begin(), numbers.end());
  // unique() drops only neighbours, so the sort must come first; "COM3" and "com3" both give 3,
  // which is returned once.
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

// Labels match items by position and the item texts stay plain, so code reading a chosen "COM3"
// still gets just that.
void LabelPortList(PortsContext& station, core::Control& list) {
  std::vector<std::string> labels;
  for (const std::string& item : list.items()) labels.push_back(PortLabel(station, item));
  list.setItemLabels(std::move(labels));
}

}  // namespace vexo::ports
