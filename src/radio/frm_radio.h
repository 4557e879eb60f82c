// frmRadio: the radio settings window model ("Radio Settings") and its handlers.
//
// Edits the numbered radio profiles (settings sections Rig<n>) and the two global logging
// switches. Loaded hidden first at start-up; its "Log Events" (CheckLog) and "Log Commands"
// (CheckLogCom) boxes gate the radio event and command logs, read live at every line, so they
// keep working while the window is closed. The window greys out what does not apply to the
// chosen model; Save writes the profile and rebuilds the main window's radio lists.
//
// Called by: start-up (FrmRadio_Load), the Settings menu (show), radio::Wire (handlers).
#pragma once

#include <string>

#include "core/window_model.h"

namespace vexo::radio {

struct RadioContext;

class FrmRadio : public core::Window {
 public:
  FrmRadio();
  core::Control& RadioIndex;
  core::Control& RadioEnable;
  core::Control& RadioModel;
  core::Control& LabelModel;
  core::Control& RadioAddress;
  core::Control& LabelAddress;
  core::Control& RadioPort;
  core::Control& LabelPort;
  core::Control& RadioBaud;
  core::Control& LabelBaud;
  core::Control& RadioVolume;
  core::Control& LabelVolume;
  core::Control& RadioControlDelay;
  core::Control& LabelControlDelay;
  core::Control& RadioReplyTime;
  core::Control& LabelReplyTime;
  core::Control& RadioDelay;
  core::Control& LabelDelay;
  core::Control& RadioBidir;
  core::Control& RadioSplit;
  core::Control& RadioSatON;
  core::Control& RadioTNCUD;
  core::Control& RadioAntenna;
  core::Control& FrameConverters;
  core::Control& RadioDownlinkLOFreq;
  core::Control& RadioUplinkLOFreq;
  core::Control& RadioFilters;
  core::Control& RadioSSBFilter;
  core::Control& RadioCWFilter;
  core::Control& RadioCWNFilter;
  core::Control& RadioFMFilter;
  core::Control& RadioFMNFilter;
  core::Control& RadioFMWFilter;
  core::Control& CheckLog;
  core::Control& CheckLogCom;
  core::Control& RadioSave;
  core::Control& RadioFinish;
  core::Control& RadioDelete;
  core::Control& RadioAutoSelConfig;
  // The model number of a library-driven model ("Hamlib"), picked from the library's list.
  core::Control& RadioHamlibModel;
  core::Control& LabelHamlibModel;
};

// Window load (start-up step 1): the four lists, the enabling rules with no radio chosen,
// the two log switches from the store, "Log Commands" disabled.
void FrmRadio_Load(RadioContext& st);
// The main window's UplinkIndex and DownlinkIndex lists: "None", then "1".."N" ("1" always).
void FillRadioLists(RadioContext& st);
// Loads the radio whose number stands in RadioIndex (change or click of RadioIndex).
void RadioIndex_Change(RadioContext& st);
// A model chosen: its usual address and baud rate are filled in, then the rules apply.
void RadioModel_Change(RadioContext& st);
// The model rules, then the rules of the "Enable Radio" box.
void ApplyRadioEnablingRules(RadioContext& st);
void RadioSave_Click(RadioContext& st);
// "Delete last radio": removes the highest-numbered radio section.
void RadioDelete_Click(RadioContext& st);
// "Close": hides the window and drops the edits not saved (the selected radio and the two
// log switches are loaded again from the store).
void RadioFinish_Click(RadioContext& st);
// Sets frmRadio's handlers (called by radio::Wire).
void WireFrmRadio(RadioContext& st);

}  // namespace vexo::radio
