/*
 * Builds the main window and the about box as sets of named controls with their captions, tips,
 * ranges and groups. Each control is created by add() and kept as a reference member, so other
 * code reaches it by member, while the fixed labels are added in the constructor body and get no
 * member. Apart from the about box's OK button, no handler is set here: the main window's controls
 * get their contents and input handlers from MainWindowBinding, and its timers are created without
 * a tick action.
 */
#include "core/frm_main.h"

#ifndef VEXO_VERSION
#error "VEXO_VERSION must come from the build (the project version)"
#endif

namespace vexo::core {

// The extern declaration in the header gives this constant external linkage; a namespace-scope
// const without it would be private to this source file and other users would fail to link.
const char* const kVersion = VEXO_VERSION;

// Starts from a std::string because two C strings cannot be joined with +; each later + then
// appends to that string.
std::string MainCaption() {
  return std::string(kAppTitle) + " V." + kVersion;
}

using K = ControlKind;

namespace {
// Callers here drop the returned reference, so a label added this way is known by its name alone.
// Names tell apart labels whose captions are equal, such as the two "Mode:" ones.
Control& labelled(Window& w, const char* name, const char* caption) {
  return w.add(name, K::Label, caption);
}
}  // namespace

// Members are initialised in the order the header declares them, whatever the order of this list,
// and each add() runs at that moment. Moving a member in the header therefore moves its control in
// the window. The timers take their period in milliseconds (200 is five ticks a second) and start
// disabled, so none runs until other code enables it.
FrmMain::FrmMain(platform::EventLoop& loop, const platform::Clock& clock)
    : Window("frmMain", MainCaption()),
      Satellite(Tip(add("Satellite", K::TextBox), "Name of the satellite being tracked.")),
      Azimuth(add("Azimuth", K::TextBox)),
      Elevation(add("Elevation", K::TextBox)),
      UplinkDDEFreq(Tip(add("UplinkDDEFreq", K::TextBox),
                        "Uplink frequency received from DDE or manually set.")),
      DownlinkDDEFreq(Tip(add("DownlinkDDEFreq", K::TextBox),
                          "Downlink frequency received from DDE or manually set.")),
      UplinkMode(add("UplinkMode", K::TextBox)),
      DownlinkMode(add("DownlinkMode", K::TextBox)),
      UplinkFreq(Tip(add("UplinkFreq", K::TextBox), "Uplink Radio Frequency (MHz).")),
      DownlinkFreq(Tip(add("DownlinkFreq", K::TextBox), "Downlink Radio Frequency (MHz).")),
      UplinkIndex(add("UplinkIndex", K::ComboBox)),
      DownlinkIndex(add("DownlinkIndex", K::ComboBox)),
      RotorAuto(add("RotorAuto", K::CheckBox, "Auto update")),
      SliderUplink(add("SliderUplink", K::CheckBox, "Check1")),
      SliderDownlink(add("SliderDownlink", K::CheckBox, "Check2")),
      TrackRev(add("TrackRev", K::OptionButton, "&Rev.")),
      TrackDir(add("TrackDir", K::OptionButton, "&Dir.")),
      Slider(add("Slider", K::Slider)),
      Minus10KHzButton(add("Minus10KHzButton", K::Button, "<<")),
      Plus10KHzButton(add("Plus10KHzButton", K::Button, ">>")),
      DownlinkRSSI(Tip(add("DownlinkRSSI", K::ProgressBar), "Received Signal Strength Indicator")),
      UpdateRotorButton(add("UpdateRotorButton", K::Button, "Update rotor")),
      UpdateRadioButton(add("UpdateRadioButton", K::Button, "Update radio")),
      Frame1(add("Frame1", K::Frame, "Rotor")),
      Frame2(add("Frame2", K::Frame, "Radio(s)")),
      DDELabel(add("DDELabel", K::Label)),
      AzRaw(add("AzRaw", K::TextBox)),
      MenuClose(add("MenuClose", K::MenuItem, "Close")),
      MenuSettings(add("MenuSettings", K::MenuItem, "Settings")),
      MenuSettingsRotor(add("MenuSettingsRotor", K::MenuItem, "Rotor")),
      MenuSettingsRadio(add("MenuSettingsRadio", K::MenuItem, "Radio")),
      MenuSettingsDdeLink(add("MenuSettingsDdeLink", K::MenuItem, "DDE Link")),
      MenuSettingsPorts(add("MenuSettingsPorts", K::MenuItem, "Serial ports")),
      MenuHelp(add("MenuHelp", K::MenuItem, "Help")),
      MenuHelpFile(add("MenuHelpFile", K::MenuItem, "View Help File")),
      MenuHelpFileSpanish(add("MenuHelpFileSpanish", K::MenuItem, "Ver Archivo de Ayuda")),
      MenuHelpAbout(add("MenuHelpAbout", K::MenuItem, "About...")),
      DDEPollTimer("DDEPollTimer", loop, clock, 1000, false),
      RadioControlLoopTimer("RadioControlLoopTimer", loop, clock, 1000, false),
      RadioTimer("RadioTimer", loop, clock, 200, false),
      SliderTimer("SliderTimer", loop, clock, 2000, false) {
  // Both options carry the same group number because they are two answers to one question, the
  // tracking sense.
  TrackRev.group = kTrackingGroup;
  TrackDir.group = kTrackingGroup;
  UplinkIndex.listOnly = true;
  DownlinkIndex.listOnly = true;
  // Holds only until MainWindowBinding first shows the satellite, which sets the colour from the
  // station state.
  Satellite.setForeColour(kGrey);
  // The master-radio boxes are drawn without their captions (the view shows the box only).
  Tip(SliderUplink, "Uplink radio is the master of manual tuning.");
  Tip(SliderDownlink, "Downlink radio is the master of manual tuning.");
  // MainWindowBinding sets the same range again when it is built, so a new range has to be entered
  // in both places or the later call wins.
  DownlinkRSSI.setRange(0, 255);

  // Fixed labels. UplinkDDEFreq, DownlinkDDEFreq, AzRaw and their labels lie outside the
  // default area, DDELabel below the default height (see the view's layout).
  labelled(*this, "LabelSatellite", "Satellite:");
  labelled(*this, "LabelAzimuth", "Azimuth:");
  labelled(*this, "LabelElevation", "Elevation:");
  labelled(*this, "LabelUplink", "&Uplink:");
  // The & marks the access key. This label uses W because D already belongs to the "&Dir." option;
  // U and R are taken by "&Uplink:" and "&Rev.".
  labelled(*this, "LabelDownlink", "Do&wnlink:");
  labelled(*this, "LabelUplinkMode", "Mode:");
  labelled(*this, "LabelDownlinkMode", "Mode:");
  labelled(*this, "LabelUplinkIndex", "Selected Radio:");
  labelled(*this, "LabelDownlinkIndex", "Selected Radio:");
  labelled(*this, "LabelRSSI", "RSSI:");
  labelled(*this, "LabelAzRaw", "Raw Az:");
  labelled(*this, "LabelUplinkDDEFreq", "Uplink DDE Freq:");
  labelled(*this, "LabelDownlinkDDEFreq", "Dnlink DDE Freq:");
  labelled(*this, "LabelDDE", "Raw DDE String:");
}

// The title and version texts come from the same constants as the main window's caption, so the
// two windows cannot disagree about them.
FrmAbout::FrmAbout()
    : Window("frmAbout1", std::string("About ") + kAppTitle),
      Title(add("lblTitle", K::Label, kAppTitle)),
      Version(add("lblVersion", K::Label, std::string("Version ") + kVersion)),
      Description(add("lblDescription", K::Label,
                      "Vexo DDE Client enables more radios and rotor interfaces to be controlled "
                      "from Vexo, Station, WinOrbit, SatPC32 and more!")),
      OKButton(add("cmdOK", K::Button, "OK")) {
  // Hides the window and keeps the object, so the box can be shown again. The handler captures
  // this, so the object must stay at its address as long as the button can be clicked.
  OKButton.onClick = [this] { hide(); };
}

}  // namespace vexo::core
