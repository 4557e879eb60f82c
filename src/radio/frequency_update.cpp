#include "radio/frequency_update.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "radio/radio_context.h"
#include "radio/radio_models.h"

namespace vexo::radio {

namespace {

// A probe of a device that is not answering, for as long as it runs: its operator messages
// are muted, and its port waits for the first reply only (see LineHealth::probing).
class ProbeScope {
 public:
  ProbeScope(ports::Ports& ports, int handle, bool probe)
      : ports_(ports),
        health_(probe ? ports.healthOf(handle) : nullptr),
        was_(ports.messagesMuted) {
    if (!probe) return;
    ports_.messagesMuted = true;
    if (health_) {
      health_->probing = true;
      health_->probeSpent = false;
    }
  }
  ~ProbeScope() {
    ports_.messagesMuted = was_;
    if (health_) health_->probing = false;
  }
  ProbeScope(const ProbeScope&) = delete;
  ProbeScope& operator=(const ProbeScope&) = delete;

 private:
  ports::Ports& ports_;
  ports::LineHealth* health_;
  bool was_;
};

// Whether the radio of this direction is talked to now. A device that is gone is left alone
// until the port watch has it back; one that is not answering is tried once every
// kProbeInterval seconds (`probe`): its commands go out, no reply is waited for, and an answer
// makes it answering again.
bool mayTalk(RadioContext& st, const Direction& d, bool& probe) {
  probe = false;
  ports::LineHealth* h = st.ports.healthOf(d.ch.Handle);
  if (!h || (!h->quiet && !h->gone)) return true;
  if (h->gone) return false;
  const double now = st.os.clock.now();
  if (now < h->nextProbe) return false;
  h->nextProbe = now + kProbeInterval;
  probe = true;
  return true;
}

std::string onStream(const Direction& d) {
  return " " + std::string(d.name()) + " radio on stream " + std::to_string(d.ch.Handle) + ", ";
}

int update(RadioContext& st, Direction d) {
  if (st.frmMessage.MessageTimer.enabled()) return 0;  // an operator message is showing
  bool probe = false;
  if (!mayTalk(st, d, probe)) return 0;
  ProbeScope scope(st.ports, d.ch.Handle, probe);
  st.log.event("Updating " + d.ch.Model + onStream(d));
  bool open = d.downlink ? RadioDownlinkEnabled(st) : true;
  if (!open || d.ch.Handle == 0) {
    st.log.event("Not supported " + d.ch.Model + onStream(d));
    return 0;
  }
  const ModelRow* row = st.models.find(d.ch.Model);
  if (!row) return 1;
  // A refusal is the radio's answer: the value is not sent again at every tick.
  const Refusal& refused = refusalOf(st, d);
  if (refused.active && !refused.outOfBand && st.os.clock.now() < refused.retryAt) return 0;
  WalkResult r =
      WalkSequence(st, d, d.downlink ? row->updateDownlink : row->updateUplink, Purpose::Update);
  if (r.completed && !r.failed) return 1;
  return r.unacknowledged ? -1 : 0;
}

double read(RadioContext& st, Direction d) {
  bool probe = false;
  if (!mayTalk(st, d, probe)) return 0;
  ProbeScope scope(st.ports, d.ch.Handle, probe);
  st.log.event("Reading freq. of " + d.ch.Model + onStream(d));
  if (d.ch.Handle == 0) return 0;
  const ModelRow* row = st.models.find(d.ch.Model);
  const Sequence* steps = row ? (d.downlink ? &row->readDownlink : &row->readUplink) : nullptr;
  const std::string tail = " " + std::string(d.name()) + " radio, ";
  if (!steps || steps->empty()) {
    st.log.event("Not supported reading freq. of " + d.ch.Model + tail);
    return 0;
  }
  WalkResult walk = WalkSequence(st, d, *steps, Purpose::Read);
  if (!walk.completed) return 0;  // held by a transmit guard, which said so
  const double r = walk.read;
  if (r != 0) return r + d.ch.LO * 1e6;
  st.log.event("Error reading freq. of " + d.ch.Model + tail);
  return 0;
}

}  // namespace

int UpdateDownlink(RadioContext& st) {
  return update(st, DownlinkDirection(st));
}
int UpdateUplink(RadioContext& st) {
  return update(st, UplinkDirection(st));
}
double ReadDownlinkFreq(RadioContext& st) {
  return read(st, DownlinkDirection(st));
}
double ReadUplinkFreq(RadioContext& st) {
  return read(st, UplinkDirection(st));
}

bool RadioDownlinkEnabled(RadioContext& st) {
  if (st.DownlinkChannel.TncUpDn != 1) return true;
  std::string mode = st.state.downlink().mode;
  std::transform(mode.begin(), mode.end(), mode.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (mode != "lsb" && mode != "usb") return true;
  if (st.radio.TncCountdown > 0) {
    --st.radio.TncCountdown;
    return true;
  }
  // No elevation yet counts as the horizon, as an empty field always has.
  return st.state.elevation().value_or(core::Degrees{0}).value < 3;
}

}  // namespace vexo::radio
