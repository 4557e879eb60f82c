#include "radio/activation.h"

#include <string>

#include "radio/radio_context.h"
#include "radio/radio_models.h"

namespace vexo::radio {

namespace {

// Names the selected model, so a log read on real hardware says which radio was driven.
void eventLine(RadioContext& st, const char* what, const Direction& d) {
  st.log.event(std::string(what) + " " + d.ch.Model + " " + d.name() + " radio on stream " +
               std::to_string(d.ch.Handle) + ", ");
}

void run(RadioContext& st, Direction& d, const Sequence& steps) {
  WalkSequence(st, d, steps, Purpose::Activate);
}

// A newly activated radio starts without the refusals of the one before.
void forgetRefusal(RadioContext& st, const Direction& d) {
  refusalOf(st, d) = Refusal{};
}

}  // namespace

void ActivateDownlinkRadio(RadioContext& st) {
  Direction d = DownlinkDirection(st);
  eventLine(st, "Activating", d);
  forgetRefusal(st, d);
  const ModelRow* row = st.models.find(d.ch.Model);
  if (!row) return;
  if (row->activationRssi != Rssi::AsIs)
    st.state.setSignal({row->activationRssi == Rssi::Enable, st.state.signal().value});
  run(st, d, row->activateDownlink);
}

void ActivateUplinkRadio(RadioContext& st) {
  Direction d = UplinkDirection(st);
  eventLine(st, "Activating", d);
  forgetRefusal(st, d);
  const ModelRow* row = st.models.find(d.ch.Model);
  if (!row) return;
  run(st, d, row->activateUplink);
  run(st, d, row->activateUplinkClosing);  // also after a stop
}

void ParkDownlinkRadio(RadioContext& st) {
  Direction d = DownlinkDirection(st);
  eventLine(st, "Parking", d);
  st.state.setSignal({false, 0});
  if (const ModelRow* row = st.models.find(d.ch.Model)) run(st, d, row->parkDownlink);
}

void ParkUplinkRadio(RadioContext& st) {
  Direction d = UplinkDirection(st);
  eventLine(st, "Parking", d);
  if (const ModelRow* row = st.models.find(d.ch.Model)) run(st, d, row->parkUplink);
}

}  // namespace vexo::radio
