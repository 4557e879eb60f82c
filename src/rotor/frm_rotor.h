// frmRotor: the rotor settings window model ("Rotor Settings"), and its binding to the
// typed rotor settings.
//
// Not only an editor: RotorSettingsBinding turns every change of its controls into
// RotorSettings at once, which the rotor pipeline, the satellite change and the rotor port
// opening read whenever they run, so a change takes effect at once and Save only makes it
// persist. Loaded hidden at start-up (FrmRotor_Load), shown from the main window's Settings
// menu, hidden by "Close". Wire installs the window's handlers and the main window's "Update
// rotor" button.
#pragma once

#include <initializer_list>
#include <string_view>

#include "core/window_model.h"
#include "rotor/rotor_settings.h"

namespace vexo::rotor {

struct RotorContext;

class FrmRotor : public core::Window {
 public:
  FrmRotor();
  core::Control& RotorType;
  core::Control& RotorPort;
  core::Control& RotorBaud;
  core::Control& RotorStep;
  core::Control& RotorAutoFlip;
  core::Control& RotorBidir;
  core::Control& RotorSouth;
  core::Control& Rotor450Deg;
  core::Control& RotorAzOffset;
  core::Control& RotorElOffset;
  core::Control& RotorAzPark;
  core::Control& RotorElPark;
  core::Control& RotorPaceDelay;
  core::Control& RotorPaceDelayLabel;
  core::Control& RotorTimeOutDelay;
  core::Control& CheckLog;
  core::Control& Save;
  core::Control& Finish;
  // The model number of the "Hamlib" type, picked from the library's rotator list.
  core::Control& RotorHamlibModel;
  core::Control& LabelRotorHamlibModel;

  // Enables/forces the controls that depend on the interface type.
  void applyTypeRules();
  // Set while the controls are loaded from the store: a type loaded brings no usual baud.
  bool loading = false;
};

// The settings the window's controls give: numbers read with the station's rules (ParseNumber
// with `decimalSeparator`, so a blank or unreadable box is 0), check boxes as they are.
RotorSettings ReadRotorSettings(const FrmRotor& window, std::string_view decimalSeparator);

// Keeps `settings` what the window shows: read again whenever one of the window's controls
// changes (operator, load, Close, type rules) and whenever the decimal separator changes.
class RotorSettingsBinding {
 public:
  RotorSettingsBinding(FrmRotor& window, RotorSettings& settings, const core::Control& decimal);
  RotorSettingsBinding(const RotorSettingsBinding&) = delete;
  RotorSettingsBinding& operator=(const RotorSettingsBinding&) = delete;
  ~RotorSettingsBinding();

 private:
  void read();
  FrmRotor& window_;
  RotorSettings& settings_;
  const core::Control& decimal_;
  int windowToken_ = 0;
  int decimalToken_ = 0;
};

// Start-up: fills the lists and loads the controls from section "Config" in their order. A
// key never stored gives a working value (step 1, offsets and park 0, time-out 1 s, pace 0,
// 9600 baud), so a first Save goes through.
void FrmRotor_Load(RotorContext& station);
// The port list: "None", COM1 to COM4 and every other COM number the port map gives a device,
// then the parallel ports; labelled with their devices. Keeps the chosen port.
void FillRotorPortList(RotorContext& station);
// "Close": hides the window and loads the stored settings again (edits not saved go).
void FrmRotor_Close(RotorContext& station);
// Writes the fourteen rotor keys of section "Config".
void FrmRotor_Save(RotorContext& station);
// Installs the rotor handlers (type rules, Save, Close, "Update rotor", operator errors).
void Wire(RotorContext& station);

}  // namespace vexo::rotor
