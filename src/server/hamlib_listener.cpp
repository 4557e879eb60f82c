#include "server/hamlib_listener.h"

#include <cmath>
#include <optional>
#include <vector>

#include "core/text_helpers.h"
#include "server/server_context.h"

namespace vexo::server {

namespace {

using hamlib::Op;
using platform::TcpClientId;

enum class Kind { Rig, UplinkRig, Rot };
constexpr Kind kKinds[] = {Kind::Rig, Kind::UplinkRig, Kind::Rot};

HamlibEndpoint& endpoint(ServerContext& st, Kind k) {
  HamlibServers& h = st.servers.hamlib;
  return k == Kind::Rig ? h.rig : k == Kind::UplinkRig ? h.uplinkRig : h.rot;
}

core::Control& stateLabel(ServerContext& st, Kind k) {
  HamlibStateLabels& l = st.hamlibStates;
  return k == Kind::Rig ? l.rig : k == Kind::UplinkRig ? l.uplinkRig : l.rot;
}

void showState(ServerContext& st, Kind k) {
  HamlibEndpoint& ep = endpoint(st, k);
  std::string text;
  if (!st.servers.hamlib.open) {
    text = "off";
  } else if (!ep.listener) {
    text = ep.problem.empty() ? "off" : ep.problem;
  } else if (ep.clients.empty()) {
    text = "listening";
  } else {
    text = ep.clients.size() == 1 ? "1 client" : std::to_string(ep.clients.size()) + " clients";
  }
  stateLabel(st, k).setText(text);
}

std::string problemText(platform::TcpError e) {
  switch (e) {
    case platform::TcpError::kPortTaken:
      return "port taken";
    case platform::TcpError::kBadAddress:
      return "address not available";
    case platform::TcpError::kBadPort:
      return "not a port number";
    case platform::TcpError::kNotAllowed:
      return "not allowed";
    default:
      return "cannot listen";
  }
}

void dropClient(ServerContext& st, Kind k, TcpClientId id) {
  HamlibEndpoint& ep = endpoint(st, k);
  if (ep.listener) ep.listener->close(id);
  ep.clients.erase(id);
  showState(st, k);
}

void onData(ServerContext& st, Kind k, TcpClientId id, std::string_view bytes) {
  HamlibEndpoint& ep = endpoint(st, k);
  auto it = ep.clients.find(id);
  if (it == ep.clients.end() || st.ended()) return;
  std::vector<std::string> lines;
  if (!it->second.lines.feed(bytes, lines)) {
    st.log.event("Hamlib NET: line too long, client dropped ");
    dropClient(st, k, id);
    return;
  }
  for (const std::string& line : lines) {
    it = endpoint(st, k).clients.find(id);
    if (it == endpoint(st, k).clients.end()) return;
    bool quit = false;
    std::string reply = k == Kind::Rot
                            ? HamlibRotLine(st, line, quit)
                            : HamlibRigLine(st, line, quit, &it->second, k == Kind::UplinkRig);
    // The command may have ended the program or changed the format: this client may be gone.
    HamlibEndpoint& now = endpoint(st, k);
    if (st.ended() || !now.listener || !now.clients.count(id)) return;
    if (!reply.empty() && !now.listener->send(id, reply)) {
      now.clients.erase(id);
      showState(st, k);
      return;
    }
    if (quit) {
      dropClient(st, k, id);
      return;
    }
  }
}

const char* portName(Kind k) {
  return k == Kind::Rig ? "rig port" : k == Kind::UplinkRig ? "uplink rig port" : "rotator port";
}

// A refusal or an eviction into the event log, throttled.
void gateLine(ServerContext& st, platform::LogThrottle& throttle, const std::string& line) {
  for (const std::string& l : throttle.note(line)) st.log.event(l + ", ");
}

// Counts of a minute that ended without a later event to carry them.
void flushGateLog(ServerContext& st, bool force) {
  HamlibGateLog& g = st.servers.hamlib.gateLog;
  for (platform::LogThrottle* t : {&g.refused, &g.evicted}) {
    if (std::string count = t->flush(platform::LogThrottle::Clock::now(), force); !count.empty())
      st.log.event("Hamlib NET: " + count + ", ");
  }
}

bool admit(ServerContext& st, Kind k, const platform::TcpPeer& peer) {
  flushGateLog(st, false);
  const std::string& allowed = st.linkSettings.hamlib.allowedUsers;
  if (HamlibPeerAllowed(ParseHamlibAccess(allowed), peer)) return true;
  gateLine(st, st.servers.hamlib.gateLog.refused,
           "Hamlib NET: refused a connection to the " + std::string(portName(k)) + " from " +
               HamlibPeerText(peer) +
               " (allowed users: " + (allowed.empty() ? std::string("own") : allowed) + ")");
  return false;
}

void openEndpoint(ServerContext& st, Kind k, const std::string& address, int port) {
  HamlibEndpoint& ep = endpoint(st, k);
  ep.clients.clear();
  ep.listener.reset();
  ep.problem.clear();
  if (port == 0) {
    ep.problem = "not a port number";
    return;
  }
  if (!st.os.tcp) {
    ep.problem = "no network";
    return;
  }
  platform::TcpHandlers h;
  h.admit = [&st, k](const platform::TcpPeer& peer) { return admit(st, k, peer); };
  h.onConnect = [&st, k](TcpClientId id) {
    endpoint(st, k).clients[id];
    showState(st, k);
  };
  h.onEvict = [&st, k](TcpClientId id, const platform::TcpPeer& peer) {
    endpoint(st, k).clients.erase(id);
    showState(st, k);
    gateLine(st, st.servers.hamlib.gateLog.evicted,
             "Hamlib NET: closed the idle connection of " + HamlibPeerText(peer) + " to the " +
                 portName(k) + " to make room for a new one");
  };
  h.onData = [&st, k](TcpClientId id, std::string_view bytes) { onData(st, k, id, bytes); };
  h.onClose = [&st, k](TcpClientId id) {
    endpoint(st, k).clients.erase(id);
    showState(st, k);
  };
  platform::TcpError error = platform::TcpError::kOk;
  ep.listener = st.os.tcp->listen(address, port, std::move(h), error);
  if (!ep.listener) {
    ep.problem = problemText(error);
    st.log.event("Hamlib NET " + address + ":" + std::to_string(port) + ": " + ep.problem + " ");
  }
}

void closeAll(ServerContext& st) {
  HamlibServers& h = st.servers.hamlib;
  flushGateLog(st, true);
  for (HamlibEndpoint* ep : {&h.rig, &h.uplinkRig, &h.rot}) {
    ep->clients.clear();
    ep->listener.reset();
    ep->problem.clear();
  }
  h.open = false;
}

// A pushed value starts tracking as the CAT endpoint's frequencies do: the satellite change
// then selects and activates the radios and opens the rotor port.
void tracked(ServerContext& st) {
  if (st.state.satellite() == "No DDE Link")
    st.state.setSatellite(std::string("Tracked by ") + kHamlibFormat);
}

// The control-loop tick that follows pushed frequencies runs right after the client has its
// answer (the answer comes from the station's own state), once for the frequencies pushed
// meanwhile.
void follow(ServerContext& st) {
  HamlibServers& h = st.servers.hamlib;
  if (st.ended() || !st.followPushedFrequencies || h.followPosted) return;
  h.followPosted = true;
  st.os.loop.post([&st] {
    st.servers.hamlib.followPosted = false;
    if (!st.ended()) st.followPushedFrequencies();
  });
}

// A pushed frequency for one direction. False: refused, because the radio serving that
// direction cannot tune it (the fields keep their values and nothing is sent).
bool pushFrequency(ServerContext& st, double pushedHz, bool downlink) {
  if (st.radioTunes && !st.radioTunes(downlink, pushedHz)) {
    st.log.event(std::string("Hamlib NET: ") + (downlink ? "downlink " : "uplink ") +
                 core::NumberText(pushedHz / 1e6) +
                 " MHz is outside the bands of the radio, refused, ");
    return false;
  }
  const core::Frequency before = st.state.direction(downlink).tracking;
  const bool wasTracked = st.state.satellite() != "No DDE Link";
  // Another transponder or satellite (a jump no Doppler makes): the radios are arranged again
  // as at a satellite change (bands exchanged, modes, offsets from zero, auto-selection). The
  // other direction's frequency belonged to the old one; its new value follows from the
  // client at once.
  const bool jumped = wasTracked && before &&
                      std::abs(pushedHz - static_cast<double>(before->value)) > kTransponderJumpHz;
  if (jumped) {
    st.log.event(std::string("Hamlib NET: ") + (downlink ? "downlink" : "uplink") + " moved from" +
                 core::NumberText(before->mhz()) + " to" + core::NumberText(pushedHz / 1e6) +
                 " MHz, radios arranged again, ");
    st.state.setTracking(!downlink, std::nullopt);
  }
  st.state.setTracking(downlink, core::FrequencyFromHz(pushedHz));
  // A satellite the station knows by these frequencies is named (its change arranges the
  // radios); otherwise tracking goes on as "Tracked by Hamlib NET".
  if (st.identifySatellite && st.identifySatellite()) {
    follow(st);
    return true;
  }
  tracked(st);
  // Tracking began before this direction had a frequency (a position came first, or the other
  // direction): radios chosen by frequency range could not be chosen then, and a radio chosen
  // anyway could not choose its band. Once per direction.
  const bool firstOfDirection = wasTracked && !before && st.radioSelected;
  if (!st.ended()) {
    if (jumped || (firstOfDirection && !st.radioSelected(downlink))) {
      if (st.reselectRadios) st.reselectRadios();
    } else if (firstOfDirection && st.activateRadio) {
      st.activateRadio(downlink);
    }
  }
  follow(st);
  return true;
}

// What a connection is answered for `f` / `i`: what it pushed itself, else the tracking
// frequency.
std::string frequencyReply(ServerContext& st, const HamlibClient* client, bool downlink) {
  const std::optional<double>* own = nullptr;
  if (client) own = downlink ? &client->downHz : &client->upHz;
  if (own && own->has_value()) return hamlib::HzReply(**own);
  return hamlib::HzReply(core::HzOrZero(st.state.direction(downlink).tracking));
}

// An angle as a client is told it: none yet is 0.
double angle(const core::Angle& a) {
  return a.value_or(core::Degrees{0}).value;
}

// The end of a pass (Gpredict's "LOS"): the station ends tracking as when a tracking program
// reports no satellite: rotor to park, radios parked, single-pass mode ends the program. The
// next pushed value starts tracking again.
void endPass(ServerContext& st) {
  st.state.setSatellite("No DDE Link");
}

}  // namespace

hamlib::RotLimits HamlibRotLimits(double maxAzimuth) {
  hamlib::RotLimits l;
  l.maxAz = maxAzimuth;
  return l;
}

void ApplyHamlib(ServerContext& st) {
  HamlibServers& h = st.servers.hamlib;
  auto showAll = [&st] {
    for (Kind k : kKinds) showState(st, k);
  };
  const core::HamlibNetSettings& wanted = st.linkSettings.hamlib;
  if (st.linkSettings.format != kHamlibFormat) {
    if (h.open) closeAll(st);
    showAll();
    return;
  }
  std::string address = wanted.address.empty() ? std::string(kHamlibAddress) : wanted.address;
  int rigPort = wanted.rigPort;
  int rotPort = wanted.rotPort;
  // The uplink rig port is optional: an empty field leaves it off.
  const bool uplinkWanted = wanted.uplinkRigPort.has_value();
  int uplinkPort = wanted.uplinkRigPort.value_or(-1);
  if (!h.open || address != h.address || rigPort != h.rigPort)
    openEndpoint(st, Kind::Rig, address, rigPort);
  if (!h.open || address != h.address || uplinkPort != h.uplinkRigPort) {
    if (uplinkWanted) {
      openEndpoint(st, Kind::UplinkRig, address, uplinkPort);
    } else {
      h.uplinkRig.clients.clear();
      h.uplinkRig.listener.reset();
      h.uplinkRig.problem.clear();
    }
  }
  if (!h.open || address != h.address || rotPort != h.rotPort)
    openEndpoint(st, Kind::Rot, address, rotPort);
  h.open = true;
  h.address = address;
  h.rigPort = rigPort;
  h.uplinkRigPort = uplinkPort;
  h.rotPort = rotPort;
  showAll();
}

void StopHamlib(ServerContext& st) {
  closeAll(st);
  for (Kind k : kKinds) showState(st, k);
}

std::string HamlibRigLine(ServerContext& st, const std::string& line, bool& quit,
                          HamlibClient* client, bool uplinkPort) {
  using hamlib::Report;
  HamlibServers& h = st.servers.hamlib;
  hamlib::Request r = hamlib::ParseRigLine(line);
  if ((r.op == Op::SetFreq || r.op == Op::SetTxFreq) && !core::PlausibleFrequencyHz(r.a)) {
    // No radio could be sent it: refused here like the link's, the fields keep their values.
    st.log.event("Frequency out of range from the Hamlib NET client, ignored: " + line + ", ");
    return Report(hamlib::kInvalid);
  }
  // Which direction a command means. On the uplink rig port every frequency and mode is the
  // uplink's. On the rig port F is the downlink, except while the radio transmits: a
  // half-duplex client (Gpredict's simplex TRX) sends the uplink with F then.
  const bool transmitting = st.transmitting && st.transmitting();
  const bool fIsUplink = uplinkPort || transmitting;
  auto push = [&](bool downlink) {
    if (!pushFrequency(st, r.a, downlink)) return Report(hamlib::kInvalid);
    if (client) (downlink ? client->downHz : client->upHz) = r.a;
    return Report(hamlib::kOk);
  };
  auto setMode = [&](bool downlink) {
    st.state.setMode(downlink, r.mode);
    if (r.width > 0) (downlink ? h.downWidth : h.upWidth) = r.width;
    return Report(hamlib::kOk);
  };
  auto modeReply = [&](bool downlink) {
    return hamlib::ModeReply(st.state.direction(downlink).mode, downlink ? h.downWidth : h.upWidth);
  };
  switch (r.op) {
    case Op::SetFreq:
      return push(!fIsUplink);
    case Op::SetTxFreq:
      return push(false);
    case Op::GetFreq:
      return frequencyReply(st, client, !fIsUplink);
    case Op::GetTxFreq:
      return frequencyReply(st, client, false);
    case Op::SetMode:
      return setMode(!fIsUplink);
    case Op::SetTxMode:
      return setMode(false);
    case Op::GetMode:
      return modeReply(!fIsUplink);
    case Op::GetTxMode:
      return modeReply(false);
    case Op::SetSplit:
      h.split = r.a != 0;
      return Report(hamlib::kOk);
    case Op::GetSplit:
      return std::string(h.split ? "1" : "0") + "\nVFOB\n";
    case Op::SetVfo:
      return Report(hamlib::kOk);
    case Op::Note:
      if (line.find("LOS") != std::string::npos) endPass(st);
      return Report(hamlib::kOk);
    case Op::GetVfo:
      return "VFOA\n";
    case Op::GetPtt:
      return transmitting ? "1\n" : "0\n";
    case Op::GetDcd:
    case Op::GetLockMode:
    case Op::ChkVfo:
      return "0\n";
    case Op::GetPowerstat:
      return "1\n";
    case Op::DumpState:
      return hamlib::RigDumpState();
    case Op::Quit:
      quit = true;
      return {};
    case Op::Empty:
      return {};
    case Op::Malformed:
      return Report(hamlib::kInvalid);
    default:
      return Report(hamlib::kNotAvailable);
  }
}

std::string HamlibRotLine(ServerContext& st, const std::string& line, bool& quit) {
  using hamlib::Report;
  hamlib::Request r = hamlib::ParseRotLine(line);
  hamlib::RotLimits limits = HamlibRotLimits(st.rotorMaxAzimuth ? st.rotorMaxAzimuth() : 360);
  switch (r.op) {
    case Op::SetPos: {
      if (r.a < limits.minAz || r.a > limits.maxAz || r.b < limits.minEl || r.b > limits.maxEl)
        return Report(hamlib::kInvalid);
      st.state.setAzimuth(core::Degrees{r.a});
      st.state.setElevation(core::Degrees{r.b});
      tracked(st);
      if (!st.ended() && st.state.rotorAuto() && st.rotorTo)
        st.rotorTo(angle(st.state.azimuth()), angle(st.state.elevation()));
      return Report(hamlib::kOk);
    }
    case Op::GetPos:
      return hamlib::PosReply(angle(st.state.azimuth()), angle(st.state.elevation()));
    case Op::Park:
      if (st.parkRotor) st.parkRotor();
      return Report(hamlib::kOk);
    case Op::Stop:
      return Report(hamlib::kOk);
    case Op::Note:
      if (line.find("LOS") != std::string::npos) endPass(st);
      return Report(hamlib::kOk);
    case Op::DumpState:
      return hamlib::RotDumpState(limits);
    case Op::Quit:
      quit = true;
      return {};
    case Op::Empty:
      return {};
    case Op::Malformed:
      return Report(hamlib::kInvalid);
    default:
      return Report(hamlib::kNotAvailable);
  }
}

}  // namespace vexo::server
