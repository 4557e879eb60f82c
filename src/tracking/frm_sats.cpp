/*
 * Keeps the window's fields and the stored satellite sections in step, and copies a satellite's
 * stored values into the live state when the tracked satellite changes. The text of SatIndex is
 * the key to all of it: changing it loads a section into the fields, Save writes the fields back
 * to that section, and an empty text means no entry. LookUpSatellite works through the same
 * selection, so it needs the handlers of WireSats in place and the window loaded. One rule,
 * SatSatEnabled_Click, decides which controls can be edited and runs after every load.
 */
#include "tracking/frm_sats.h"

#include <algorithm>
#include <cctype>

#include "core/settings_store.h"
#include "core/text_helpers.h"
#include "tracking/tracking_context.h"

namespace vexo::tracking {

using K = core::ControlKind;

namespace {

// Labels enabled together with the fields.
constexpr const char* kLabels[] = {
    "LabelSatIndex",      "LabelSatName",         "LabelSatUplinkFreq", "LabelSatDownlinkFreq",
    "LabelSatUplinkMode", "LabelSatDownlinkMode", "LabelSatRevTrack",   "LabelSatDirTrack"};

// Removes blanks only, not tabs; a text of nothing but blanks becomes empty.
std::string trimLeft(const std::string& s) {
  std::size_t i = s.find_first_not_of(' ');
  return i == std::string::npos ? std::string() : s.substr(i);
}

// Makes " ao-7" and "AO-7" equal. Trailing blanks are kept and count as a difference.
std::string comparable(const std::string& name) {
  std::string s = trimLeft(name);
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// With 3 satellites the list is 1 to 4, the 4 being the place for a new one; with none it is just
// 1.
void fillIndexList(TrackingContext& st) {
  core::Control& list = st.frmSats.SatIndex;
  int n = st.store.satelliteCount();
  list.clearItems();
  for (int i = 1; i <= n + 1; ++i) list.addItem(std::to_string(i));
}

// A missing or unreadable value clears the box, and any number other than 0 sets it to 1.
void setBox(core::Control& box, const std::string& stored) {
  box.setValue(core::CheckBoxValue(stored).value_or(0) != 0 ? 1 : 0);
}

// The entry number a Save may write: 1..N+1, digits only.
int saveableIndex(TrackingContext& st, const std::string& text) {
  // The limit of six digits keeps std::stoi from overflowing, and the digit test keeps it from
  // throwing on other text.
  if (text.empty() || text.size() > 6 ||
      !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
    return 0;
  int n = std::stoi(text);
  // With 3 satellites "4" gives 4, while "0" and "5" give 0, which tells SatSave_Click to save
  // nothing.
  return n >= 1 && n <= st.store.satelliteCount() + 1 ? n : 0;
}

}  // namespace

FrmSats::FrmSats()
    : Window("frmSats", "Satellite Data ( for NFW)"),
      SatIndex(core::Tip(add("SatIndex", K::ComboBox),
                         "Index number of the satelite to edit, or pick the last number to add a "
                         "new satellite.")),
      SatName(core::Tip(add("SatName", K::TextBox), "Satellite name as in Nova's database.")),
      SatUplinkFreq(
          core::Tip(add("SatUplinkFreq", K::TextBox), "Uplink frequency of the satellite.")),
      SatDownlinkFreq(
          core::Tip(add("SatDownlinkFreq", K::TextBox), "Downlink frequency of the satellite.")),
      SatUplinkMode(core::Tip(add("SatUplinkMode", K::TextBox), "TX uplink modulation mode.")),
      SatDownlinkMode(
          core::Tip(add("SatDownlinkMode", K::TextBox), "RX downlink modulation mode.")),
      SatSatEnabled(add("SatSatEnabled", K::CheckBox, "Enable this Satellite")),
      SatRevTrack(add("SatRevTrack", K::CheckBox)),
      SatDirTrack(add("SatDirTrack", K::CheckBox)),
      SatSave(core::Tip(add("SatSave", K::Button, "Save"), "Save settings to Windows registry.")),
      SatClose(core::Tip(add("SatClose", K::Button, "Close"), "Close this window.")),
      SatDeleteLast(core::Tip(add("SatDeleteLast", K::Button, "Delete least Satellite"),
                              "WARNING!. Deletes the highest index satellte.")) {
  // These names must match kLabels, because SatSatEnabled_Click finds the labels by name.
  add("LabelSatIndex", K::Label, "Satellite Index:");
  add("LabelSatName", K::Label, "Name:");
  add("LabelSatUplinkFreq", K::Label, "Uplink freq.:");
  add("LabelSatDownlinkFreq", K::Label, "Downlink freq.:");
  add("LabelSatUplinkMode", K::Label, "Uplink mode:");
  add("LabelSatDownlinkMode", K::Label, "Downlink mode:");
  add("LabelSatRevTrack", K::Label, "Reverse Track");
  add("LabelSatDirTrack", K::Label, "Direct Track");
}

void FrmSats_Load(TrackingContext& st) {
  FrmSats& w = st.frmSats;
  w.loaded = true;
  fillIndexList(st);
  w.SatIndex.setText("");
  for (core::Control* f :
       {&w.SatName, &w.SatUplinkFreq, &w.SatDownlinkFreq, &w.SatUplinkMode, &w.SatDownlinkMode})
    f->setText("");
  w.SatDirTrack.setValue(0);
  w.SatRevTrack.setValue(0);
  // The index is empty here, so the rule also clears the enabled box, which is not reset above.
  SatSatEnabled_Click(st);
}

// A second load would wipe the selection that a lookup or the user has made, so the flag lets it
// run once.
void EnsureSatsLoaded(TrackingContext& st) {
  if (!st.frmSats.loaded) FrmSats_Load(st);
}

void SatIndex_Change(TrackingContext& st) {
  FrmSats& w = st.frmSats;
  // An empty selection loads the defaults.
  std::string n = trimLeft(w.SatIndex.text());
  // Without the test for empty, no selection would read a section called just "Sat". A number with
  // nothing stored gives empty texts, so a new entry starts blank and with its enabled box clear.
  auto value = [&](const char* key) {
    return n.empty() ? std::string() : st.store.read("Sat" + n, key, "");
  };
  w.SatName.setText(value("SatName"));
  w.SatUplinkFreq.setText(value("SatUplinkFreq"));
  w.SatDownlinkFreq.setText(value("SatDownlinkFreq"));
  w.SatUplinkMode.setText(value("SatUplinkMode"));
  w.SatDownlinkMode.setText(value("SatDownlinkMode"));
  setBox(w.SatSatEnabled, value("SatSatEnabled"));
  // Each tracking box clears the other when it is set, so if both were stored as set, the reverse
  // box, set last, stands.
  setBox(w.SatDirTrack, value("SatDirTrack"));
  setBox(w.SatRevTrack, value("SatRevTrack"));
  // The rule also runs when the enabled box kept its state.
  SatSatEnabled_Click(st);
}

void SatSatEnabled_Click(TrackingContext& st) {
  FrmSats& w = st.frmSats;
  if (w.SatIndex.text().empty() && w.SatSatEnabled.checked()) {
    w.SatSatEnabled.setValue(0);  // runs this rule again
    return;
  }
  bool on = w.SatSatEnabled.checked();
  // The index and the buttons are left out on purpose: another entry can still be picked, and an
  // entry just switched off can still be saved.
  for (core::Control* c : {&w.SatName, &w.SatUplinkFreq, &w.SatDownlinkFreq, &w.SatUplinkMode,
                           &w.SatDownlinkMode, &w.SatRevTrack, &w.SatDirTrack})
    c->setEnabled(on);
  for (const char* label : kLabels) w.at(label).setEnabled(on);
}

void SatSave_Click(TrackingContext& st) {
  FrmSats& w = st.frmSats;
  int n = saveableIndex(st, w.SatIndex.text());
  if (n == 0) return;
  std::string section = core::SettingsStore::sat(n);
  auto box = [](const core::Control& c) { return std::string(c.checked() ? "1" : "0"); };
  // Lasts to the end of the function, so the list and the fields below are refreshed while the
  // batch is still open.
  core::SettingsStore::Batch oneWrite(st.store);
  st.store.write(section, "SatName", w.SatName.text());
  st.store.write(section, "SatUplinkFreq", w.SatUplinkFreq.text());
  st.store.write(section, "SatDownlinkFreq", w.SatDownlinkFreq.text());
  st.store.write(section, "SatUplinkMode", w.SatUplinkMode.text());
  st.store.write(section, "SatDownlinkMOde", w.SatDownlinkMode.text());
  st.store.write(section, "SatSatEnabled", box(w.SatSatEnabled));
  st.store.write(section, "SatDirTrack", box(w.SatDirTrack));
  st.store.write(section, "SatRevTrack", box(w.SatRevTrack));
  // Kept before the list is rebuilt, which is needed because the save may have added an entry, and
  // put back afterwards.
  std::string selected = w.SatIndex.text();
  fillIndexList(st);
  w.SatIndex.setText(selected);
  SatIndex_Change(st);
}

// Removes the highest entry, whichever one is selected, so the numbers from 1 up stay without a
// gap. Nothing is selected afterwards.
void SatDeleteLast_Click(TrackingContext& st) {
  FrmSats& w = st.frmSats;
  int n = st.store.satelliteCount();
  fillIndexList(st);
  if (n >= 1) st.store.deleteSection(core::SettingsStore::sat(n));
  fillIndexList(st);
  w.SatIndex.setText("");
  SatIndex_Change(st);
}

// The handlers hold references to the context and its window, so both must outlive any event.
void WireSats(TrackingContext& st) {
  FrmSats& w = st.frmSats;
  // Typing raises a change and picking from the list a click; both load the entry.
  w.SatIndex.onChange = [&st] { SatIndex_Change(st); };
  w.SatIndex.onClick = [&st] { SatIndex_Change(st); };
  w.SatSatEnabled.onClick = [&st] { SatSatEnabled_Click(st); };
  // Clearing the other box runs its handler, which finds it clear and stops, so the two do not
  // loop. Both may be clear, meaning no preference.
  w.SatDirTrack.onClick = [&w] {
    if (w.SatDirTrack.checked()) w.SatRevTrack.setValue(0);
  };
  w.SatRevTrack.onClick = [&w] {
    if (w.SatRevTrack.checked()) w.SatDirTrack.setValue(0);
  };
  w.SatSave.onClick = [&st] { SatSave_Click(st); };
  // Edits not saved go with the window: the selected satellite is loaded again.
  w.SatClose.onClick = [&st] {
    st.frmSats.hide();
    SatIndex_Change(st);
  };
  w.SatDeleteLast.onClick = [&st] { SatDeleteLast_Click(st); };
}

void LookUpSatellite(TrackingContext& st, const std::string& satellite) {
  EnsureSatsLoaded(st);
  FrmSats& sats = st.frmSats;
  std::string wanted = comparable(satellite);
  // At least Sat1 is looked at; when it is not stored, its enabled value reads as "0" and it is
  // skipped.
  int count = std::max(1, st.store.satelliteCount());
  bool matched = false;
  for (int n = 1; n <= count; ++n) {
    std::string section = core::SettingsStore::sat(n);
    if (st.ParseNumber(st.store.read(section, "SatSatEnabled", "0")) == 0) continue;
    if (comparable(st.store.read(section, "SatName", "")) != wanted) continue;
    matched = true;
    // Must come before the entry is read: the change handler fills the fields, and the typed entry
    // follows from them. If entries 2 and 5 both match, 5 is selected last and its values stand.
    sats.SatIndex.setText(std::to_string(n));
    // The entry's fields, as the settings took them from the window.
    const core::SatelliteTableEntry& entry = st.settings.satelliteEntry;
    st.state.setTracking(true, core::FrequencyFromMHz(entry.downlinkMHz));
    st.state.setTracking(false, core::FrequencyFromMHz(entry.uplinkMHz));
    st.state.setMode(true, entry.downlinkMode);
    st.state.setMode(false, entry.uplinkMode);
    // With neither box set, the sense stays as it was before.
    if (entry.directTracking) st.state.setSense(core::Sense::Direct);
    if (entry.reverseTracking) st.state.setSense(core::Sense::Reverse);
  }
  // Clears the selection but leaves the frequencies and modes in the state untouched.
  if (!matched) sats.SatIndex.setText("");
}

}  // namespace vexo::tracking
