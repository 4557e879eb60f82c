// Radio engine module state shared by the control loop, activation and frequency update.
//
// Owned by the Station (one instance, `Station::radio`). Activation sets a direction's offset
// afresh; the control loop moves the offsets, remembers the last valid read-back of each
// radio and carries the operator's manual-tuning input (slider, ±10 kHz presses) until a
// master radio can be read. The TNC gate of the downlink update counts TncCountdown down.
#pragma once

#include "core/station_state.h"

namespace vexo::radio {

// A frequency one direction's radio refused, or that lies outside its model's bands: reported
// once, shown in the status line, and a refused value is not sent again before `retryAt`.
struct Refusal {
  bool active = false;
  bool outOfBand = false;  // not sent at all: outside the model's bands
  double hz = 0;           // Hz at the radio
  double retryAt = 0;      // monotonic seconds
};

struct RadioState {
  double DownlinkOffset = 0;  // Hz: radio frequency minus tracking frequency
  double UplinkOffset = 0;    // Hz
  int TncCountdown = 3;       // downlink updates still let through before the TNC gate holds

  double DownlinkRadioFreq = 0;  // Hz, last valid read-back (converter LO included)
  double UplinkRadioFreq = 0;    // Hz
  double SliderApplied = 0;      // slider position (Hz) already turned into a retune
  double PendingShift = 0;       // Hz of ±10 kHz presses not yet applied
  int UplinkFollowPending = 0;   // 1: the uplink's offset moved; send it on the next steady tick
  int DownlinkFollowPending = 0;
  // Sent by a Doppler update whose exchange failed: the radio may have taken it all the same
  // (its answer lost on the line), so a read-back there is the station's own tuning.
  core::Frequency DownlinkUnconfirmed;
  core::Frequency UplinkUnconfirmed;
  core::Master SavedMaster = core::Master::None;  // the master put aside by the Space key
  // Known from the radios whose models read their transmit state: the last read found the
  // radio transmitting (its commands were held).
  bool DownlinkTransmitting = false;
  bool UplinkTransmitting = false;
  Refusal DownlinkRefusal;
  Refusal UplinkRefusal;
  int RadioTimerCount = 0;  // RadioTimer's idle counter (the timer is never started)
  bool RadioTimerCountingUp = true;
};

}  // namespace vexo::radio
