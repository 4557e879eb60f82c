/*
 * Loads one direction's radio settings from its profile and gives the channel a line to the radio.
 * Both openers record the radio number and run one shared routine, with a constant table supplying
 * the key and log texts that differ. The settings go in first, because the model decides who opens
 * the device and the COM port decides whether a line is shared. A model with its own opener
 * handles the device itself; otherwise the channel takes a port object. Status 0 means success,
 * and closing looks the model up again from the channel.
 */
#include "radio/radio_channels.h"

#include <cctype>
#include <string>

#include "core/text_helpers.h"
#include "radio/radio_context.h"

namespace vexo::radio {

// ---- channel openers ---------------------------------------------------------------------

namespace {

// What differs between the downlink and the uplink opener.
struct Side {
  // Also selects whose master flag is asked and gates the settings only the downlink has.
  bool downlink;
  const char* openingLine;
  const char* loKey;
  const char* sameAsOtherLine;
  const char* sameAsRotorLine;
  const char* errorLine;
  const char* openedLine;
};

// Initialised by position: six of the seven members are plain strings, so a swapped pair would
// still compile and show up only as a wrong key or log line.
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
  // Keeps a reference to the context, so it must not outlive it; the section name is worked out
  // once and reused for each read.
  Profile(RadioContext& st, int radioNumber)
      : st_(st), section_(core::SettingsStore::rig(radioNumber)) {}
  const std::string& section() const { return section_; }
  std::string text(const char* key, const char* def = "") const {
    return st_.store.read(section_, key, def);
  }
  double number(const char* key, const char* def = "") const {
    return st_.ParseNumber(text(key, def));
  }
  int int16(const char* key, const char* def = "") const {
    return core::Int16Value(number(key, def));
  }

 private:
  RadioContext& st_;
  std::string section_;
};

// The filter key of a downlink mode, or nullptr for a mode without one.
const char* filterKey(const std::string& mode) {
  static constexpr std::pair<const char*, const char*> kKeys[] = {
      {"USB", "Radio_ssbfilter"},  {"LSB", "Radio_ssbfilter"},  {"CW", "Radio_cwfilter"},
      {"CW-N", "Radio_cwnfilter"}, {"FM-N", "Radio_fmnfilter"}, {"FM", "Radio_fmfilter"},
      {"FM-W", "Radio_fmwfilter"}};
  std::string m = mode;
  // The table's names are upper case, so the copy is raised first: "cw-n" becomes "CW-N" and gives
  // Radio_cwnfilter. The cast to unsigned char is needed because toupper is undefined for negative
  // char values.
  for (char& c : m) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const auto& [name, key] : kKeys)
    if (m == name) return key;
  return nullptr;
}

void loadProfile(RadioContext& st, RadioChannel& ch, const Profile& p, const Side& side) {
  ch.ComPort = ports::PortNumber(st, p.text("Radio_port"));
  ch.Model = p.text("Radio_model", "None");
  ch.Baud =
      static_cast<long>(core::WholeInRange(p.number("Radio_baud"), -2147483648.0, 2147483647.0));
  ch.Address = ports::HexValue(p.text("Radio_address"));
  ch.Bidir = p.int16("Radio_bidir");
  if (side.downlink) ch.TncUpDn = p.int16("Radio_tncupdn");
  // The one common setting with a key per direction, so a radio serving both can have two
  // different converters.
  ch.LO = p.number(side.loKey);
  ch.Split = p.int16("Radio_Split", "0");
}

void loadMasterInterval(RadioContext& st, const Profile& p, const Side& side) {
  // Only the master radio paces the control loop; opening the other one leaves the interval
  // untouched.
  if (!st.state.isMaster(side.downlink)) return;
  long long ms = core::WholeInRange(p.number("Radio_delay"), -1e12, 1e12);
  // 0 would stop the loop for good; a value the timer cannot take would leave an interval
  // that belongs to no radio. Either way the loop runs at its default second.
  if (ms < 1 || !st.frmMain.RadioControlLoopTimer.setInterval(ms)) {
    st.frmMain.RadioControlLoopTimer.setInterval(kDefaultLoopIntervalMs);
    st.log.event("Master radio has no usable loop delay (Radio_delay), control loop every " +
                 std::to_string(kDefaultLoopIntervalMs) + " ms, ");
  }
}

void loadDownlinkExtras(RadioContext& st, RadioChannel& ch, const Profile& p) {
  ch.Volume = p.int16("Radio_Volume");
  // Uses the downlink mode in force at opening; a mode without a key leaves FilterKHz as it was.
  if (const char* key = filterKey(st.state.downlink().mode)) ch.FilterKHz = p.number(key);
}

void loadAccessoryPort(RadioContext& st, RadioChannel& ch, const Profile& p) {
  if (p.number("Radio_AutoSelAccPortEnable", "0") != 0) {
    ch.AccPortAddress = ports::HexValue(p.text("Radio_AutoSelAccPortPort"));
    ch.AccPortValue = p.int16("Radio_AutoSelAccPortValue");
  } else {
    // Clears the address a previous profile may have left in the channel.
    ch.AccPortAddress = 0;
  }
}

void loadTimings(RadioContext& st, int handle, const Profile& p) {
  // Scaled by a thousandth, so the default 0.2 becomes 0.0002. Stored per handle, not per channel:
  // when both directions share a handle, the one opened last sets the values.
  st.ports.CommandDelay[handle] = p.number("Radio_Control_Delay", "0.2") * 0.001;
  st.ports.ReplyTimeout[handle] = p.number("Radio_Reply_Timeout", "1") * 0.001;
}

// Gives the channel a port object: shared with the other channel or the rotor when they
// are on the same COM port, else the first free object, configured for this radio.
// 0, or the failure's status (the error line is written here).
int choosePort(RadioContext& st, RadioChannel& ch, const RadioChannel& other, const Side& side) {
  ports::Ports& ports = st.ports;
  // Equal COM numbers alone are not enough, since a channel without a handle has no port to share.
  // A shared port is taken as it stands: this profile's baud rate is not applied to it.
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
  int h = ports::ProbeFreeHandle(st, ch.ComPort);
  if (h == 0) {
    st.log.event(side.errorLine);
    return -1;
  }
  // Set before the open, so after a failed open Handle still names this object; callers must go by
  // the returned status.
  ch.Handle = h;
  ports::MSComm& c = *ports.byHandle(h);
  // Set before the open: Baud 9600 gives "9600,N,8,1", that is no parity, eight data bits and one
  // stop bit.
  c.Settings = std::to_string(ch.Baud) + ",N,8,1";
  c.RTSEnable = true;
  if (int err = c.open(st.os.serial)) {
    ports::NoteOpenFailure(st, ch.ComPort, err);
    st.log.event(side.errorLine);
    return err;
  }
  // A missing RTS is only logged; the port still counts as open.
  if (c.rtsError() != 0) st.log.event("RTS not asserted on stream " + std::to_string(h) + ", ");
  return 0;
}

int openChannel(RadioContext& st, RadioChannel& ch, const RadioChannel& other, int radioNumber,
                const Side& side) {
  st.log.event(side.openingLine);
  Profile p(st, radioNumber);
  // Reset before anything here can fail, so details of an earlier attempt are not taken for this
  // one's.
  st.ports.lastOpenFailure = {p.text("Radio_port", "None"), "", ""};
  loadProfile(st, ch, p, side);
  loadMasterInterval(st, p, side);
  if (side.downlink) loadDownlinkExtras(st, ch, p);
  loadAccessoryPort(st, ch, p);
  const ModelRow* row = st.models.find(ch.Model);
  if (row && row->openPort) {  // the model's library opens the device itself
    if (int status = row->openPort(st, ch, other, p.section())) {
      st.log.event(side.errorLine);
      return status;
    }
    st.log.event(side.openedLine);
    return 0;
  }
  if (int status = choosePort(st, ch, other, side)) return status;
  if (ch.Handle != 0) loadTimings(st, ch.Handle, p);
  st.log.event(side.openedLine);
  return 0;
}

}  // namespace

int OpenDownlinkPort(RadioContext& station, int radioNumber) {
  station.DownlinkChannel.Number = radioNumber;
  return openChannel(station, station.DownlinkChannel, station.UplinkChannel, radioNumber,
                     kDownlink);
}

// The closer is found through ch.Model, so call this before another profile is loaded into the
// channel; otherwise the new model's closer would run and what the old model's opener took would
// not be released.
void CloseChannelPort(RadioContext& station, RadioChannel& ch) {
  ports::ClosePort(station, ch.Handle);
  const ModelRow* row = station.models.find(ch.Model);
  if (row && row->closePort) row->closePort(station, ch);
}

int OpenUplinkPort(RadioContext& station, int radioNumber) {
  station.UplinkChannel.Number = radioNumber;
  return openChannel(station, station.UplinkChannel, station.DownlinkChannel, radioNumber, kUplink);
}

}  // namespace vexo::radio
