/*
 * Moves one radio's auto-selection settings between its "Rig<n>" section of the store and the
 * window's controls, and drives the accessory port test. The handlers keep no state of their own:
 * the radio number is read from frmRadio at each call, and a running test is known only by the
 * caption of its button. Loading fills the controls and then sets which can be edited; edits reach
 * the store only through the save handler. The new-radio helpers at the end are shared with the
 * radio settings window, which calls them around its own save. The buttons do nothing until
 * WireFrmAutoSel has run.
 */
#include "radio/frm_autosel.h"

#include <cctype>

#include "core/settings_store.h"
#include "core/text_helpers.h"
#include "radio/accessory_port.h"
#include "radio/radio_context.h"

namespace vexo::radio {

using K = core::ControlKind;

namespace {

// Text for which CheckBoxValue gives no value leaves the box in the state it had, which may be
// that of the radio shown before.
void loadCheck(core::Control& c, const std::string& text) {
  if (auto v = core::CheckBoxValue(text)) c.setValue(*v);
}

// The name follows the index text at the moment of the call: "3" gives "Rig3". Load and save
// therefore meet in the same section only while frmRadio keeps the same number.
std::string section(RadioContext& st) {
  return "Rig" + st.frmRadio.RadioIndex.text();
}

}  // namespace

// The members are references to the controls added here, so each is bound once and stays bound for
// the life of the window. The Window base is built first, which is what lets the initializers call
// add.
FrmAutoSel::FrmAutoSel()
    : Window("frmAutoSel"),
      Frame1(add("Frame1", K::Frame)),
      AutoSelUplink(core::Tip(add("AutoSelUplink", K::CheckBox, "Uplink"),
                              "Check to enable this radio as uplink channel.")),
      AutoSelDownlink(core::Tip(add("AutoSelDownlink", K::CheckBox, "Downlink"),
                                "Check to enable this radio as downlink channel.")),
      AutoSelSatellites(
          core::Tip(add("AutoSelSatellites", K::TextBox),
                    "Type those satellites you want to receive with this radio or 'ALL'.")),
      AutoSelModes(core::Tip(add("AutoSelModes", K::TextBox),
                             "Type those modes you want to receive with this radio or 'ALL'.")),
      AutoSelFreqs(core::Tip(add("AutoSelFreqs", K::TextBox),
                             "Type the frequency range(s) this radio is capable of tuning, "
                             "'144-148 420-450' for example.")),
      AutoSelAccPort(core::Tip(add("AutoSelAccPort", K::Frame, "Accessory port config:"),
                               "Use an accesory port to control relays and such.")),
      AutoSelAccPortEnable(core::Tip(add("AutoSelAccPortEnable", K::CheckBox, "Enable Acc. port"),
                                     "Check to enable sending data to accesory ports.")),
      AutoSelAccPortPort(core::Tip(add("AutoSelAccPortPort", K::ComboBox),
                                   "Accessory port address selection, can use predetermined values "
                                   "or also type-in non-standard ports.")),
      AutoSelAccPortValue(core::Tip(add("AutoSelAccPortValue", K::TextBox),
                                    "Data to send to accesory port when this radio gets selected, "
                                    "if same acc.port is used for up&downlink both values will be "
                                    "ORed.")),
      AutoSelAccPortTest(core::Tip(add("AutoSelAccPortTest", K::Button, "Test"),
                                   "Toggle acc.port data between entered value and 0 (resting "
                                   "value).")),
      AutoSelSave(
          core::Tip(add("AutoSelSave", K::Button, "Save"), "Save settings to Windows Registry.")),
      AutoSelFinish(core::Tip(add("AutoSelFinish", K::Button, "Close"), "Close this window.")),
      AutoSelReset(core::Tip(add("AutoSelReset", K::Button, "Reset to Defaults"),
                             "WARNING!, resets all fields to sample values.")) {
  // These captions have no member because no handler changes or disables them.
  add("LabelSatellites", K::Label, "Satellites (or 'ALL'):");
  add("LabelModes", K::Label, "Modes (or 'ALL'):");
  add("LabelFreqs", K::Label, "Freq. ranges in MHz (or 'ALL'):");
  add("LabelAccPortPort", K::Label, "Port address(hex):");
  add("LabelAccPortValue", K::Label, "Port value (dec):");
}

// Builds the number digit by digit in base 16: "3BC" goes 3, then 3 x 16 + 11 = 59, then 59 x 16 +
// 12 = 956.
int AccessoryAddress(const std::string& text) {
  long value = 0;
  for (char ch : core::FirstWord(text)) {
    // The casts to unsigned char are needed because the cctype functions are undefined for
    // negative char values, which typed text can contain.
    if (!std::isxdigit(static_cast<unsigned char>(ch))) break;
    int digit = std::isdigit(static_cast<unsigned char>(ch))
                    ? ch - '0'
                    : std::toupper(static_cast<unsigned char>(ch)) - 'A' + 10;
    value = value * 16 + digit;
    // Checked after each digit, so a long run of digits cannot overflow value: it is at most 65535
    // before a step and 1048575 after it. "FFFF" still passes, "10000" gives -1.
    if (value > 0xFFFF) return -1;  // no I/O address: callers refuse it
  }
  return static_cast<int>(value);
}

// Also called by frmRadio when another radio is picked, so it must set every field anew and not
// count on an empty window.
void FrmAutoSel_Load(RadioContext& st) {
  FrmAutoSel& w = st.frmAutoSel;
  const std::string n = st.frmRadio.RadioIndex.text();
  w.setCaption("Radio number " + n + " Auto-Selection Configuration");
  w.Frame1.setText("Conditions to select Radio number " + n);
  // Emptied first because each load adds the three entries again.
  w.AutoSelAccPortPort.clearItems();
  for (const char* a : {"378 (LPT1)", "278", "3BC"}) w.AutoSelAccPortPort.addItem(a);

  const std::string s = section(st);
  // A radio not saved yet starts chosen for both directions and every satellite, mode and
  // frequency, so a new radio is used until the operator narrows it down.
  const bool fresh = IsNewRadio(st.store, s);
  // The defaults apply key by key: a value already stored wins even for a new radio, and a saved
  // radio that lacks a key gets an unticked box or an empty field, not "ALL".
  loadCheck(w.AutoSelUplink, st.store.read(s, "Radio_AutoSelUplink", fresh ? "1" : "0"));
  loadCheck(w.AutoSelDownlink, st.store.read(s, "Radio_AutoSelDownlink", fresh ? "1" : "0"));
  w.AutoSelSatellites.setText(st.store.read(s, "Radio_AutoSelSats", fresh ? "ALL" : ""));
  w.AutoSelModes.setText(st.store.read(s, "Radio_AutoSelModes", fresh ? "ALL" : ""));
  w.AutoSelFreqs.setText(st.store.read(s, "Radio_AutoSelFreqs", fresh ? "ALL" : ""));
  // The accessory port starts off and blank for new and saved radios alike, so it has to be set up
  // on purpose.
  loadCheck(w.AutoSelAccPortEnable, st.store.read(s, "Radio_AutoSelAccPortEnable", "0"));
  w.AutoSelAccPortPort.setText(st.store.read(s, "Radio_AutoSelAccPortPort", ""));
  w.AutoSelAccPortValue.setText(st.store.read(s, "Radio_AutoSelAccPortValue", ""));
  // Brings the address and value fields in line with the box just loaded, whatever the previous
  // radio left.
  AutoSelAccPortEnable_Click(st);
}

// The radio must already be chosen in frmRadio, since the load takes its number from there.
void ShowFrmAutoSel(RadioContext& st) {
  st.frmAutoSel.show();
  FrmAutoSel_Load(st);
}

// Changes only what can be edited: the entered texts stay and nothing is sent to the port.
void AutoSelAccPortEnable_Click(RadioContext& st) {
  FrmAutoSel& w = st.frmAutoSel;
  bool on = w.AutoSelAccPortEnable.checked();
  w.AutoSelAccPort.setEnabled(on);
  w.AutoSelAccPortPort.setEnabled(on);
  w.AutoSelAccPortValue.setEnabled(on);
}

// Fills the window only; the store keeps its values until Save. The two direction boxes are left
// as they are, and the sample texts are narrower than the "ALL" a new radio starts with.
void AutoSelReset_Click(RadioContext& st) {
  FrmAutoSel& w = st.frmAutoSel;
  w.AutoSelSatellites.setText("UO-22 KO-23 KO-25 AO-16 UO-36");
  w.AutoSelModes.setText("USB LSB CW CW-N FM FM-N FM-W");
  w.AutoSelFreqs.setText("28-30 144-148 420-450");
  w.AutoSelAccPortEnable.setValue(0);
  // Filled in although the port was just switched off, so that ticking the box shows a complete
  // example; "278" is read as hexadecimal, 632.
  w.AutoSelAccPortPort.setText("278");
  w.AutoSelAccPortValue.setText("16");
}

// Stores the texts as typed, with no check of ranges, names or address here. Radio_model is not
// among the keys, so a radio saved only from this window still counts as new.
void AutoSelSave_Click(RadioContext& st) {
  FrmAutoSel& w = st.frmAutoSel;
  const std::string s = section(st);
  // The batch stays open until the handler returns, so it spans the profileSaved call as well.
  core::SettingsStore::Batch oneWrite(st.store);
  st.store.write(s, "Radio_AutoSelUplink", std::to_string(w.AutoSelUplink.value()));
  st.store.write(s, "Radio_AutoSelDownlink", std::to_string(w.AutoSelDownlink.value()));
  st.store.write(s, "Radio_AutoSelSats", w.AutoSelSatellites.text());
  st.store.write(s, "Radio_AutoSelModes", w.AutoSelModes.text());
  st.store.write(s, "Radio_AutoSelFreqs", w.AutoSelFreqs.text());
  st.store.write(s, "Radio_AutoSelAccPortEnable", std::to_string(w.AutoSelAccPortEnable.value()));
  st.store.write(s, "Radio_AutoSelAccPortPort", w.AutoSelAccPortPort.text());
  st.store.write(s, "Radio_AutoSelAccPortValue", w.AutoSelAccPortValue.text());
  // The callback is optional, and without an index there is no radio number to hand it.
  if (st.profileSaved && !st.frmRadio.RadioIndex.text().empty())
    st.profileSaved(static_cast<int>(st.ParseNumber(st.frmRadio.RadioIndex.text())));
}

// "-" serves as the mark of a missing key. A radio saved with the model "None" has the key and is
// therefore not new.
bool IsNewRadio(const core::SettingsStore& store, const std::string& section) {
  return store.read(section, "Radio_model", "-") == "-";
}

// The accessory port keys are left out because the load gives them the same defaults for new and
// saved radios.
void WriteNewRadioAutoSelection(core::SettingsStore& store, const std::string& section) {
  const std::pair<const char*, const char*> defaults[] = {{"Radio_AutoSelUplink", "1"},
                                                          {"Radio_AutoSelDownlink", "1"},
                                                          {"Radio_AutoSelSats", "ALL"},
                                                          {"Radio_AutoSelModes", "ALL"},
                                                          {"Radio_AutoSelFreqs", "ALL"}};
  // Asks the backend whether the key exists instead of comparing values, so an uplink box the
  // operator saved as "0" is kept and not turned back to "1".
  for (const auto& [key, value] : defaults)
    if (!store.backend().read(core::kAppName, section, key)) store.write(section, key, value);
}

// One button does both halves of the test: its caption says whether the next click sends the value
// or returns the port to 0.
void AutoSelAccPortTest_Click(RadioContext& st) {
  FrmAutoSel& w = st.frmAutoSel;
  // With either field blank the click is ignored, without an event line.
  if (w.AutoSelAccPortPort.text().empty() || w.AutoSelAccPortValue.text().empty()) return;
  int address = AccessoryAddress(w.AutoSelAccPortPort.text());
  // Second click: the fields were locked by the first, so the 0 goes to the same address that got
  // the value.
  if (w.AutoSelAccPortTest.text() == "TESTING") {
    WriteAccessoryByte(st, address, 0);
    w.AutoSelAccPortTest.setText("Test");
    w.AutoSelAccPortPort.setEnabled(true);
    w.AutoSelAccPortValue.setEnabled(true);
    return;
  }
  // Halves round to the even neighbour before the range check: 254.5 becomes 254 and is sent,
  // 255.5 becomes 256 and is refused.
  long long value = core::RoundHalfEven(st.ParseNumber(w.AutoSelAccPortValue.text()));
  // A negative address is the result for text above FFFF. The refusal comes before any change to
  // the button or fields, so the next click starts a test again.
  if (value < 0 || value > 255 || address < 0) {
    st.log.event("Accessory port test refused: value " + w.AutoSelAccPortValue.text() +
                 " at address " + w.AutoSelAccPortPort.text() + " is not a byte on a port, ");
    return;
  }
  WriteAccessoryByte(st, address, static_cast<int>(value));
  w.AutoSelAccPortTest.setText("TESTING");
  // Locked while the value is on the port; an edit now would make the closing 0 go to another
  // address.
  w.AutoSelAccPortPort.setEnabled(false);
  w.AutoSelAccPortValue.setEnabled(false);
}

// The handlers hold st by reference, so it must outlive the window's use. Close only hides the
// window, without saving.
void WireFrmAutoSel(RadioContext& st) {
  FrmAutoSel& w = st.frmAutoSel;
  w.AutoSelAccPortEnable.onClick = [&st] { AutoSelAccPortEnable_Click(st); };
  w.AutoSelReset.onClick = [&st] { AutoSelReset_Click(st); };
  w.AutoSelSave.onClick = [&st] { AutoSelSave_Click(st); };
  w.AutoSelAccPortTest.onClick = [&st] { AutoSelAccPortTest_Click(st); };
  w.AutoSelFinish.onClick = [&w] { w.hide(); };
}

}  // namespace vexo::radio
