// frmSats: the satellite frequency table window model ("Satellite Data ( for NFW)").
//
// One tracking program ("Nova") sends angles and the range rate but no frequencies; for it
// the station keeps its own table of satellites (settings sections Sat1..SatN) with nominal
// uplink and downlink frequencies (MHz texts), modes and preferred transponder tracking.
// The window's fields are the live source of those values: the satellite change selects
// the matching entry here (LookUpSatellite) and the "Nova" poll reads the selected entry's
// fields, unsaved edits included.
//
// The window is loaded on first use (the link window's "Satellite Data" button or the
// first lookup) and then stays, hidden or shown.
//
// Save writes only to an entry number 1..N+1 (N+1 adds an entry): a typed index outside
// that range, or one that is not a whole number, saves nothing, because an entry stored
// beyond the end of the numbered list would never be listed or looked up again.
#pragma once

#include <string>

#include "core/window_model.h"

namespace vexo::tracking {

struct TrackingContext;

class FrmSats : public core::Window {
 public:
  FrmSats();
  core::Control& SatIndex;  // entry numbers "1".."N+1"; empty = no entry selected
  core::Control& SatName;
  core::Control& SatUplinkFreq;    // MHz
  core::Control& SatDownlinkFreq;  // MHz
  core::Control& SatUplinkMode;
  core::Control& SatDownlinkMode;
  core::Control& SatSatEnabled;
  core::Control& SatRevTrack;
  core::Control& SatDirTrack;
  core::Control& SatSave;
  core::Control& SatClose;
  core::Control& SatDeleteLast;
  bool loaded = false;
};

// Window load: index list 1..N+1, empty fields, tracking boxes clear, all disabled.
void FrmSats_Load(TrackingContext& st);
// Loads the window once (first use).
void EnsureSatsLoaded(TrackingContext& st);
// An entry selected or typed: loads Sat<n> into the fields.
void SatIndex_Change(TrackingContext& st);
// The enabling rule: no entry selected clears "Enable this Satellite"; the fields, the
// tracking boxes and their labels are enabled exactly when it is set.
void SatSatEnabled_Click(TrackingContext& st);
void SatSave_Click(TrackingContext& st);
void SatDeleteLast_Click(TrackingContext& st);
// Sets the handlers of the window's controls.
void WireSats(TrackingContext& st);

// The satellite table lookup of a satellite change: every enabled entry whose name (leading
// blanks removed, capitals) equals `satellite` (treated the same way) is selected in turn,
// and copies its frequencies (as NumberText), modes and tracking choice into the main
// window; the last match stands. No match leaves no entry selected.
void LookUpSatellite(TrackingContext& st, const std::string& satellite);

}  // namespace vexo::tracking
