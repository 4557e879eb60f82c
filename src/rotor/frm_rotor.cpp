/*
 * Builds the rotor settings window, moves its contents to and from section "Config" of the
 * settings store, and turns them into typed RotorSettings. FrmRotor_Load fills the controls; each
 * change of a text or value then reaches RotorSettingsBinding, which rebuilds the settings through
 * ReadRotorSettings. FrmRotor_Save copies the controls back to the store and does not touch the
 * typed settings. The interface type steers the rest: applyTypeRules enables, forces or clears
 * other controls by its text, and the loading flag keeps a load from being taken for an operator's
 * choice.
 */
#include "rotor/frm_rotor.h"

#include "core/settings_store.h"
#include "core/text_helpers.h"
#include "ports/serial_ports.h"
#include "rotor/rotor_context.h"
#include "rotor/rotor_library.h"
#include "rotor/rotor_positioning.h"
#include "rotor/trakbox.h"

namespace vexo::rotor {

using K = core::ControlKind;

// The members are references, so each must be bound here to the control that add returns. C++
// initialises them in the order of their declaration in the class, whatever the order of this
// list; keep the two alike when adding a control.
FrmRotor::FrmRotor()
    : Window("frmRotor", "Rotor Settings"),
      RotorType(core::Tip(add("RotorType", K::ComboBox), "Rotor interface type selection.")),
      RotorPort(core::Tip(add("RotorPort", K::ComboBox), "Rotor interface port selection.")),
      RotorBaud(core::Tip(add("RotorBaud", K::ComboBox),
                          "Baudrate selection, only for interfaces that use serial ports.")),
      RotorStep(core::Tip(add("RotorStep", K::TextBox),
                          "Internally round angles to nearest integer multiple of this value.")),
      RotorAutoFlip(core::Tip(add("RotorAutoFlip", K::CheckBox, "Auto flip detect"),
                              "Check if DDE Server is unable of flipping, uncheck for Vexo.")),
      RotorBidir(core::Tip(add("RotorBidir", K::CheckBox, "Bidirectional Interface"),
                           "Uncheck if interface is only PC->Control Box.")),
      RotorSouth(core::Tip(add("RotorSouth", K::CheckBox, "South stop"),
                           "Subtract 180\xb0 from azimuth angle, except for GS-232 interface.")),
      Rotor450Deg(core::Tip(add("Rotor450Deg", K::CheckBox, "Az. 450\xb0"),
                            "Check if interface is capable of driving 450\xb0 rotors")),
      RotorAzOffset(
          core::Tip(add("RotorAzOffset", K::TextBox), "Azimuth angle added to that shown.")),
      RotorElOffset(
          core::Tip(add("RotorElOffset", K::TextBox), "Elevation angle added to that shown.")),
      RotorAzPark(core::Tip(add("RotorAzPark", K::TextBox),
                            "Azimuth angle to set after satellite goes, may be left blank.")),
      RotorElPark(core::Tip(add("RotorElPark", K::TextBox),
                            "Elevation angle to set after satellite goes, may be left blank.")),
      RotorPaceDelay(core::Tip(add("RotorPaceDelay", K::TextBox),
                               "Character-rate pace down delay time in s for TrakBox.")),
      RotorPaceDelayLabel(add("RotorPaceDelayLabel", K::Label, "Pace delay (s):")),
      RotorTimeOutDelay(add("RotorTimeOutDelay", K::TextBox)),
      CheckLog(add("CheckLog", K::CheckBox, "Log Events")),
      Save(core::Tip(add("Save", K::Button, "Save"), "Save settings to registry.")),
      Finish(core::Tip(add("Finish", K::Button, "Close"), "Close this window.")),
      RotorHamlibModel(core::Tip(add("RotorHamlibModel", K::ComboBox),
                                 "Hamlib rotator model number: type it, or pick the make and "
                                 "model.")),
      LabelRotorHamlibModel(add("LabelRotorHamlibModel", K::Label, "Hamlib model:")) {
  CheckLog.setEnabled(false);
  Finish.onClick = [this] { hide(); };  // Wire adds the reload of the stored settings
  // Both events run the same rules, so a click on the type also puts the usual baud rate back over
  // one the operator entered.
  RotorType.onChange = [this] { applyTypeRules(); };
  RotorType.onClick = [this] { applyTypeRules(); };
}

namespace {

// The line speed each serial interface is set to out of the box (Hamlib 4.5's rotator
// capabilities agree: GS-232 up to 9600, EasyComm from 9600); parallel interfaces have none.
const char* usualBaud(const std::string& type) {
  for (const char* serial : {"GS-232", "CI-V", "TrakBox", "EASYCOMM-I"})
    if (type == serial) return "9600";
  // Null tells applyTypeRules to leave the baud box alone. This covers the Hamlib type too, whose
  // speed depends on the model.
  return nullptr;
}

}  // namespace

void FrmRotor::applyTypeRules() {
  const std::string& type = RotorType.text();
  // FrmRotor_Load sets the baud rate before the type. Without this guard, a stored 19200 for a
  // GS-232 would be replaced by 9600 as soon as the type was loaded.
  if (!loading)
    if (const char* baud = usualBaud(type)) RotorBaud.setText(baud);
  RotorHamlibModel.setEnabled(type == kLibraryRotorType);
  LabelRotorHamlibModel.setEnabled(type == kLibraryRotorType);
  // The forced values are set as well as locked, since disabling a box alone would keep whatever
  // the previous type had left in it. Types outside the three groups, such as "None", change none
  // of these controls.
  if (type == "TrakBox") {
    RotorBidir.setValue(1);
    RotorBidir.setEnabled(false);
    RotorAutoFlip.setValue(0);
    RotorAutoFlip.setEnabled(false);
    RotorPaceDelay.setEnabled(true);
    RotorPaceDelayLabel.setEnabled(true);
  } else if (type == "EASYCOMM-I") {
    RotorBidir.setEnabled(true);
    RotorAutoFlip.setEnabled(true);
    RotorPaceDelay.setEnabled(true);
    RotorPaceDelayLabel.setEnabled(true);
  } else if (type == "GS-232" || type == "FODTrack" || type == "IF-100" || type == "CI-V" ||
             type == kLibraryRotorType) {
    RotorBidir.setEnabled(true);
    RotorAutoFlip.setEnabled(true);
    // Clearing the text matters because ReadRotorSettings reads the box even while it is disabled;
    // a delay left from a TrakBox would otherwise stay in the settings.
    RotorPaceDelay.setText("");
    RotorPaceDelay.setEnabled(false);
    RotorPaceDelayLabel.setEnabled(false);
  }
}

namespace {

constexpr const char* kConfig = "Config";

void fill(core::Control& list, std::initializer_list<const char*> items) {
  list.clearItems();
  for (const char* item : items) list.addItem(item);
}

void loadText(RotorContext& station, core::Control& c, const char* key, const char* def = "") {
  c.setText(station.store.read(kConfig, key, def));
}

// Absent or unreadable keys leave the box unchecked.
void loadCheck(RotorContext& station, core::Control& c, const char* key) {
  // An absent key reads as "0" and is set like any other value, so a reload also clears a box that
  // was ticked but not saved.
  if (auto v = core::CheckBoxValue(station.store.read(kConfig, key, "0"))) c.setValue(*v);
}

}  // namespace

void FillRotorPortList(RotorContext& station) {
  core::Control& list = station.frmRotor.RotorPort;
  // Taken as a copy before the list is rebuilt, and put back at the end, so that refreshing the
  // ports does not lose the choice.
  const std::string chosen = list.text();
  fill(list, {"None", "COM1", "COM2", "COM3", "COM4"});
  // COM1 to COM4 are already in the list, so only higher numbers are added: a map with COM3 and
  // COM7 adds just COM7.
  for (int n : ports::MappedComNumbers(station))
    if (n > 4) list.addItem("COM" + std::to_string(n));
  for (const char* lpt : {"LPT1 (378)", "LPT2 (278)", "LPT3 (3BC)"}) list.addItem(lpt);
  // Labelling works on the entries present, so it has to follow the last addItem.
  ports::LabelPortList(station, list);
  list.setText(chosen);
}

void FrmRotor_Load(RotorContext& station) {
  FrmRotor& f = station.frmRotor;
  // Must be set before the type is loaded and stay set through applyTypeRules below; see the baud
  // rule there. It does not hold back the binding, which follows each control as it is loaded.
  f.loading = true;
  FillRotorPortList(station);
  fill(f.RotorType, {"None", "GS-232", "FODTrack", "CI-V", "IF-100", "TrakBox", "EASYCOMM-I"});
  f.RotorHamlibModel.clearItems();
  // The Hamlib type is offered only where the library can be used. The model list is emptied in
  // either case, so a second load does not double its entries.
  if (LibraryRotorAvailable()) {
    f.RotorType.addItem(kLibraryRotorType);
    for (const std::string& m : LibraryRotorModelChoices()) f.RotorHamlibModel.addItem(m);
  }
  fill(f.RotorBaud, {"1200", "2400", "4800", "9600", "19200", "38400", "57600"});
  // The check boxes come after the type, so they show what was stored even where the type
  // rules would force them; the forced values apply when the type is changed afterwards.
  loadText(station, f.RotorPort, "Rotor_com");
  loadText(station, f.RotorBaud, "Rotor_baud", "9600");
  loadText(station, f.RotorType, "Rotor_mode");
  f.applyTypeRules();  // also for a type that did not change (no type: no library model)
  loadText(station, f.RotorStep, "Rotor_step", "1");
  loadCheck(station, f.RotorAutoFlip, "Rotor_flip");
  loadCheck(station, f.RotorBidir, "Rotor_bidir");
  loadCheck(station, f.RotorSouth, "Rotor_stop");
  loadText(station, f.RotorAzOffset, "Rotor_AzOf", "0");
  loadText(station, f.RotorElOffset, "Rotor_ElOf", "0");
  loadText(station, f.RotorAzPark, "Rotor_AzPark", "0");
  loadText(station, f.RotorElPark, "Rotor_ElPark", "0");
  loadCheck(station, f.Rotor450Deg, "Rotor_450Deg");
  // A type whose rules clear the pace starts it clear.
  loadText(station, f.RotorPaceDelay, "Rotor_PaceDelay", f.RotorPaceDelay.enabled() ? "0" : "");
  loadText(station, f.RotorTimeOutDelay, "Rotor_TimeOutDelay", "1");
  const std::string number = station.store.read(kConfig, "Rotor_hamlib_model", "");
  // The bare number is shown first and stays if no entry of the list has it, so a stored model
  // survives a load without the library.
  f.RotorHamlibModel.setText(number);
  // Entries start with their number and a blank. Matching the blank as well keeps a stored "60"
  // from picking the entry of model 601. The rfind at position 0 is a "starts with" test.
  for (const std::string& item : f.RotorHamlibModel.items())
    if (!number.empty() && item.rfind(number + " ", 0) == 0) f.RotorHamlibModel.setText(item);
  f.CheckLog.setEnabled(false);
  f.loading = false;
}

void FrmRotor_Close(RotorContext& station) {
  station.frmRotor.hide();
  // The reload also takes back edits already in effect: the controls return to the stored values
  // and the binding carries them into RotorSettings.
  FrmRotor_Load(station);
}

void FrmRotor_Save(RotorContext& station) {
  FrmRotor& f = station.frmRotor;
  core::SettingsStore& s = station.store;
  // Named so that it lives until the function returns and spans every write below; an unnamed
  // temporary would end on this line.
  core::SettingsStore::Batch oneWrite(s);
  auto text = [&](const char* key, const core::Control& c) { s.write(kConfig, key, c.text()); };
  auto check = [&](const char* key, const core::Control& c) {
    s.write(kConfig, key, std::to_string(c.value()));
  };
  text("Rotor_mode", f.RotorType);
  text("Rotor_com", f.RotorPort);
  text("Rotor_baud", f.RotorBaud);
  text("Rotor_step", f.RotorStep);
  check("Rotor_flip", f.RotorAutoFlip);
  check("Rotor_stop", f.RotorSouth);
  check("Rotor_bidir", f.RotorBidir);
  text("Rotor_AzOf", f.RotorAzOffset);
  text("Rotor_ElOf", f.RotorElOffset);
  text("Rotor_AzPark", f.RotorAzPark);
  text("Rotor_ElPark", f.RotorElPark);
  check("Rotor_450Deg", f.Rotor450Deg);
  text("Rotor_PaceDelay", f.RotorPaceDelay);
  text("Rotor_TimeOutDelay", f.RotorTimeOutDelay);
  // Written only for the Hamlib type, so saving another type keeps the model number stored
  // earlier.
  if (f.RotorType.text() == kLibraryRotorType)  // its number: the entry's leading digits
    s.write(kConfig, "Rotor_hamlib_model", core::LibraryModelText(f.RotorHamlibModel.text()));
}

namespace {

// Names are compared exactly. An empty text (nothing chosen yet) stays distinct from "None", and
// an unknown one becomes Other. The same spellings appear in FrmRotor_Load's list, usualBaud and
// applyTypeRules; a type renamed in only one place would load but come out here as Other, or miss
// its rules.
RotorInterface interfaceNamed(const std::string& name) {
  static const std::pair<const char*, RotorInterface> kNames[] = {
      {"", RotorInterface::Unset},
      {"None", RotorInterface::None},
      {"GS-232", RotorInterface::Gs232},
      {"FODTrack", RotorInterface::FodTrack},
      {"CI-V", RotorInterface::CiV},
      {"IF-100", RotorInterface::If100},
      {"TrakBox", RotorInterface::TrakBox},
      {"EASYCOMM-I", RotorInterface::Easycomm1},
      {kLibraryRotorType, RotorInterface::Library}};
  for (const auto& [n, type] : kNames)
    if (name == n) return type;
  return RotorInterface::Other;
}

// The baud rate as the serial line takes it ("9600,N,8,1"); 0 where it would refuse the text.
long lineBaud(const std::string& text) {
  platform::SerialSettings line;
  // ParseLineSettings returns 0 when it accepts the text; only then is the parsed baud rate used.
  return ports::ParseLineSettings(text + ",N,8,1", line) == 0 ? line.baud : 0;
}

}  // namespace

RotorSettings ReadRotorSettings(const FrmRotor& f, std::string_view decimalSeparator) {
  auto number = [&](const core::Control& c) {
    return core::ParseNumber(c.text(), decimalSeparator);
  };
  // For the park angles a blank box is not zero: it gives no angle, so that axis has no park
  // position, while "0" gives 0 degrees.
  auto angle = [&](const core::Control& c) -> core::Angle {
    if (c.text().empty()) return std::nullopt;
    return core::Degrees{number(c)};
  };
  RotorSettings s;
  s.typeName = f.RotorType.text();
  s.type = interfaceNamed(s.typeName);
  s.port = f.RotorPort.text();
  s.baud = lineBaud(f.RotorBaud.text());
  s.hamlibModelEntry = f.RotorHamlibModel.text();
  // An entry without a readable model number becomes 0; the entry itself is kept beside it.
  s.hamlibModel = core::LibraryModelNumber(s.hamlibModelEntry).value_or(0);
  s.stepDegrees = number(f.RotorStep);
  s.autoFlip = f.RotorAutoFlip.checked();
  s.southStop = f.RotorSouth.checked();
  s.azimuth450 = f.Rotor450Deg.checked();
  s.azOffsetDegrees = number(f.RotorAzOffset);
  s.elOffsetDegrees = number(f.RotorElOffset);
  s.azPark = angle(f.RotorAzPark);
  s.elPark = angle(f.RotorElPark);
  // The texts are kept next to the angles because the numbers alone no longer show how the
  // operator wrote them.
  s.azParkWritten = f.RotorAzPark.text();
  s.elParkWritten = f.RotorElPark.text();
  s.paceDelaySeconds = number(f.RotorPaceDelay);
  s.timeOutSeconds = number(f.RotorTimeOutDelay);
  return s;
}

// Holds references to all three arguments, so they must outlive the binding. The subscriptions
// capture this object's address, which is why it cannot be copied.
RotorSettingsBinding::RotorSettingsBinding(FrmRotor& window, RotorSettings& settings,
                                           const core::Control& decimal)
    : window_(window), settings_(settings), decimal_(decimal) {
  windowToken_ = window_.subscribe([this](const core::Control* c, core::Prop p) {
    // A null control marks a change of the window itself, such as being shown or hidden. Changes
    // to a control's enabled state are passed over too, as they alter no setting.
    if (c && (p == core::Prop::Text || p == core::Prop::Value)) read();
  });
  // The subscription covers the whole window that holds the separator, so the callback picks out
  // that one control. A new separator can change how every number box reads, hence the full read.
  decimalToken_ = decimal_.window().subscribe([this](const core::Control* c, core::Prop p) {
    if (c == &decimal_ && p == core::Prop::Text) read();
  });
  // Fills the settings at once, so they are valid before the first change arrives.
  read();
}

RotorSettingsBinding::~RotorSettingsBinding() {
  // Both callbacks point at this object and must be gone before it is. The window of the decimal
  // control therefore has to exist still at this point.
  window_.unsubscribe(windowToken_);
  decimal_.window().unsubscribe(decimalToken_);
}

void RotorSettingsBinding::read() {
  // Replaces the whole structure, so a value written into the settings from elsewhere lasts only
  // until the next change in the window.
  settings_ = ReadRotorSettings(window_, decimal_.text());
}

void Wire(RotorContext& station) {
  // The handlers keep this pointer, so the context must live as long as the windows can call them.
  RotorContext* s = &station;
  station.frmRotor.Save.onClick = [s] { FrmRotor_Save(*s); };
  // This assignment replaces the handler set in the constructor, which only hid the window;
  // FrmRotor_Close does the hiding itself before it reloads.
  station.frmRotor.Finish.onClick = [s] { FrmRotor_Close(*s); };
  station.frmMain.UpdateRotorButton.onClick = [s] { SendShownAnglesToRotor(*s); };
  // An operator error held the rotor: release it once the message window is closed.
  station.frmMessage.subscribe([s](const core::Control* control, core::Prop p) {
    // Acts only when the message window itself has just been hidden. That is any closing of it,
    // whichever message it showed.
    if (control || p != core::Prop::Visible || s->frmMessage.visible()) return;
    ReleaseOperatorError(*s);
  });
}

}  // namespace vexo::rotor
