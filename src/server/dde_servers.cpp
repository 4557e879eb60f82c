/*
 * Takes text commands from a tracking program, turns them into azimuth, elevation, modes and
 * frequencies in st.state, and then calls the rotor and radio hooks if they are set. Form1Execute
 * picks the endpoint, and each endpoint checks the link format itself. In the other direction,
 * publishAll sends the window's current texts once at start, and the subscription made by Wire
 * sends later changes. That subscription looks up the service on each change, so it stays silent
 * before StartServers and after StopOffering.
 */
#include "server/dde_servers.h"

#include <optional>

#include "core/text_helpers.h"
#include "server/server_context.h"

namespace vexo::server {

namespace {

bool serving(const ServerContext& st) {
  return st.linkSettings.format == "SatPC32";
}

bool startsWithDigit(const std::string& s) {
  return !s.empty() && s[0] >= '0' && s[0] <= '9';
}

bool contains(const std::string& s, const char* what) {
  return s.find(what) != std::string::npos;
}

// The first word from the command's first blank onwards; nullopt without a blank.
std::optional<std::string> secondValue(const std::string& command) {
  std::size_t blank = command.find(' ');
  if (blank == std::string::npos) return std::nullopt;
  return core::FirstWord(std::string_view(command).substr(blank));
}

// The first word after the first occurrence of a two-letter tag.
std::string afterTag(const std::string& command, const char* tag) {
  // Callers check first that the tag is present; the 2 skips its letters.
  std::size_t pos = command.find(tag);
  return core::FirstWord(std::string_view(command).substr(pos + 2));
}

void noLink(ServerContext& st) {
  st.state.setSatelliteColour(core::kGrey);
  st.state.setSatellite("No DDE Link");
}

void trackedBy(ServerContext& st) {
  st.state.setSatellite("Tracked by " + st.linkSettings.format);
}

bool publishable(const core::Control& c) {
  using K = core::ControlKind;
  return c.kind() == K::TextBox || c.kind() == K::Label || c.kind() == K::ComboBox;
}

void publishAll(ServerContext& st) {
  for (const auto& c : st.frmMain.controls())
    if (publishable(*c)) st.servers.service->publish(kFieldsTopic, c->name(), c->text());
}

}  // namespace

// The subscription's callback refers to the station, so it must end here, while the main window
// still exists.
Servers::~Servers() {
  if (published) published->unsubscribe(subscription);
}

void StartServers(ServerContext& st) {
  Servers& s = st.servers;
  int error = platform::kDdeOk;
  s.service = st.os.dde.registerService(kServiceName, error);
  // A null service is the only sign of failure used; StopOffering and the callback in Wire test
  // for it too.
  if (!s.service) return;
  platform::DdeTopicHandlers commands;
  commands.onExecute = [&st](const std::string& command) { Form1Execute(st, command); };
  s.service->offerTopic(kCommandTopic, std::move(commands));
  s.service->offerTopic(kFieldsTopic, {});
  publishAll(st);
}

void StopOffering(ServerContext& st) {
  Servers& s = st.servers;
  if (!s.service) return;
  s.service->withdrawTopic(kCommandTopic);
  s.service->withdrawTopic(kFieldsTopic);
  s.service.reset();
}

void Wire(ServerContext& st) {
  Servers& s = st.servers;
  // A second subscription would publish each change twice.
  if (s.published) return;
  s.published = &st.frmMain;
  s.subscription = st.frmMain.subscribe([&st](const core::Control* c, core::Prop p) {
    if (!st.servers.service || !c || p != core::Prop::Text || !publishable(*c)) return;
    st.servers.service->publish(kFieldsTopic, c->name(), c->text());
  });
}

void Form1Execute(ServerContext& st, const std::string& command) {
  if (st.ended()) return;  // a command queued behind the end of the program
  bool both = command == "ClientOn" || command == "Close";
  bool rotor = startsWithDigit(command);
  // A leading digit wins: "145 SM" would go to the rotor endpoint alone.
  bool cat = !rotor && (contains(command, "SM") || contains(command, "SF"));
  if (both || (!rotor && !cat)) {
    RotorExecute(st, command);
    // Handling the command in the rotor endpoint may have ended the program.
    if (!st.ended()) CatExecute(st, command);
  } else if (rotor) {
    RotorExecute(st, command);
  } else {
    CatExecute(st, command);
  }
}

void RotorExecute(ServerContext& st, const std::string& command) {
  if (!serving(st)) return;
  if (command == "ClientOn") trackedBy(st);
  if (command == "Close") noLink(st);
  if (startsWithDigit(command)) {
    st.state.setAzimuth(core::Degrees{st.ParseNumber(core::FirstWord(command))});
    if (auto el = secondValue(command)) st.state.setElevation(core::Degrees{st.ParseNumber(*el)});
    if (st.state.rotorAuto()) {
      // An elevation never sent is the horizon.
      const core::Degrees zero{0};
      // Read back from the state, so "180" alone turns to 180 with the elevation of an earlier
      // command.
      const double az = st.state.azimuth().value_or(zero).value;
      const double el = st.state.elevation().value_or(zero).value;
      if (st.rotorTo) st.rotorTo(az, el);
    }
  }
  st.servers.frmRotddesvr.Label1.setText(command);
}

void CatExecute(ServerContext& st, const std::string& command) {
  if (!serving(st)) return;
  if (command == "Close") noLink(st);
  // "SMUSB LSB" sets the downlink mode to USB and the uplink mode to LSB.
  if (contains(command, "SM")) {
    st.state.setMode(true, afterTag(command, "SM"));
    if (auto up = secondValue(command)) st.state.setMode(false, *up);
  }
  // "SF145800 435250" gives 145.8 MHz down and 435.25 MHz up.
  if (contains(command, "SF")) {
    // kHz; a value no radio could take is refused here, with the whole command's tuning.
    double down = st.ParseNumber(afterTag(command, "SF")) * 0.001;
    auto upWord = secondValue(command);
    std::optional<double> up;
    if (upWord) up = st.ParseNumber(*upWord) * 0.001;
    // Both values are checked before either is stored, so a bad uplink leaves the downlink alone
    // too. A mode from an SM in the same command stays set.
    if (!core::PlausibleFrequencyHz(down * 1e6) || (up && !core::PlausibleFrequencyHz(*up * 1e6))) {
      st.log.event("Frequency out of range from the CAT link, ignored: " + command + ", ");
    } else {
      st.state.setTracking(true, core::FrequencyFromMHz(down));
      if (up) st.state.setTracking(false, core::FrequencyFromMHz(*up));
      // Done after the frequencies are stored, so whatever follows the satellite change finds them
      // in place.
      if (st.state.satellite() == "No DDE Link") trackedBy(st);
      if (!st.ended()) {
        if (st.retuneRadios) st.retuneRadios();
      }
    }
  }
  st.servers.frmCatddesvr.Label1.setText(command);
}

}  // namespace vexo::server
