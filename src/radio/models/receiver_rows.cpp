/*
 * Adapts the receiver drivers to the step tables and builds one row per model. Each adapter takes
 * an OpCall, passes the driver the handle and the values it needs, and returns a double because a
 * Step holds its operation as an Op. The row builders string these adapters into sequences:
 * activation switches the receiver on before it tunes, parking switches it off, and updates retune
 * it.
 */
#include "radio/models/receiver_rows.h"

#include "core/station.h"
#include "drivers/aor_receivers.h"
#include "drivers/icom_pcr.h"

namespace vexo::radio {

namespace {

drivers::DriverContext ctx(OpCall& c) {
  return drivers::DriverContext::of(c.st);
}

// The PCR-1000 tunes with the downlink's mode text in both activation and update; an
// activation's frequency step carries no mode of its own.
std::string downlinkMode(OpCall& c) {
  return c.st.frmMain.DownlinkMode.text();
}

// Shared by both AOR models, like the off and frequency adapters below, so a change here also
// reaches the AR-5000.
double AR8000RadioOn(OpCall& c) {
  drivers::AR8000RadioOn(ctx(c), c.ch.Handle);
  return 0;
}
double AR8000RadioOff(OpCall& c) {
  drivers::AR8000RadioOff(ctx(c), c.ch.Handle);
  return 0;
}
double AR8000RadioSetFreq(OpCall& c) {
  drivers::AR8000RadioSetFreq(ctx(c), c.hz, c.ch.Handle);
  return 0;
}
double AR8000RadioSetMode(OpCall& c) {
  drivers::AR8000RadioSetMode(ctx(c), c.mode, c.ch.Handle);
  return 0;
}
double AR5000RadioSetMode(OpCall& c) {
  drivers::AR5000RadioSetMode(ctx(c), c.mode, c.ch.Handle);
  return 0;
}
double AR5000RadioSetBW(OpCall& c) {
  drivers::AR5000RadioSetBW(ctx(c), c.ch.FilterKHz, c.ch.Handle);
  return 0;
}
double ICPCRRadioOn(OpCall& c) {
  drivers::ICPCRRadioOn(ctx(c), c.ch.Handle);
  return 0;
}
double ICPCRRadioOff(OpCall& c) {
  drivers::ICPCRRadioOff(ctx(c), c.ch.Handle);
  return 0;
}
double ICPCRRadioSet(OpCall& c) {
  drivers::ICPCRRadioSet(ctx(c), c.hz, downlinkMode(c), c.ch.FilterKHz, c.ch.Handle);
  return 0;
}
double ICPCRRadioSetVol(OpCall& c) {
  drivers::ICPCRRadioSetVol(ctx(c), c.ch.Volume, c.ch.Handle);
  return 0;
}
// The one adapter whose result is a reading; the others return a plain 0.
double ICPCRRadioReadRSSI(OpCall& c) {
  return drivers::ICPCRRadioReadRSSI(ctx(c), c.ch.Handle);
}

Step cmd(Op op) {
  return {StepKind::Command, op};
}
Step setFreqAny(Op op) {
  return {StepKind::SetFreqAny, op};
}
Step mode(Op op) {
  return {StepKind::Mode, op};
}

// The model's own steps go after the frequency: the AR-8000 activates in five steps, the AR-5000
// in six, ending with mode and bandwidth. Updates send the frequency alone.
ModelRow aor(const char* model, Sequence modeSteps) {
  ModelRow r;
  r.models = {model};
  r.activationRssi = Rssi::Disable;
  r.activateDownlink = {
      cmd(AR8000RadioOn), {StepKind::StartB}, {StepKind::Offset}, setFreqAny(AR8000RadioSetFreq)};
  r.activateDownlink.insert(r.activateDownlink.end(), modeSteps.begin(), modeSteps.end());
  r.parkDownlink = {cmd(AR8000RadioOff)};
  r.updateDownlink = {setFreqAny(AR8000RadioSetFreq)};
  return r;
}

ModelRow pcr1000() {
  ModelRow r;
  r.models = {"PCR-1000"};
  r.activationRssi = Rssi::Enable;
  // No mode step is needed, since ICPCRRadioSet sends mode and filter along with the frequency.
  // Volume is sent only here, not in updates.
  r.activateDownlink = {cmd(ICPCRRadioOn),
                        {StepKind::StartB},
                        {StepKind::Offset},
                        setFreqAny(ICPCRRadioSet),
                        cmd(ICPCRRadioSetVol)};
  r.parkDownlink = {cmd(ICPCRRadioOff)};
  r.updateDownlink = {setFreqAny(ICPCRRadioSet), {StepKind::Rssi, ICPCRRadioReadRSSI}};
  return r;
}

}  // namespace

std::vector<ModelRow> ReceiverModelRows() {
  return {
      aor("AR-8000", {mode(AR8000RadioSetMode)}),
      aor("AR-5000", {mode(AR5000RadioSetMode), cmd(AR5000RadioSetBW)}),
      pcr1000(),
  };
}

}  // namespace vexo::radio
