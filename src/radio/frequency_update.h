// Frequency update and read-back of the selected radios.
//
// UpdateDownlink / UpdateUplink send the direction's radio frequency (the station state's; the
// main window shows it in DownlinkFreq / UplinkFreq) to the radio of that direction;
// ReadDownlinkFreq / ReadUplinkFreq ask the radio for its frequency. Each picks its model's
// sequence from the per-model tables (radio_models.h): on a radio that serves both directions a
// command for the non-master side is bracketed by a switch to that side and, when the other side is
// the master, a switch back. Frequencies sent are the radio frequency less the converter LO, in Hz;
// read-backs add the LO back. RadioDownlinkEnabled is the TNC gate: a TNC that retunes an SSB
// downlink by itself gets ten updates after each satellite change, then none while the satellite is
// 3 degrees or more above the horizon.
//
// A radio whose device is not answering (ports::LineHealth) is not asked every tick: its
// read-backs and updates return 0 at once, except one probe every kProbeInterval seconds,
// whose commands go out without waiting for replies and without the "Comms. Error" message
// again; the answer brings the radio back at the next tick. A radio whose device is gone is
// left alone until the device is back. A failed update keeps its frequency pending, so the
// radio is retuned as soon as it answers.
//
// Called by the control loop, the "Update radio" button and the CAT server endpoint.
// Failures are a result below 1 and an event line; nothing is raised.
#pragma once

namespace vexo::radio {

// Seconds between two probes of a radio that is not answering.
inline constexpr double kProbeInterval = 10.0;

struct RadioContext;

// 1 = done (or nothing to do for the model), 0 = not sent or refused, -1 = the frequency was
// sent but not acknowledged: the radio may have taken it.
int UpdateDownlink(RadioContext& st);
int UpdateUplink(RadioContext& st);
// Radio frequency in Hz plus LO x 1e6; 0 = no reading.
double ReadDownlinkFreq(RadioContext& st);
double ReadUplinkFreq(RadioContext& st);
// False while the TNC up/down rule holds downlink updates back; may count TncCountdown down.
bool RadioDownlinkEnabled(RadioContext& st);

}  // namespace vexo::radio
