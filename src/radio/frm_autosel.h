// frmAutoSel: the auto-selection settings window model and its handlers.
//
// Edits, for the radio shown in frmRadio, the conditions under which a satellite change
// picks that radio automatically (satellites, modes, frequency ranges, per direction) and
// its accessory port (a parallel-port byte written when the radio is selected). "Test"
// toggles the accessory byte between the entered value and 0 so the wiring can be checked.
// The window reloads the stored values at every activation, so unsaved edits are dropped.
//
// Test: a value that does not fit in a byte (below 0 or above 255) is refused: no byte is
// written, the button stays "Test" and an event line says why.
//
// Called by: frmRadio ("Auto-Selection Configuration...", radio chosen), radio::Wire.
#pragma once

#include <string>

#include "core/settings_store.h"
#include "core/window_model.h"

namespace vexo::radio {

struct RadioContext;

// Whether radio section `section` has not been saved yet (no "Radio_model").
bool IsNewRadio(const core::SettingsStore& store, const std::string& section);
// A new radio's auto-selection: both directions, "ALL" satellites, modes and frequencies,
// written for each of those keys the section does not have yet (the operator may have saved
// the auto-selection window before the radio itself).
void WriteNewRadioAutoSelection(core::SettingsStore& store, const std::string& section);

class FrmAutoSel : public core::Window {
 public:
  FrmAutoSel();
  core::Control& Frame1;
  core::Control& AutoSelUplink;
  core::Control& AutoSelDownlink;
  core::Control& AutoSelSatellites;
  core::Control& AutoSelModes;
  core::Control& AutoSelFreqs;
  core::Control& AutoSelAccPort;
  core::Control& AutoSelAccPortEnable;
  core::Control& AutoSelAccPortPort;
  core::Control& AutoSelAccPortValue;
  core::Control& AutoSelAccPortTest;
  core::Control& AutoSelSave;
  core::Control& AutoSelFinish;
  core::Control& AutoSelReset;
};

// Load (window load and every activation): captions, address list, the eight stored keys.
void FrmAutoSel_Load(RadioContext& st);
// Activation from frmRadio: show and load.
void ShowFrmAutoSel(RadioContext& st);
void AutoSelAccPortEnable_Click(RadioContext& st);
void AutoSelReset_Click(RadioContext& st);
void AutoSelSave_Click(RadioContext& st);
void AutoSelAccPortTest_Click(RadioContext& st);
// Address text as the accessory port reads it: first word, hexadecimal digits up to the
// first character that is not one ("378 (LPT1)" gives 888, "12G" gives 18, "" gives 0).
int AccessoryAddress(const std::string& text);
void WireFrmAutoSel(RadioContext& st);

}  // namespace vexo::radio
