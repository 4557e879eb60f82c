#include "server/hamlib_listener.h"

#include <charconv>
#include <vector>

#include "core/text_helpers.h"
#include "server/server_context.h"

namespace vexo::server {

namespace {

using hamlib::Op;
using platform::TcpClientId;

enum class Kind { Rig, Rot };

HamlibEndpoint& endpoint(ServerContext& st, Kind k) {
  return k == Kind::Rig ? st.servers.hamlib.rig : st.servers.hamlib.rot;
}

core::Control& stateLabel(ServerContext& st, Kind k) {
  return k == Kind::Rig ? st.hamlibFields.rigState : st.hamlibFields.rotState;
}

void showState(ServerContext& st, Kind k) {
  HamlibEndpoint& ep = endpoint(st, k);
  std::string text;
  if (!st.servers.hamlib.open) {
    text = "off";
  } else if (!ep.listener) {
    text = ep.problem;
  } else if (ep.clients.empty()) {
    text = "listening";
  } else {
    text = ep.clients.size() == 1 ? "1 client" : std::to_string(ep.clients.size()) + " clients";
  }
  stateLabel(st, k).setText(text);
}

std::string trimmed(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// A port number 1..65535, written as plain digits; 0 otherwise.
int portNumber(const std::string& text) {
  std::string t = trimmed(text);
  int v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || v < 1 || v > 65535) return 0;
  return v;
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
    bool quit = false;
    std::string reply =
        k == Kind::Rig ? HamlibRigLine(st, line, quit) : HamlibRotLine(st, line, quit);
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
  return k == Kind::Rig ? "rig port" : "rotator port";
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
  if (HamlibPeerAllowed(ParseHamlibAccess(st.hamlibFields.allow.text()), peer)) return true;
  gateLine(
      st, st.servers.hamlib.gateLog.refused,
      "Hamlib NET: refused a connection to the " + std::string(portName(k)) + " from " +
          HamlibPeerText(peer) + " (allowed users: " +
          (trimmed(st.hamlibFields.allow.text()).empty() ? std::string("own")
                                                         : trimmed(st.hamlibFields.allow.text())) +
          ")");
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
  for (HamlibEndpoint* ep : {&h.rig, &h.rot}) {
    ep->clients.clear();
    ep->listener.reset();
    ep->problem.clear();
  }
  h.open = false;
}

// A pushed value starts tracking as the CAT endpoint's frequencies do: the satellite change
// then selects and activates the radios and opens the rotor port.
void tracked(ServerContext& st) {
  core::Control& sat = st.frmMain.Satellite;
  if (sat.text() == "No DDE Link") sat.setText(std::string("Tracked by ") + kHamlibFormat);
}

double hz(ServerContext& st, const core::Control& mhzBox) {
  return st.Cdbl2(mhzBox.text()) * 1e6;
}

void pushFrequency(ServerContext& st, core::Control& ddeBox, double hz, bool downlink) {
  const bool first = st.Cdbl2(ddeBox.text()) == 0;
  ddeBox.setText(core::NumberText(hz / 1e6));
  const bool wasTracked = st.frmMain.Satellite.text() != "No DDE Link";
  tracked(st);
  // Tracking began before this direction had a frequency (a position came first, or the other
  // direction): radios chosen by frequency range could not be chosen then. Once per direction.
  if (wasTracked && first && !st.ended() && st.radioSelected && !st.radioSelected(downlink) &&
      st.reselectRadios)
    st.reselectRadios();
  if (!st.ended() && st.followPushedFrequencies) st.followPushedFrequencies();
}

}  // namespace

hamlib::RotLimits HamlibRotLimits(double maxAzimuth) {
  hamlib::RotLimits l;
  l.maxAz = maxAzimuth;
  return l;
}

void ApplyHamlib(ServerContext& st) {
  HamlibServers& h = st.servers.hamlib;
  if (st.DDEFormat.text() != kHamlibFormat) {
    if (h.open) closeAll(st);
    showState(st, Kind::Rig);
    showState(st, Kind::Rot);
    return;
  }
  std::string address = trimmed(st.hamlibFields.address.text());
  if (address.empty()) address = kHamlibAddress;
  int rigPort = portNumber(st.hamlibFields.rigPort.text());
  int rotPort = portNumber(st.hamlibFields.rotPort.text());
  if (!h.open || address != h.address || rigPort != h.rigPort)
    openEndpoint(st, Kind::Rig, address, rigPort);
  if (!h.open || address != h.address || rotPort != h.rotPort)
    openEndpoint(st, Kind::Rot, address, rotPort);
  h.open = true;
  h.address = address;
  h.rigPort = rigPort;
  h.rotPort = rotPort;
  showState(st, Kind::Rig);
  showState(st, Kind::Rot);
}

void StopHamlib(ServerContext& st) {
  closeAll(st);
  showState(st, Kind::Rig);
  showState(st, Kind::Rot);
}

std::string HamlibRigLine(ServerContext& st, const std::string& line, bool& quit) {
  using hamlib::Report;
  core::FrmMain& w = st.frmMain;
  HamlibServers& h = st.servers.hamlib;
  hamlib::Request r = hamlib::ParseRigLine(line);
  if ((r.op == Op::SetFreq || r.op == Op::SetTxFreq) && !core::PlausibleFrequencyHz(r.a)) {
    // No radio could be sent it: refused here like the link's, the fields keep their values.
    st.log.event("Frequency out of range from the Hamlib NET client, ignored: " + line + ", ");
    return Report(hamlib::kInvalid);
  }
  switch (r.op) {
    case Op::SetFreq:
      pushFrequency(st, w.DownlinkDDEFreq, r.a, true);
      return Report(hamlib::kOk);
    case Op::SetTxFreq:
      pushFrequency(st, w.UplinkDDEFreq, r.a, false);
      return Report(hamlib::kOk);
    case Op::GetFreq:
      return hamlib::HzReply(hz(st, w.DownlinkDDEFreq));
    case Op::GetTxFreq:
      return hamlib::HzReply(hz(st, w.UplinkDDEFreq));
    case Op::SetMode:
      w.DownlinkMode.setText(r.mode);
      if (r.width > 0) h.downWidth = r.width;
      return Report(hamlib::kOk);
    case Op::SetTxMode:
      w.UplinkMode.setText(r.mode);
      if (r.width > 0) h.upWidth = r.width;
      return Report(hamlib::kOk);
    case Op::GetMode:
      return hamlib::ModeReply(w.DownlinkMode.text(), h.downWidth);
    case Op::GetTxMode:
      return hamlib::ModeReply(w.UplinkMode.text(), h.upWidth);
    case Op::SetSplit:
      h.split = r.a != 0;
      return Report(hamlib::kOk);
    case Op::GetSplit:
      return std::string(h.split ? "1" : "0") + "\nVFOB\n";
    case Op::SetVfo:
    case Op::Note:
      return Report(hamlib::kOk);
    case Op::GetVfo:
      return "VFOA\n";
    case Op::GetPtt:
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
  core::FrmMain& w = st.frmMain;
  hamlib::Request r = hamlib::ParseRotLine(line);
  hamlib::RotLimits limits = HamlibRotLimits(st.rotorMaxAzimuth ? st.rotorMaxAzimuth() : 360);
  switch (r.op) {
    case Op::SetPos: {
      if (r.a < limits.minAz || r.a > limits.maxAz || r.b < limits.minEl || r.b > limits.maxEl)
        return Report(hamlib::kInvalid);
      w.Azimuth.setText(core::NumberText(r.a));
      w.Elevation.setText(core::NumberText(r.b));
      tracked(st);
      if (!st.ended() && w.RotorAuto.checked() && st.rotorTo)
        st.rotorTo(st.Cdbl2(w.Azimuth.text()), st.Cdbl2(w.Elevation.text()));
      return Report(hamlib::kOk);
    }
    case Op::GetPos:
      return hamlib::PosReply(st.Cdbl2(w.Azimuth.text()), st.Cdbl2(w.Elevation.text()));
    case Op::Park:
      if (st.parkRotor) st.parkRotor();
      return Report(hamlib::kOk);
    case Op::Stop:
    case Op::Note:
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
