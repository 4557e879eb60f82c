#include "radio/control_loop.h"

#include <cmath>
#include <string>
#include <utility>

#include "core/text_helpers.h"
#include "radio/frequency_update.h"
#include "radio/radio_context.h"
#include "radio/radio_models.h"

namespace vexo::radio {

namespace {

// One direction as the loop sees it, with the other direction beside it.
struct LoopSide {
  bool downlink;
  RadioChannel& ch;
  double& offset;
  double& radioFreq;
  int& followPending;            // this side must be sent its new frequency on the next steady tick
  core::Frequency& unconfirmed;  // a failed update's frequency, which the radio may have taken
  int (*update)(RadioContext&);
  double (*read)(RadioContext&);
};

LoopSide downSide(RadioContext& st) {
  return {true,
          st.DownlinkChannel,
          st.radio.DownlinkOffset,
          st.radio.DownlinkRadioFreq,
          st.radio.DownlinkFollowPending,
          st.radio.DownlinkUnconfirmed,
          UpdateDownlink,
          ReadDownlinkFreq};
}

LoopSide upSide(RadioContext& st) {
  return {false,
          st.UplinkChannel,
          st.radio.UplinkOffset,
          st.radio.UplinkRadioFreq,
          st.radio.UplinkFollowPending,
          st.radio.UplinkUnconfirmed,
          UpdateUplink,
          ReadUplinkFreq};
}

const core::Frequency& radioOf(RadioContext& st, const LoopSide& s) {
  return st.state.direction(s.downlink).radio;
}

void setRadio(RadioContext& st, const LoopSide& s, core::Frequency f) {
  st.state.setRadio(s.downlink, f);
}

// Whether a direction has a tracking frequency: only then do its radio's movements mean an
// offset from it. Before that the radio's dial is the operator's own.
bool tracking(RadioContext& st, const LoopSide& side) {
  return st.state.direction(side.downlink).tracking.has_value();
}

// Where the direction's radio is to be: its tracking frequency plus its offset.
core::Frequency trackedFrequency(RadioContext& st, const LoopSide& s) {
  return core::FrequencyFromHz(core::HzOrZero(st.state.direction(s.downlink).tracking) + s.offset);
}

// The radio read back at `radioHz` is where the station has it. Below a thousandth of a hertz
// (whole-hertz values are exact); for a radio that tunes in coarser steps (its model's tuning
// step), below one step: it reads back the frequency cut to its step, and that is no dial turn.
// Nor is a radio on the frequency of an update that failed: it took the command, its answer
// was lost; the station then has it there.
bool onBox(RadioContext& st, const LoopSide& side, double radioHz) {
  const ModelRow* row = st.models.find(side.ch.Model);
  const double tolerance = row && row->tuningStepHz > 0 ? row->tuningStepHz : 1e-3;
  const core::Frequency sent = std::exchange(side.unconfirmed, core::Frequency{});
  if (sent && std::abs(core::HzOrZero(sent) - radioHz) < tolerance) {
    setRadio(st, side, sent);
    return true;
  }
  return std::abs(core::HzOrZero(radioOf(st, side)) - radioHz) < tolerance;
}

// A radio read back on a direction that has nothing to be off from yet (no tracking frequency,
// or a radio frequency the station never had): it takes the radio's frequency, no offset moves.
bool adoptUntracked(RadioContext& st, const LoopSide& side, double radioHz) {
  if (tracking(st, side) && radioOf(st, side)) return false;
  setRadio(st, side, core::FrequencyFromHz(radioHz));
  return true;
}

// Steps 1 and 2 of the tick: the master is read back, manual input retunes it, a dial
// movement moves the offsets, and the other radio follows on the next steady tick.
void masterStep(RadioContext& st, LoopSide self, LoopSide other, bool uplinkMaster) {
  RadioState& rs = st.radio;

  double r = self.read(st);
  if (!(r > self.ch.LO * 1e6)) return;
  self.radioFreq = r;
  if (st.timelines.givingWay()) return;  // the rest waits for the next tick

  double d = st.state.sliderHz() - rs.SliderApplied;
  if (d != 0 || rs.PendingShift != 0) {
    // The radio is moved, the display is not: the steady test below sees it as a dial turn.
    self.radioFreq += d + rs.PendingShift;
    const core::Frequency shown = radioOf(st, self);
    setRadio(st, self, core::FrequencyFromHz(self.radioFreq));
    self.update(st);
    setRadio(st, self, shown);
    rs.SliderApplied = st.state.sliderHz();
    rs.PendingShift = 0;
  }

  if (st.state.sliderHz() == -1000 || st.state.sliderHz() == 1000) {
    st.state.setSliderHz(0);
    rs.SliderApplied = 0;
  }

  if (adoptUntracked(st, self, self.radioFreq)) return;

  if (onBox(st, self, self.radioFreq)) {
    if (st.timelines.givingWay()) return;
    if (other.followPending != 0) {
      other.update(st);
      other.followPending = 0;
    }
    if (st.timelines.givingWay()) return;
    // A radio that cannot answer (Bidir 0) is not asked: each read would wait out six
    // attempts of five reply time-outs, every tick, while the station stands still.
    double u = other.ch.Bidir != 0 ? other.read(st) : 0;
    if (u > other.ch.LO * 1e6) {
      other.radioFreq = u;
      if (adoptUntracked(st, other, u)) return;
      if (!onBox(st, other, u)) {  // the other radio was retuned by hand
        other.offset += u - core::HzOrZero(radioOf(st, other));
        // The station has the radio where it is; the Doppler step retunes it when the tracking
        // frequency has moved since (tracking + offset here would hide that move).
        setRadio(st, other, core::FrequencyFromHz(u));
      }
    }
    return;
  }

  double s = self.radioFreq - core::HzOrZero(radioOf(st, self));
  if (uplinkMaster) other.followPending = 0;
  // The other radio follows only from a tracking frequency of its own: without one its offset
  // would be sent as a frequency.
  if (other.ch.Handle != 0 && !st.state.isMaster(other.downlink) && tracking(st, other)) {
    if (st.state.sense() == core::Sense::Reverse) {
      other.offset -= s;
      other.followPending = 1;
    } else if (st.state.sense() == core::Sense::Direct) {
      other.offset += s;
      other.followPending = 1;
    }
  }
  self.offset += s;
  // The station has the radio where it is: the Doppler step below then sends tracking + the
  // new offset when the tracking frequency has moved since the radio was last tuned. (Tracking
  // + offset here would hide that move: the radio would stay on the dial while the next tick
  // took each Doppler step for another dial turn.)
  setRadio(st, self, core::FrequencyFromHz(self.radioFreq));
  if (other.ch.Handle != 0 && other.followPending != 0)
    setRadio(st, other, trackedFrequency(st, other));
}

// Steps 3 and 4: the Doppler update of one radio; a failed update is retried next tick.
void dopplerStep(RadioContext& st, LoopSide side) {
  if (side.ch.Handle == 0 || !tracking(st, side)) return;
  const core::Frequency target = trackedFrequency(st, side);
  if (!target || target == radioOf(st, side)) return;
  const core::Frequency old = radioOf(st, side);
  setRadio(st, side, target);
  const int result = side.update(st);
  if (result == 1) {
    side.unconfirmed = {};
    return;
  }
  setRadio(st, side, old);
  if (result < 0) side.unconfirmed = target;  // else one sent earlier may still be on the radio
}

// A follow waits for the steady tick of the master that set it. When that radio is no
// longer the master (Ctrl+U/Ctrl+W, Space), that tick never comes: the follower would stay
// on its old frequency while the station shows the new one, and a pending uplink follow would
// keep the uplink's own dial unheard. So the follower is sent its frequency now.
void settleFollow(RadioContext& st, LoopSide follower) {
  if (follower.followPending == 0 || st.state.isMaster(!follower.downlink)) return;
  if (follower.ch.Handle != 0) follower.update(st);
  follower.followPending = 0;
}

bool ctrl(int shift) {
  return (shift & kShiftCtrl) != 0;
}

}  // namespace

void RunControlLoopTick(RadioContext& st) {
  if (st.frmMessage.MessageTimer.enabled()) return;  // a timed message is showing
  core::FrmMain& w = st.frmMain;
  w.RadioControlLoopTimer.setEnabled(false);

  LoopSide down = downSide(st);
  LoopSide up = upSide(st);
  // Between its reads and sets the tick gives way to a satellite change: the radios are
  // arranged anew after the radio's exchange under way, not after the whole tick. What it
  // leaves (a follow, a Doppler step) is the next tick's.
  [&] {
    settleFollow(st, up);
    settleFollow(st, down);
    if (st.timelines.givingWay()) return;
    if (down.ch.Handle != 0 && st.state.isMaster(true) && down.ch.Bidir != 0)
      masterStep(st, down, up, false);
    if (st.timelines.givingWay()) return;
    if (st.radio.UplinkFollowPending == 0 && up.ch.Handle != 0 && st.state.isMaster(false) &&
        up.ch.Bidir != 0)
      masterStep(st, up, down, true);
    if (st.timelines.givingWay()) return;
    dopplerStep(st, down);
    if (st.timelines.givingWay()) return;
    dopplerStep(st, up);
  }();

  if (!st.ended()) w.RadioControlLoopTimer.setEnabled(true);
}

void RestartSliderTimer(RadioContext& st) {
  core::Timer& t = st.frmMain.SliderTimer;
  t.setEnabled(false);
  t.setEnabled(true);
}

void CentreSlider(RadioContext& st) {
  st.state.setSliderHz(0);
  st.radio.SliderApplied = 0;
  st.frmMain.SliderTimer.setEnabled(false);
}

void RadioTimer_Timer(RadioContext& st) {
  RadioState& rs = st.radio;
  rs.RadioTimerCount += rs.RadioTimerCountingUp ? 1 : -1;
  if (rs.RadioTimerCount >= 1000) rs.RadioTimerCountingUp = false;
  if (rs.RadioTimerCount <= 0) rs.RadioTimerCountingUp = true;
}

void Minus10KHzButton_Click(RadioContext& st) {
  st.radio.PendingShift -= 10000;
}
void Plus10KHzButton_Click(RadioContext& st) {
  st.radio.PendingShift += 10000;
}

void TrackRev_DblClick(RadioContext& st) {
  if (st.state.sense() == core::Sense::Reverse) st.state.setSense(core::Sense::None);
}

void TrackDir_DblClick(RadioContext& st) {
  if (st.state.sense() == core::Sense::Direct) st.state.setSense(core::Sense::None);
}

void SendShownFrequenciesToRadios(RadioContext& st) {
  UpdateDownlink(st);
  UpdateUplink(st);
}

void HandleMainWindowKey(RadioContext& st, int keyCode, int shift) {
  using core::Master;
  using core::Sense;
  core::StationState& s = st.state;
  RadioState& rs = st.radio;
  if (keyCode == kKeySpace) {
    // Focus moves to "Update radio" in the view; the model toggles "no master".
    if (rs.SavedMaster != Master::None) {
      s.setMaster(rs.SavedMaster);
      rs.SavedMaster = Master::None;
    } else {
      rs.SavedMaster = s.master();
      s.setMaster(Master::None);
    }
    return;
  }
  if (!ctrl(shift)) return;
  // Each shortcut turns its choice on, or off when it is already the choice.
  auto toggleSense = [&](Sense sense) { s.setSense(s.sense() == sense ? Sense::None : sense); };
  auto toggleMaster = [&](Master m) { s.setMaster(s.master() == m ? Master::None : m); };
  switch (keyCode) {
    case 'R':
      toggleSense(Sense::Reverse);
      break;
    case 'D':
      toggleSense(Sense::Direct);
      break;
    case 'U':
      toggleMaster(Master::Uplink);
      break;
    case 'W':
      toggleMaster(Master::Downlink);
      break;
    case 'Q':
      st.ShutDown();
      break;
    default:
      break;  // Ctrl+S moves the focus to the slider: a view matter
  }
}

}  // namespace vexo::radio
