#include "radio/frequency_update.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/station.h"
#include "radio/radio_models.h"

namespace vexo::radio {

namespace {

std::string onStream(const Direction& d) {
  return " " + std::string(d.name()) + " radio on stream " + std::to_string(d.ch.Handle) + ", ";
}

// Hz to send: the box's MHz value less the converter's LO.
double radioHz(core::Station& st, const Direction& d) {
  return (st.Cdbl2(d.freqBox.text()) - d.ch.LO) * 1e6;
}

int runUpdate(core::Station& st, Direction& d, const Sequence& steps) {
  int result = 1;
  OpCall call{st, d.ch};
  call.hz = radioHz(st, d);
  call.mode = d.modeBox.text();
  for (const Step& step : steps) {
    if (!StepApplies(step, d)) continue;
    switch (step.kind) {
      case StepKind::SetFreq:
        if (step.op(call) != 1) {
          st.log.event((d.downlink ? "Error updating freq. of " : "Error updating ") + d.ch.Model +
                       onStream(d));
          result = 0;
        }
        break;
      case StepKind::Rssi:
        st.frmMain.DownlinkRSSI.setValue(static_cast<int>(step.op(call)));
        break;
      case StepKind::PttGuard:
        if (step.op(call) != 0) {  // transmitting: no frequency command now
          st.log.event(d.downlink ? "Cannot update FT-817 PTT is ON, "
                                  : "Couldn't update " + d.ch.Model + " PTT is ON , ");
          return 0;
        }
        break;
      default:
        step.op(call);
        break;
    }
  }
  return result;
}

int update(core::Station& st, Direction d) {
  if (st.frmMessage.MessageTimer.enabled()) return 0;  // an operator message is showing
  st.log.event("Updating " + d.ch.Model + onStream(d));
  bool open = d.downlink ? RadioDownlinkEnabled(st) : true;
  if (!open || d.ch.Handle == 0) {
    st.log.event("Not supported " + d.ch.Model + onStream(d));
    return 0;
  }
  const ModelRow* row = FindModel(d.ch.Model);
  if (!row) return 1;
  return runUpdate(st, d, d.downlink ? row->updateDownlink : row->updateUplink);
}

double read(core::Station& st, Direction d) {
  st.log.event("Reading freq. of " + d.ch.Model + onStream(d));
  if (d.ch.Handle == 0) return 0;
  const ModelRow* row = FindModel(d.ch.Model);
  const Sequence* steps = row ? (d.downlink ? &row->readDownlink : &row->readUplink) : nullptr;
  const std::string tail = " " + std::string(d.name()) + " radio, ";
  if (!steps || steps->empty()) {
    st.log.event("Not supported reading freq. of " + d.ch.Model + tail);
    return 0;
  }
  double r = 0;
  OpCall call{st, d.ch};
  for (const Step& step : *steps) {
    if (!StepApplies(step, d)) continue;
    double v = step.op(call);
    if (step.kind == StepKind::Read) r = v;
    if (step.kind == StepKind::PttGuard && v != 0) {
      st.log.event("Couldn't read freq. of " + d.ch.Model + " PTT is ON, ");
      return 0;
    }
  }
  if (r != 0) return r + d.ch.LO * 1e6;
  st.log.event("Error reading freq. of " + d.ch.Model + tail);
  return 0;
}

}  // namespace

int UpdateDownlink(core::Station& st) {
  return update(st, DownlinkDirection(st));
}
int UpdateUplink(core::Station& st) {
  return update(st, UplinkDirection(st));
}
double ReadDownlinkFreq(core::Station& st) {
  return read(st, DownlinkDirection(st));
}
double ReadUplinkFreq(core::Station& st) {
  return read(st, UplinkDirection(st));
}

bool RadioDownlinkEnabled(core::Station& st) {
  if (st.DownlinkChannel.TncUpDn != 1) return true;
  std::string mode = st.frmMain.DownlinkMode.text();
  std::transform(mode.begin(), mode.end(), mode.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (mode != "lsb" && mode != "usb") return true;
  if (st.radio.TncCountdown > 0) {
    --st.radio.TncCountdown;
    return true;
  }
  return st.Cdbl2(st.frmMain.Elevation.text()) < 3;
}

}  // namespace vexo::radio
