#include "radio/radio_channels.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "core/station.h"
#include "core/text_helpers.h"
#include "rotor/trakbox.h"

namespace vexo::radio {

namespace {

std::string handleText(int h) {
  return std::to_string(h);
}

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

// Nearest integer (halves to even) of a parsed number; 0 outside the int range.
long long roundedField(double v, double lo, double hi) {
  if (!(v >= lo && v <= hi)) return 0;
  return core::RoundHalfEven(v);
}

int int16Field(double v) {
  return static_cast<int>(roundedField(v, -32768.0, 65535.0));
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

int ParseLineSettings(std::string_view text, platform::SerialSettings& out) {
  std::array<std::string_view, 4> f;
  std::size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    std::size_t comma = text.find(',', start);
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
  out = platform::SerialSettings{baud, parity, static_cast<int>(data), static_cast<int>(stop)};
  return 0;
}

int MSComm::open(platform::SerialPortProvider& provider) {
  if (PortOpen()) return EBUSY;
  platform::SerialSettings settings;
  if (int err = ParseLineSettings(Settings, settings)) return err;
  device_ = provider.make(CommPort);
  if (!device_) return ENOENT;
  rtsError_ = 0;
  if (int err = device_->open(settings)) {
    device_.reset();
    return err;
  }
  if (RTSEnable) {
    int err = device_->setRts(true);
    if (err == ENOTTY) {
      rtsError_ = err;
    } else if (err != 0) {
      close();
      return err;
    }
  }
  return 0;
}

int MSComm::probe(platform::SerialPortProvider& provider) {
  if (PortOpen()) return EBUSY;
  platform::SerialSettings settings;  // the probe only asks whether the device opens
  ParseLineSettings(Settings, settings);
  auto device = provider.make(CommPort);
  if (!device) return ENOENT;
  if (int err = device->open(settings)) return err;
  device->close();
  return 0;
}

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
    if (v > 0xFFFF) return 0;
  }
  return static_cast<int>(v);
}

// ---- byte-level operations -------------------------------------------------------------

std::string ReadFromPort(Ports& ports, int Handle) {
  platform::SerialPort* d = ports.deviceOf(Handle);
  return d ? d->readAll() : std::string();
}

void WriteToPort(Ports& ports, std::string_view s, int Handle) {
  if (platform::SerialPort* d = ports.deviceOf(Handle)) d->write(s);
}

void WaitOutBuffEmpty(Ports& ports, platform::Clock& clock, int Handle) {
  platform::SerialPort* d = ports.deviceOf(Handle);
  if (!d) return;
  d->waitDrained(clock.now() + ports.commandDelay(Handle));
}

std::string ReadFromPort(core::Station& station, int Handle) {
  return ReadFromPort(station.ports, Handle);
}

void WriteToPort(core::Station& station, std::string_view s, int Handle) {
  WriteToPort(station.ports, s, Handle);
}

void WaitOutBuffEmpty(core::Station& station, int Handle) {
  WaitOutBuffEmpty(station.ports, station.os.clock, Handle);
}

void InitPortTables(core::Station& station) {
  Ports& p = station.ports;
  p.CommandDelay[0] = 0;
  for (int h = 1; h <= 3; ++h) p.CommandDelay[h] = Ports::kStartCommandDelay;
  p.ReplyTimeout.fill(0);
}

bool OpenPort(core::Station& station, int Port, int Handle) {
  station.log.event("Opening stream " + handleText(Handle) + " thru COM" + std::to_string(Port) +
                    ", ");
  MSComm* c = station.ports.byHandle(Handle);
  if (!c) return false;
  int err = EBUSY;
  if (!c->PortOpen()) {
    c->CommPort = Port;
    err = c->probe(station.os.serial);
  }
  if (err != 0) {
    station.log.event("Error opening stream " + handleText(Handle) + ", ");
    return false;
  }
  return true;
}

int ClosePort(core::Station& station, int Handle) {
  station.log.event("Closing stream " + handleText(Handle) + ", ");
  if (MSComm* c = station.ports.byHandle(Handle)) c->close();
  return 0;
}

// ---- channel openers ---------------------------------------------------------------------

namespace {

// What differs between the downlink and the uplink opener.
struct Side {
  bool downlink;
  const char* openingLine;
  const char* loKey;
  const char* sameAsOtherLine;
  const char* sameAsRotorLine;
  const char* errorLine;
  const char* openedLine;
};

constexpr Side kDownlink{true,
                         "Opening downlink port, ",
                         "Radio_DownlinkLO",
                         "Downlink port is same as uplink port, ",
                         "Downlink port is same as rotor port, ",
                         "Error opening downlink port, ",
                         "Downlink port opened succesfully, "};
constexpr Side kUplink{false,
                       "Opening uplink port, ",
                       "Radio_UplinkLO",
                       "Uplink port is same as downlink port, ",
                       "Uplink port is same as rotor port, ",
                       "Error opening uplink port, ",
                       "Uplink port opened succesfuly, "};

// Reads one key of the radio profile and parses it with the live decimal separator.
class Profile {
 public:
  Profile(core::Station& st, const std::string& radioNumber)
      : st_(st), section_("Rig" + radioNumber) {}
  std::string text(const char* key, const char* def = "") const {
    return st_.store.read(section_, key, def);
  }
  double number(const char* key, const char* def = "") const { return st_.Cdbl2(text(key, def)); }
  int int16(const char* key, const char* def = "") const { return int16Field(number(key, def)); }

 private:
  core::Station& st_;
  std::string section_;
};

// The filter key of a downlink mode, or nullptr for a mode without one.
const char* filterKey(const std::string& mode) {
  static constexpr std::pair<const char*, const char*> kKeys[] = {
      {"USB", "Radio_ssbfilter"},  {"LSB", "Radio_ssbfilter"},  {"CW", "Radio_cwfilter"},
      {"CW-N", "Radio_cwnfilter"}, {"FM-N", "Radio_fmnfilter"}, {"FM", "Radio_fmfilter"},
      {"FM-W", "Radio_fmwfilter"}};
  std::string m = upper(mode);
  for (const auto& [name, key] : kKeys)
    if (m == name) return key;
  return nullptr;
}

int comNumber(core::Station& st, const std::string& portText) {
  if (portText.size() <= 3) return 0;
  return int16Field(st.Cdbl2(std::string_view(portText).substr(3)));
}

// Probes port objects 1..3 for `comPort`; the first that can open it, or 0.
int probeFreeHandle(core::Station& st, int comPort) {
  for (int h = 1; h <= 3; ++h)
    if (OpenPort(st, comPort, h)) return h;
  return 0;
}

void loadProfile(core::Station& st, RadioChannel& ch, const Profile& p, const Side& side) {
  ch.ComPort = comNumber(st, p.text("Radio_port"));
  ch.Model = p.text("Radio_model", "None");
  ch.Baud = static_cast<long>(roundedField(p.number("Radio_baud"), -2147483648.0, 2147483647.0));
  ch.Address = HexValue(p.text("Radio_address"));
  ch.Bidir = p.int16("Radio_bidir");
  if (side.downlink) ch.TncUpDn = p.int16("Radio_tncupdn");
  ch.LO = p.number(side.loKey);
  ch.Split = p.int16("Radio_Split", "0");
}

void loadMasterInterval(core::Station& st, const Profile& p, const Side& side) {
  core::Control& master = side.downlink ? st.frmMain.SliderDownlink : st.frmMain.SliderUplink;
  if (!master.checked()) return;
  double ms = p.number("Radio_delay");
  st.frmMain.RadioControlLoopTimer.setInterval(roundedField(ms, -1e12, 1e12));
}

void loadDownlinkExtras(core::Station& st, RadioChannel& ch, const Profile& p) {
  ch.Volume = p.int16("Radio_Volume");
  if (const char* key = filterKey(st.frmMain.DownlinkMode.text())) ch.FilterKHz = p.number(key);
}

void loadAccessoryPort(core::Station& st, RadioChannel& ch, const Profile& p) {
  if (p.number("Radio_AutoSelAccPortEnable", "0") != 0) {
    ch.AccPortAddress = HexValue(p.text("Radio_AutoSelAccPortPort"));
    ch.AccPortValue = p.int16("Radio_AutoSelAccPortValue");
  } else {
    ch.AccPortAddress = 0;
  }
}

void loadTimings(core::Station& st, int handle, const Profile& p) {
  st.ports.CommandDelay[handle] = p.number("Radio_Control_Delay", "0.2") * 0.001;
  st.ports.ReplyTimeout[handle] = p.number("Radio_Reply_Timeout", "1") * 0.001;
}

// Gives the channel a port object: shared with the other channel or the rotor when they
// are on the same COM port, else the first free object, configured for this radio.
// 0, or the failure's status (the error line is written here).
int choosePort(core::Station& st, RadioChannel& ch, const RadioChannel& other, const Side& side) {
  Ports& ports = st.ports;
  if (other.Handle != 0 && other.ComPort == ch.ComPort) {
    ch.Handle = other.Handle;
    st.log.event(side.sameAsOtherLine);
    return 0;
  }
  if (ports.RotorHandle != 0 && ports.RotorComPort == ch.ComPort) {
    ch.Handle = ports.RotorHandle;
    st.log.event(side.sameAsRotorLine);
    return 0;
  }
  int h = probeFreeHandle(st, ch.ComPort);
  if (h == 0) {
    st.log.event(side.errorLine);
    return -1;
  }
  ch.Handle = h;
  MSComm& c = *ports.byHandle(h);
  c.Settings = std::to_string(ch.Baud) + ",N,8,1";
  c.RTSEnable = true;
  if (int err = c.open(st.os.serial)) {
    st.log.event(side.errorLine);
    return err;
  }
  if (c.rtsError() != 0) st.log.event("RTS not asserted on stream " + handleText(h) + ", ");
  return 0;
}

int openChannel(core::Station& st, RadioChannel& ch, const RadioChannel& other,
                const core::Control& index, const Side& side) {
  st.log.event(side.openingLine);
  Profile p(st, index.text());
  loadProfile(st, ch, p, side);
  loadMasterInterval(st, p, side);
  if (side.downlink) loadDownlinkExtras(st, ch, p);
  loadAccessoryPort(st, ch, p);
  if (int status = choosePort(st, ch, other, side)) return status;
  if (ch.Handle != 0) loadTimings(st, ch.Handle, p);
  st.log.event(side.openedLine);
  return 0;
}

}  // namespace

int OpenDownlinkPort(core::Station& station) {
  return openChannel(station, station.DownlinkChannel, station.UplinkChannel,
                     station.frmMain.DownlinkIndex, kDownlink);
}

int OpenUplinkPort(core::Station& station) {
  return openChannel(station, station.UplinkChannel, station.DownlinkChannel,
                     station.frmMain.UplinkIndex, kUplink);
}

void OpenRotorPort(core::Station& station) {
  Ports& ports = station.ports;
  const rotor::FrmRotor& w = station.frmRotor;
  ports.RotorComPort = comNumber(station, w.RotorPort.text());

  const RadioChannel& down = station.DownlinkChannel;
  const RadioChannel& up = station.UplinkChannel;
  if (down.Handle != 0 && down.ComPort == ports.RotorComPort) {
    ports.RotorHandle = down.Handle;
  } else if (up.Handle != 0 && up.ComPort == ports.RotorComPort) {
    ports.RotorHandle = up.Handle;
  } else if (int h = probeFreeHandle(station, ports.RotorComPort)) {
    MSComm& c = *ports.byHandle(h);
    c.Settings = w.RotorBaud.text() + ",N,8,1";
    c.RTSEnable = false;
    ports.RotorHandle = c.open(station.os.serial) == 0 ? h : 0;
  }

  double pace = station.Cdbl2(w.RotorPaceDelay.text());
  ports.RotorPace = static_cast<float>(pace > 0.1 ? 0.1 : pace);
  double timeout = station.Cdbl2(w.RotorTimeOutDelay.text());
  ports.RotorTimeout = static_cast<float>(timeout == 0 ? 0.2 : timeout);

  // TrakBox host switch: a TrakBox rotor port is put into host mode here once it is open.
  if (w.RotorType.text() == "TrakBox" && ports.RotorHandle != 0)
    rotor::TBRotorSetHost(station, ports.RotorHandle);
}

}  // namespace vexo::radio
