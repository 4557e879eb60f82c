// frmMain: the main window model.
//
// Its satellite, angle, frequency, mode, master, tracking-sense, slider, signal-bar, "Auto
// update" and selected-radio controls show core::StationState through core::MainWindowBinding,
// which alone writes them and reads the operator's input from them. Its other controls are
// still the engine's: the ±10 kHz buttons, the rotor frame and the raw link text. The four
// timers drive all periodic work. Key preview: onKey receives every key press first.
#pragma once

#include <functional>
#include <string>

#include "core/timer.h"
#include "core/window_model.h"

namespace vexo::core {

// The program's version ("4.3.2"), set once in the build; the window caption and the about
// box both show it.
extern const char* const kVersion;
inline constexpr const char* kSinglePassCaption = "VexoDDE (SINGLE PASS)";
inline constexpr Colour kGrey{128, 128, 128};
inline constexpr Colour kBlue{0, 0, 255};

// Option-button groups of the main window.
inline constexpr int kTrackingGroup = 1;

class FrmMain : public Window {
 public:
  FrmMain(platform::EventLoop& loop, const platform::Clock& clock);

  // Controls showing the station state (core/main_window_binding.h), unless marked
  Control& Satellite;
  Control& Azimuth;
  Control& Elevation;
  Control& UplinkDDEFreq;
  Control& DownlinkDDEFreq;
  Control& UplinkMode;
  Control& DownlinkMode;
  Control& UplinkFreq;
  Control& DownlinkFreq;
  Control& UplinkIndex;    // the selected radios (state); the order of the members is the
  Control& DownlinkIndex;  // order of the window's controls
  Control& RotorAuto;      // state
  Control& SliderUplink;   // the master boxes (state)
  Control& SliderDownlink;
  Control& TrackRev;  // the tracking sense (state)
  Control& TrackDir;
  Control& Slider;  // state
  Control& Minus10KHzButton;
  Control& Plus10KHzButton;
  Control& DownlinkRSSI;  // state
  Control& UpdateRotorButton;
  Control& UpdateRadioButton;
  Control& Frame1;
  Control& Frame2;
  Control& DDELabel;
  Control& AzRaw;

  // Menus
  Control& MenuClose;
  Control& MenuSettings;
  Control& MenuSettingsRotor;
  Control& MenuSettingsRadio;
  Control& MenuSettingsDdeLink;
  Control& MenuSettingsPorts;  // "Serial ports": which device each COM number is
  Control& MenuHelp;
  Control& MenuHelpFile;
  Control& MenuHelpFileSpanish;
  Control& MenuHelpAbout;

  // Timers
  Timer DDEPollTimer;
  Timer RadioControlLoopTimer;
  Timer RadioTimer;
  Timer SliderTimer;

  // Key preview: (key code, shift state) of every key pressed while the window has focus.
  // Key codes are the classic virtual-key numbers (Space 32, Left 37, Right 39, ...).
  bool KeyPreview = true;
  std::function<void(int keyCode, int shift)> onKeyDown;
  void keyDown(int keyCode, int shift) {
    if (onKeyDown) onKeyDown(keyCode, shift);
  }

  // Close box / window close by the operator; wired to shut-down.
  std::function<void()> onClose;
};

// frmAbout1: the about box.
class FrmAbout : public Window {
 public:
  FrmAbout();
  Control& Title;
  Control& Version;
  Control& Description;
  Control& OKButton;
};

inline constexpr const char* kAppTitle = "Vexo DDE Client";
// "Vexo DDE Client V.4.3.2": the main window's caption outside single-pass mode.
std::string MainCaption();

}  // namespace vexo::core
