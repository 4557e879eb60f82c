#include "station/lifecycle.h"

#include <algorithm>
#include <cctype>

#include "core/text_helpers.h"
#include "ports/parallel_byte.h"
#include "radio/activation.h"
#include "radio/frm_radio.h"
#include "rotor/frm_rotor.h"
#include "rotor/rotor_io.h"
#include "rotor/rotor_library.h"
#include "rotor/trakbox.h"
#include "server/dde_servers.h"
#include "server/hamlib_listener.h"
#include "station/settings_applied.h"
#include "station/station.h"
#include "tracking/frm_ddelink.h"
#include "tracking/tracking_link.h"

namespace vexo::station {

using core::CheckBoxValue;
using core::Control;
using core::FrmMain;
using core::kSinglePassCaption;
using core::OptionValue;
using core::RoundHalfEven;

namespace {

const char* const kConfig = "Config";

bool takesValue(const std::string& option) {
  return option == "--config";
}

// Rounds a twips value parsed from the store the way a window coordinate is assigned.
int twips(double v) {
  if (v > 2e9) return 2000000000;
  if (v < -2e9) return -2000000000;
  return static_cast<int>(RoundHalfEven(v));
}

// A stored choice box (master, tracking sense): set, it makes its choice; cleared, it drops its
// choice if that was the choice; unreadable, it leaves the choice as it is. Restored in the
// order the boxes are stored, so the later of two set boxes wins.
template <typename Choice>
void restoreChoice(std::optional<bool> set, Choice mine, Choice& choice, Choice none) {
  if (!set) return;
  if (*set)
    choice = mine;
  else if (choice == mine)
    choice = none;
}

void restoreGeometry(Station& st) {
  FrmMain& w = st.frmMain;
  int left = twips(st.ParseNumber(st.store.read(kConfig, "WindowPositionLeft", "0")));
  int top = twips(st.ParseNumber(st.store.read(kConfig, "WindowPositionTop", "0")));
  w.height = twips(st.ParseNumber(st.store.read(kConfig, "WindowHeight", "6100")));
  w.width = twips(st.ParseNumber(st.store.read(kConfig, "WindowWidth", "5700")));
  if (left > st.os.desktop.screenWidthTwips() || left < 0) left = 0;
  if (top > st.os.desktop.screenHeightTwips() || top < 0) top = 0;
  w.left = left;
  w.top = top;
}

void saveGeometry(Station& st) {
  const FrmMain& w = st.frmMain;
  // Remembered whenever the window is on the screen, its origin included.
  if (!(w.left >= 0 && w.left < st.os.desktop.screenWidthTwips() && w.top >= 0 &&
        w.top < st.os.desktop.screenHeightTwips()))
    return;
  st.store.write(kConfig, "WindowPositionLeft", std::to_string(w.left));
  st.store.write(kConfig, "WindowPositionTop", std::to_string(w.top));
  st.store.write(kConfig, "WindowHeight", std::to_string(w.height));
  st.store.write(kConfig, "WindowWidth", std::to_string(w.width));
}

const char* trueFalse(bool set) {
  return set ? "True" : "False";
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  std::string letters;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) == 0 && a.size() > 2) {
      std::string name = a.substr(0, a.find('='));
      bool inlineValue = a.find('=') != std::string::npos;
      std::string value;
      if (takesValue(name)) {
        if (inlineValue) {
          value = a.substr(a.find('=') + 1);
        } else if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          cl.errors.push_back("option " + name + " needs a value");
          continue;
        }
        if (value.empty()) cl.errors.push_back("option " + name + " needs a value");
      } else if (inlineValue) {
        cl.errors.push_back("option " + name + " takes no value");
        continue;
      }
      if (name == "--config")
        cl.configPath = value;
      else if (name == "--demo")
        cl.demo = true;
      else if (name == "--help")
        cl.help = true;
      else if (name == "--version")
        cl.version = true;
      else
        cl.errors.push_back("unknown option " + a);
      continue;
    }
    letters += a;
    letters += ' ';
  }
  std::transform(letters.begin(), letters.end(), letters.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  cl.singlePass = letters.find('s') != std::string::npos;
  cl.deleteAll = letters.find('r') != std::string::npos;
  return cl;
}

std::string CommandLineUsage() {
  return "Usage: vexodde [OPTION LETTERS] [--config FILE] [--demo]\n"
         "Station controller for amateur-radio satellite work: follows a tracking program\n"
         "and drives the antenna rotor and the radios.\n"
         "\n"
         "Option letters, in any argument that is not a long option (for example -rs):\n"
         "  s            single-pass mode: end the program when the tracked satellite sets\n"
         "  r            delete every stored setting before start-up reads them\n"
         "\n"
         "  --config FILE  settings file to use instead of the default\n"
         "                 ($XDG_CONFIG_HOME/vexodde/settings.ini)\n"
         "  --demo         run a simulated station (simulated radio, rotor and tracking)\n"
         "  --help         show this text\n"
         "  --version      show the version\n";
}

void StartUp(Station& st, const CommandLine& cl) {
  FrmMain& w = st.frmMain;

  // The radio window first: its log boxes gate every log line below.
  radio::FrmRadio_Load(st);

  // The start-up dump.
  if (st.log.radioEventsOn()) {
    std::vector<std::string> lines;
    bool first = true;
    st.store.dump([&](const std::string& line) {
      lines.push_back(first ? line + " " + st.os.clock.timeOfDay() : line);
      first = false;
    });
    st.log.rawLines(lines);
  }

  // Single-pass mode.
  st.SinglePassState = 0;
  if (cl.singlePass) {
    st.log.event("Single-Pass mode detected ");
    st.SinglePassState = 2;
    w.setCaption(kSinglePassCaption);
  }

  // Delete every setting; the radio window keeps what it read.
  if (cl.deleteAll) {
    st.log.event("Removing All Registry Information, ");
    st.store.deleteAll();
  }

  // The rotor may be commanded from the first tick.
  st.rotor.RotorReady = true;

  // Geometry, parsed with the separator the link window holds at load (".").
  restoreGeometry(st);

  // The link window (its separator field still ".") and the tracking link.
  tracking::FrmDdelink_Load(st);
  tracking::StartUpLink(st);

  // The radio lists.
  radio::FillRadioLists(st);

  // The rotor settings.
  rotor::FrmRotor_Load(st);
  RelabelPortLists(st);

  // The TNC gate lets three downlink updates through before it first holds.
  st.radio.TncCountdown = 3;

  // Timers and the start value of the command delays.
  w.RadioTimer.setInterval(200);
  w.RadioTimer.setEnabled(false);
  ports::InitPortTables(st.ports);
  w.RadioControlLoopTimer.setInterval(1000);
  w.RadioControlLoopTimer.setEnabled(true);
  w.SliderTimer.setInterval(2000);
  w.SliderTimer.setEnabled(false);
  st.DeviceWatchTimer.setEnabled(true);

  // The operator's choices; a changed state runs its click handler.
  if (std::optional<int> v = CheckBoxValue(st.store.read(kConfig, "Rotor_Auto", "1")))
    st.state.setRotorAuto(*v != 0);  // an unreadable value leaves it as designed (off)
  auto box = [&st](const char* key, const char* def) -> std::optional<bool> {
    if (std::optional<int> v = CheckBoxValue(st.store.read(kConfig, key, def))) return *v != 0;
    return std::nullopt;
  };
  auto option = [&st](const char* key, const char* def) {
    return OptionValue(st.store.read(kConfig, key, def));
  };
  core::Master master = st.state.master();
  restoreChoice(box("Slider_Downlink", "1"), core::Master::Downlink, master, core::Master::None);
  restoreChoice(box("Slider_Uplink", "0"), core::Master::Uplink, master, core::Master::None);
  st.state.setMaster(master);
  core::Sense sense = st.state.sense();
  restoreChoice(option("Track_Rev", "True"), core::Sense::Reverse, sense, core::Sense::None);
  restoreChoice(option("Track_Dir", "False"), core::Sense::Direct, sense, core::Sense::None);
  st.state.setSense(sense);

  // The signal bar: empty and off until a radio that reports a signal is activated.
  st.state.setSignal({false, 0});

  // The decimal separator last: everything above parsed with ".".
  tracking::ShowStoredDecimalSeparator(st);

  // The rotor and CAT endpoints live as long as the program.
  server::StartServers(st);

  st.frmMessage.load();
  w.show();
}

void ShutDown(Station& st) {
  if (st.ended() || st.closing) return;
  st.closing = true;
  FrmMain& w = st.frmMain;

  st.log.event("Closing Program, ");
  // Nothing new is started on the devices: the parks below are their last work.
  w.RadioControlLoopTimer.setEnabled(false);
  w.DDEPollTimer.setEnabled(false);
  for (core::Line line : {core::Line::Radios, core::Line::Rotor}) {
    st.timelines.drop(line, "position");
    st.timelines.drop(line, "tick");
  }

  // Links: the tracking link and both endpoints offer nothing.
  tracking::CloseLink(st);
  server::StopOffering(st);
  server::StopHamlib(st);

  // The operator's choices, and the geometry only when the window lies on the
  // screen: one write of the settings file.
  {
    core::SettingsStore::Batch oneWrite(st.store);
    st.store.write(kConfig, "Rotor_Auto", st.state.rotorAuto() ? "1" : "0");
    st.store.write(kConfig, "Slider_Downlink", st.state.isMaster(true) ? "1" : "0");
    st.store.write(kConfig, "Slider_Uplink", st.state.isMaster(false) ? "1" : "0");
    st.store.write(kConfig, "Track_Rev", trueFalse(st.state.sense() == core::Sense::Reverse));
    st.store.write(kConfig, "Track_Dir", trueFalse(st.state.sense() == core::Sense::Direct));
    saveGeometry(st);
  }

  // Accessory ports back to 0.
  for (const radio::RadioChannel* ch : {&st.DownlinkChannel, &st.UplinkChannel})
    if (ch->AccPortAddress > 0) ports::WritePortByte(st, ch->AccPortAddress, 0);

  // A TrakBox is waited for and released, on the rotor's timeline; the radios are parked and
  // their ports closed on theirs, each after the work in flight there. The program ends when
  // both are done.
  st.timelines.run(rotor::RotorLine(st), [&st] { rotor::TrakBoxShutdownWait(st); });
  st.timelines.run(core::Line::Radios, [&st] {
    if (st.DownlinkChannel.Handle != 0) radio::ParkDownlinkRadio(st);
    if (st.UplinkChannel.Handle != 0) radio::ParkUplinkRadio(st);
    radio::CloseChannelPort(st, st.DownlinkChannel);
    radio::CloseChannelPort(st, st.UplinkChannel);
    st.DownlinkChannel.Handle = 0;
    st.UplinkChannel.Handle = 0;
  });
  st.timelines.whenIdle([&st] {
    // No radio selected any more; the rotor port closed; the program ends.
    st.state.selectRadio(true, 0);
    st.state.selectRadio(false, 0);
    rotor::CloseRotorPort(st);
    st.ports.RotorHandle = 0;
    st.endProgram();
  });
}

}  // namespace vexo::station
