// frmDdelink: the tracking link settings window model ("DDE Settings").
//
// Loaded hidden at start-up and never unloaded. The rest of the station uses its settings
// typed (core::LinkSettings, derived at every change of a field by link_settings_binding.h):
// the tracking format, source/topic/item/interval at link set-up, and the decimal separator
// at every number parse.
//
// Choosing or typing a format fills in its link defaults (tracking_formats); "Save" stores
// the five link settings and the separator, then sets the link up again, except for
// "SatPC32", whose link and poll timer stay as they are (that program drives the station
// through the server endpoints as well), and "Hamlib NET", which has no link at all: Gpredict
// or another Hamlib NET client pushes its values to the station's rig and rotator ports, whose
// address and port numbers are edited here too and whose state is shown beside them. "Save"
// stores those three fields as well. "Satellite Data" opens frmSats.
#pragma once

#include "core/window_model.h"

namespace vexo::tracking {

struct TrackingContext;

class FrmDdelink : public core::Window {
 public:
  FrmDdelink();
  core::Control& DDEFormat;
  core::Control& SourceApplication;
  core::Control& Topic;
  core::Control& Item;
  core::Control& Interval;
  core::Control& Decimal;
  core::Control& CheckLog;
  core::Control& Command3;  // "Satellite Data"
  core::Control& Command1;  // "Save"
  core::Control& Command2;  // "Close"
  // The Hamlib NET endpoints: where they listen, and what they are doing.
  core::Control& HamlibAddress;
  core::Control& HamlibRigPort;
  core::Control& HamlibRotPort;
  core::Control& HamlibRigState;  // "listening", "2 clients", "port taken", "off", ...
  core::Control& HamlibRotState;
  // A second rig port whose F is the uplink (a separate transmit device); empty: off.
  core::Control& HamlibUplinkRigPort;
  core::Control& HamlibUplinkRigState;
  // Who may connect: "own" (the station's user), "all", or users named besides it.
  core::Control& HamlibAllow;
};

// A format chosen or typed: its defaults into the four link fields and "Satellite Data"
// enabled only for "Nova"; "None" and unlisted texts change nothing.
void DDEFormat_Change(TrackingContext& st);
// "Save".
void Command1_Click(TrackingContext& st);
// The stored link settings into the window's fields: the Hamlib NET fields first (the format
// opens its endpoints with them), then the format (choosing it fills its defaults), then the
// stored service, topic, item and period over those defaults; "Satellite Data" enabled for
// "Nova" only. Not the decimal separator.
void ShowStoredLink(TrackingContext& st);
// The stored decimal separator into its field (start-up, after the settings parsed with ".").
void ShowStoredDecimalSeparator(TrackingContext& st);
// "Close": hides the window and shows the stored link settings again (edits not saved go).
void Command2_Click(TrackingContext& st);

}  // namespace vexo::tracking
