/*
 * Shows one radio's stored settings for editing and writes them back to its "Rig<n>" section.
 * Picking a number loads that section; picking a model fills in its usual values; both then run
 * the model's rules, which decide what can be edited. FrmRadio_Load has to fill the lists before a
 * radio is loaded, since the library model is looked up in its list. Saving and deleting change
 * how many radios exist, so they rebuild the index list afterwards. The auto-selection window
 * follows the number chosen here and is reloaded with it.
 */
#include "radio/frm_radio.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "core/settings_store.h"
#include "radio/frm_autosel.h"
#include "radio/models/family.h"
#include "radio/radio_context.h"

namespace vexo::radio {

using K = core::ControlKind;

namespace {

// These are only the choices offered; the field is also set as text from the store and from the
// model tables.
constexpr std::array kBauds = {"1200", "2400", "4800", "9600", "19200", "38400", "57600"};

// Keep leaves both value and state as the previous model or the operator left them. The two
// forcing rules also set the value, which matters because a save stores these boxes even while
// they are disabled.
void apply(Rule r, core::Control& c) {
  switch (r) {
    case Rule::Keep:
      break;
    case Rule::Enable:
      c.setEnabled(true);
      break;
    case Rule::Disable:
      c.setEnabled(false);
      break;
    case Rule::CheckDisable:
      c.setValue(1);
      c.setEnabled(false);
      break;
    case Rule::UncheckDisable:
      c.setValue(0);
      c.setEnabled(false);
      break;
  }
}

// The frame and its six fields are handled as one group, so the model's rule and the switched-off
// radio reach the same controls.
std::array<core::Control*, 7> filterControls(FrmRadio& w) {
  return {&w.RadioFilters,  &w.RadioSSBFilter, &w.RadioCWFilter, &w.RadioCWNFilter,
          &w.RadioFMFilter, &w.RadioFMNFilter, &w.RadioFMWFilter};
}

// When the stored text gives no box value, the box keeps what it showed for the previous radio.
void loadCheck(core::Control& c, const std::string& text) {
  if (auto v = core::CheckBoxValue(text)) c.setValue(*v);
}

// The field's text for a stored number: the list entry of that number, or the number itself.
std::string libraryModelEntry(const core::Control& field, const std::string& number) {
  if (number.empty()) return "";
  // The space after the number keeps "12" from matching an entry that starts with "120". The list
  // must be filled already.
  for (const std::string& item : field.items())
    if (item.rfind(number + " ", 0) == 0) return item;
  // A number the list does not have is still shown, so that saving does not lose it.
  return number;
}

// Rebuilds the list from the store. Save and Delete work out the entry to choose and set it again
// after this.
void fillIndexList(RadioContext& st) {
  auto& idx = st.frmRadio.RadioIndex;
  int first = st.store.radioCount() + 1;  // the first free number is offered too
  std::vector<std::string> items;
  for (int n = 1; n <= first; ++n) items.push_back(std::to_string(n));
  // Position and number therefore differ from ten entries on: with ten radios the list runs "1",
  // "10", "11", "2", so position 1 holds radio 10.
  std::sort(items.begin(), items.end());  // the list is sorted as text: "10" before "2"
  idx.clearItems();
  for (auto& i : items) idx.addItem(i);
}

}  // namespace

// Binds each member to the control it adds. Labels that are members are the ones greyed together
// with their field by the enabling rules.
FrmRadio::FrmRadio()
    : Window("frmRadio", "Radio Settings"),
      RadioIndex(core::Tip(add("RadioIndex", K::ComboBox), "Picks one radio from the list.")),
      RadioEnable(core::Tip(add("RadioEnable", K::CheckBox, "Enable Radio"),
                            "Radio enabling, necessary to access every other field.")),
      RadioModel(core::Tip(add("RadioModel", K::ComboBox), "Radio model selection.")),
      LabelModel(add("LabelModel", K::Label, "Model:")),
      RadioAddress(core::Tip(add("RadioAddress", K::TextBox),
                             "For Icom rigs, the address the rig is configured to respond to.")),
      LabelAddress(add("LabelAddress", K::Label, "Address (hex):")),
      RadioPort(core::Tip(add("RadioPort", K::ComboBox), "Communications port selection.")),
      LabelPort(add("LabelPort", K::Label, "Port:")),
      RadioBaud(core::Tip(add("RadioBaud", K::ComboBox), "Baud rate selection.")),
      LabelBaud(add("LabelBaud", K::Label, "Baud Rate:")),
      RadioVolume(core::Tip(add("RadioVolume", K::TextBox), "Volume setting (for PCR-1000 only)")),
      LabelVolume(add("LabelVolume", K::Label, "Volume:")),
      RadioControlDelay(core::Tip(add("RadioControlDelay", K::TextBox),
                                  "Delay time after commands sent to radio (milliseconds).")),
      LabelControlDelay(add("LabelControlDelay", K::Label, "Command delay (ms)")),
      RadioReplyTime(core::Tip(add("RadioReplyTime", K::TextBox),
                               "Waiting period for reply from radio (milliseconds).")),
      LabelReplyTime(add("LabelReplyTime", K::Label, "Reply timeout (ms)")),
      RadioDelay(core::Tip(add("RadioDelay", K::TextBox),
                           "Interval between successive updates to the radio (milliseconds).")),
      LabelDelay(add("LabelDelay", K::Label, "Loop delay (ms)")),
      RadioBidir(core::Tip(add("RadioBidir", K::CheckBox, "Bidirectional Interface"),
                           "Uncheck if radio interface is only PC->Rig.")),
      RadioSplit(core::Tip(add("RadioSplit", K::CheckBox, "Split Mode"),
                           "For half-duplex rigs and same-band up/dnlinks. VFO-A is downlink, "
                           "VFO-B is uplink.")),
      RadioSatON(add("RadioSatON", K::CheckBox, "Sat ON for FT-847")),
      RadioTNCUD(core::Tip(add("RadioTNCUD", K::CheckBox, "TNC UP/DN SSB Dwnlink"),
                           "For PSK downlinks, check this if your TNC can control this Rigs "
                           "frequency with Up/Down keys.")),
      RadioAntenna(core::Tip(add("RadioAntenna", K::CheckBox, "Antenna Steerable"),
                             "Uncheck if this radio has an omnidirectional antenna attached.")),
      FrameConverters(add("FrameConverters", K::Frame, "Frequency Converters:")),
      RadioDownlinkLOFreq(
          core::Tip(add("RadioDownlinkLOFreq", K::TextBox),
                    "Sets the Receive Local Oscillator Frequency (leave blank if no "
                    "converter used)")),
      RadioUplinkLOFreq(core::Tip(add("RadioUplinkLOFreq", K::TextBox),
                                  "Sets the Transmit Local Oscillator Frequency (leave blank if no "
                                  "converter used)")),
      RadioFilters(core::Tip(add("RadioFilters", K::Frame, "Filter Assignments:"),
                             "Only for some receivers, you can customize each mode's filter "
                             "bandwidth.")),
      RadioSSBFilter(add("RadioSSBFilter", K::TextBox)),
      RadioCWFilter(add("RadioCWFilter", K::TextBox)),
      RadioCWNFilter(add("RadioCWNFilter", K::TextBox)),
      RadioFMFilter(add("RadioFMFilter", K::TextBox)),
      RadioFMNFilter(add("RadioFMNFilter", K::TextBox)),
      RadioFMWFilter(add("RadioFMWFilter", K::TextBox)),
      CheckLog(core::Tip(add("CheckLog", K::CheckBox, "Log Events"),
                         "Log Radio control events to a file named \"Radio_Log.txt\".")),
      CheckLogCom(core::Tip(add("CheckLogCom", K::CheckBox, "Log Commands"),
                            "Log Radio Commands to a file named \"Radio_Log.txt\".")),
      RadioSave(core::Tip(add("RadioSave", K::Button, "Save"), "Save this radio's settings.")),
      RadioFinish(core::Tip(add("RadioFinish", K::Button, "Close"), "Close this window.")),
      RadioDelete(core::Tip(add("RadioDelete", K::Button, "Delete last radio"),
                            "WARNING!, deletes the highest index radio.")),
      RadioAutoSelConfig(
          core::Tip(add("RadioAutoSelConfig", K::Button, "Auto-Selection Configuration..."),
                    "Shows the automatic selection parameters window.")),
      RadioHamlibModel(core::Tip(add("RadioHamlibModel", K::ComboBox),
                                 "Hamlib model number: type it, or pick the make and model.")),
      LabelHamlibModel(add("LabelHamlibModel", K::Label, "Hamlib model:")) {
  add("LabelDownlinkLO", K::Label, "Dnconv. LO:");
  add("LabelUplinkLO", K::Label, "Upconv. LO:");
  // The caption is part of the control's name, colon included: "LabelFilterCW-N:" for the narrow
  // CW filter.
  for (const char* l : {"SSB:", "CW:", "CW-N:", "FM:", "FM-N:", "FM-W:"})
    add(std::string("LabelFilter") + l, K::Label, l);
}

// Refills both direction lists of the main window. "None" comes first and the numbers follow in
// numeric order, so here, unlike in the index list, the position equals the radio number.
void FillRadioLists(RadioContext& st) {
  int count = std::max(1, st.store.radioCount());  // "1" is listed even with no radio
  for (core::Control* list : {&st.frmMain.UplinkIndex, &st.frmMain.DownlinkIndex}) {
    list->clearItems();
    list->addItem("None");
    for (int n = 1; n <= count; ++n) list->addItem(std::to_string(n));
  }
}

// Fills the lists and the two log boxes. The fields of a particular radio are loaded by
// RadioIndex_Change.
void FrmRadio_Load(RadioContext& st) {
  FrmRadio& w = st.frmRadio;
  fillIndexList(st);
  w.RadioPort.clearItems();
  w.RadioPort.addItem("None");
  for (int n = 1; n <= 20; ++n) w.RadioPort.addItem("COM" + std::to_string(n));
  // The first twenty ports are listed already, so only higher mapped ones are added: with 3 and 25
  // mapped, just COM25 joins the list.
  for (int n : ports::MappedComNumbers(st))
    if (n > 20) w.RadioPort.addItem("COM" + std::to_string(n));
  w.RadioModel.clearItems();
  for (const std::string& m : ModelList()) w.RadioModel.addItem(m);
  w.RadioHamlibModel.clearItems();
  for (const std::string& m : LibraryModelChoices()) w.RadioHamlibModel.addItem(m);
  w.RadioBaud.clearItems();
  for (const char* b : kBauds) w.RadioBaud.addItem(b);
  ApplyRadioEnablingRules(st);
  loadCheck(w.CheckLog, st.store.read("Config", "Radio_log", "0"));
  loadCheck(w.CheckLogCom, st.store.read("Config", "Radio_log_commands", "0"));
  // Has to follow the rules above, which may have enabled the box. It stays off until they run
  // again, for instance when a radio is picked; its stored value is shown all the same.
  w.CheckLogCom.setEnabled(false);
}

// Works in layers, and the order matters: the model's rules first, then the library model field,
// and the "Enable Radio" box last, so that a switched-off radio is greyed whatever its model
// allows.
void ApplyRadioEnablingRules(RadioContext& st) {
  FrmRadio& w = st.frmRadio;
  if (w.RadioIndex.text().empty()) {
    w.RadioEnable.setValue(0);  // runs this again through the box's click handler
  } else if (const WindowRules* r = WindowRulesFor(w.RadioModel.text())) {
    // Reached only with a radio number and a model the table knows; for another model text these
    // fields keep their state in this step.
    apply(r->address, w.RadioAddress);
    apply(r->address, w.LabelAddress);
    apply(r->bidir, w.RadioBidir);
    for (core::Control* c : filterControls(w)) apply(r->filters, *c);
    apply(r->volume, w.RadioVolume);
    apply(r->volume, w.LabelVolume);
    apply(r->split, w.RadioSplit);
    apply(r->logCom, w.CheckLogCom);
    // A null baud means the model is not tied to one rate, and the field keeps its text.
    if (r->baud) w.RadioBaud.setText(r->baud);
  }
  // Looked up again because the branch above may have been skipped for want of a radio number. A
  // model without rules counts as not using the library.
  const WindowRules* rules = WindowRulesFor(w.RadioModel.text());
  const bool library = rules && rules->libraryModel == Rule::Enable;
  w.RadioHamlibModel.setEnabled(w.RadioEnable.checked() && library);
  w.LabelHamlibModel.setEnabled(w.RadioEnable.checked() && library);

  // These fields depend on the box alone, so they are switched both ways here.
  bool on = w.RadioEnable.checked();
  for (core::Control* c :
       {&w.RadioModel, &w.LabelModel, &w.RadioPort, &w.LabelPort, &w.RadioBaud, &w.LabelBaud,
        &w.RadioTNCUD, &w.RadioAntenna, &w.RadioSatON, &w.RadioAutoSelConfig,
        &w.RadioDownlinkLOFreq, &w.RadioUplinkLOFreq, &w.RadioControlDelay, &w.LabelControlDelay,
        &w.RadioDelay, &w.LabelDelay})
    c->setEnabled(on);
  // These depend on the model too, so they are only ever switched off here. Enabling them for a
  // ticked box would undo what the model's rules have just disabled.
  if (!on) {
    for (core::Control* c : {&w.RadioAddress, &w.LabelAddress, &w.RadioBidir, &w.RadioVolume,
                             &w.LabelVolume, &w.RadioSplit})
      c->setEnabled(false);
    for (core::Control* c : filterControls(w)) c->setEnabled(false);
  }
}

// Runs on picking or typing a model, and also while a stored radio is loaded. Text that is not a
// listed model leaves address, baud and delays alone.
void RadioModel_Change(RadioContext& st) {
  FrmRadio& w = st.frmRadio;
  // The model's usual address, baud and delays, for the operator to keep or change. Loading a
  // stored radio sets its own values after this.
  if (const ListedModel* m = ListedModelFor(w.RadioModel.text())) {
    // A null address or baud means the model has no usual one, and the present text stays. The two
    // delays are replaced in every case.
    if (m->address) w.RadioAddress.setText(m->address);
    if (m->baud) w.RadioBaud.setText(m->baud);
    w.RadioControlDelay.setText(std::to_string(m->commandDelayMs));
    w.RadioReplyTime.setText(std::to_string(m->replyTimeoutMs));
  }
  // A model whose interface can answer starts bidirectional, so the station reads it back and
  // notices when it falls silent; the operator unticks it for a one-way cable.
  if (const WindowRules* r = WindowRulesFor(w.RadioModel.text()); r && r->bidir == Rule::Enable)
    w.RadioBidir.setValue(1);
  // Last, so that a baud the rules fix replaces the usual one set above, and a box the rules force
  // gets its forced value.
  ApplyRadioEnablingRules(st);
}

// Loads every field from the section of the chosen number. A number not saved yet has no keys and
// shows the defaults: switched off, model "None", 9600 baud, port "None".
void RadioIndex_Change(RadioContext& st) {
  FrmRadio& w = st.frmRadio;
  const std::string section = "Rig" + w.RadioIndex.text();
  auto rd = [&](const char* key, const char* def) { return st.store.read(section, key, def); };

  loadCheck(w.RadioEnable, rd("Radio_enable", "0"));
  // Must come before baud, delays, address and the bidirectional box: a change of model fills
  // those with its usual values, which the stored ones below then replace.
  w.RadioModel.setText(rd("Radio_model", "None"));
  // Uses the enable box and the model just loaded. Values a rule sets here, such as a fixed baud,
  // are replaced by the stored ones that follow.
  ApplyRadioEnablingRules(st);
  w.RadioBaud.setText(rd("Radio_baud", "9600"));
  w.RadioPort.setText(rd("Radio_port", "None"));
  loadCheck(w.RadioTNCUD, rd("Radio_tncupdn", "0"));
  loadCheck(w.RadioAntenna, rd("Radio_Antenna", "0"));
  loadCheck(w.RadioSatON, rd("Radio_SatON", "1"));
  w.RadioDelay.setText(rd("Radio_delay", "500"));
  w.RadioControlDelay.setText(rd("Radio_Control_delay", "200"));
  w.RadioReplyTime.setText(rd("Radio_Reply_Timeout", "1000"));
  // Blank means no converter, so a radio without the key gets an empty field and not a zero.
  w.RadioDownlinkLOFreq.setText(rd("Radio_DownlinkLO", ""));
  w.RadioUplinkLOFreq.setText(rd("Radio_UplinkLO", ""));
  loadCheck(w.RadioSplit, rd("Radio_Split", "0"));
  w.RadioAddress.setText(rd("Radio_address", ""));
  loadCheck(w.RadioBidir, rd("Radio_bidir", "0"));
  w.RadioSSBFilter.setText(rd("Radio_ssbfilter", ""));
  w.RadioCWFilter.setText(rd("Radio_cwfilter", ""));
  w.RadioCWNFilter.setText(rd("Radio_cwnfilter", ""));
  w.RadioFMFilter.setText(rd("Radio_fmfilter", ""));
  w.RadioFMNFilter.setText(rd("Radio_fmnfilter", ""));
  w.RadioFMWFilter.setText(rd("Radio_fmwfilter", ""));
  w.RadioVolume.setText(rd("Radio_Volume", ""));
  // The store holds the bare number; the field shows the whole list entry when there is one.
  w.RadioHamlibModel.setText(libraryModelEntry(w.RadioHamlibModel, rd("Radio_hamlib_model", "")));
  // Keeps the other window on the same radio. Its save takes the section from this index, so
  // without the reload it could write the previous radio's conditions into the new one's section.
  FrmAutoSel_Load(st);
}

// Writes the radio's section when a number is chosen, and the log settings in either case. The
// fields are stored as text without a range check.
void RadioSave_Click(RadioContext& st) {
  FrmRadio& w = st.frmRadio;
  // Declared first so that it covers all the writes below; it ends when the handler returns.
  core::SettingsStore::Batch oneWrite(st.store);
  // A model that works at one baud rate only is saved with it.
  if (const WindowRules* r = WindowRulesFor(w.RadioModel.text()); r && r->baud)
    w.RadioBaud.setText(r->baud);
  if (!w.RadioIndex.text().empty()) {
    const std::string section = "Rig" + w.RadioIndex.text();
    // Must be asked before the loop below, which writes Radio_model; after that no radio would
    // count as new and the auto-selection defaults would not be added.
    const bool fresh = IsNewRadio(st.store, section);
    auto state = [](const core::Control& c) { return std::to_string(c.value()); };
    const std::pair<const char*, std::string> keys[] = {
        {"Radio_enable", state(w.RadioEnable)},
        {"Radio_model", w.RadioModel.text()},
        {"Radio_port", w.RadioPort.text()},
        {"Radio_baud", w.RadioBaud.text()},
        {"Radio_tncupdn", state(w.RadioTNCUD)},
        {"Radio_Antenna", state(w.RadioAntenna)},
        {"Radio_SatON", state(w.RadioSatON)},
        {"Radio_address", w.RadioAddress.text()},
        {"Radio_bidir", state(w.RadioBidir)},
        {"Radio_ssbfilter", w.RadioSSBFilter.text()},
        {"Radio_cwfilter", w.RadioCWFilter.text()},
        {"Radio_cwnfilter", w.RadioCWNFilter.text()},
        {"Radio_fmfilter", w.RadioFMFilter.text()},
        {"Radio_fmnfilter", w.RadioFMNFilter.text()},
        {"Radio_fmwfilter", w.RadioFMWFilter.text()},
        {"Radio_delay", w.RadioDelay.text()},
        {"Radio_DownlinkLO", w.RadioDownlinkLOFreq.text()},
        {"Radio_UplinkLO", w.RadioUplinkLOFreq.text()},
        {"Radio_Split", state(w.RadioSplit)},
        {"Radio_Control_delay", w.RadioControlDelay.text()},
        {"Radio_Reply_Timeout", w.RadioReplyTime.text()},
    };
    for (const auto& [key, value] : keys) st.store.write(section, key, value);
    // Written only while the field is enabled, so a volume stored earlier survives a save under a
    // model without one.
    if (w.RadioVolume.enabled()) st.store.write(section, "Radio_Volume", w.RadioVolume.text());
    // Likewise kept for models that do not use the library. LibraryModelText makes the stored text
    // from the field's, which may be a whole list entry.
    if (w.RadioHamlibModel.enabled())
      st.store.write(section, "Radio_hamlib_model",
                     core::LibraryModelText(w.RadioHamlibModel.text()));
    if (fresh) WriteNewRadioAutoSelection(st.store, section);
    // After the section is written, so that the count includes a new radio: saving number 3 beside
    // two others gives the main window 1 to 3 and the index list 1 to 4.
    FillRadioLists(st);
    // A new radio frees the next number: the list offers it at once.
    const std::string number = w.RadioIndex.text();
    // The number was copied first because this empties the list it was chosen from.
    fillIndexList(st);
    const auto& items = w.RadioIndex.items();
    // Searched by text since the position does not follow from the number: with ten radios, "2" is
    // at position 3.
    const auto at = std::find(items.begin(), items.end(), number);
    if (at != items.end()) w.RadioIndex.setListIndex(static_cast<int>(at - items.begin()));
  }
  // Kept in "Config", not in the radio's section: the log settings are common to all radios.
  st.store.write("Config", "Radio_log", std::to_string(w.CheckLog.value()));
  st.store.write("Config", "Radio_log_commands", std::to_string(w.CheckLogCom.value()));
  // Called last, when the radio's values and the log settings have been written. Both the callback
  // and the number may be absent.
  if (st.profileSaved && !w.RadioIndex.text().empty())
    st.profileSaved(static_cast<int>(st.ParseNumber(w.RadioIndex.text())));
}

// Only the highest number can go, whichever radio is shown, so the remaining numbers stay without
// a gap.
void RadioDelete_Click(RadioContext& st) {
  FrmRadio& w = st.frmRadio;
  int n = st.store.radioCount() + 1;  // first number without a model
  // With three radios n is 4 and "Rig3" is deleted; with none n is 1 and nothing is.
  if (n > 1) st.store.deleteSection(core::SettingsStore::rig(n - 1));
  // Read before the refill, which empties the list; a negative position means no entry was chosen.
  int position = w.RadioIndex.listIndex();
  fillIndexList(st);
  // The list is one shorter after a deletion. With three radios it had four entries; if the last,
  // position 3, was chosen, the limit moves the choice to position 2.
  if (position >= 0) w.RadioIndex.setListIndex(std::min(position, w.RadioIndex.listCount() - 1));
}

void RadioFinish_Click(RadioContext& st) {
  FrmRadio& w = st.frmRadio;
  w.hide();
  // Edits not saved go with the window: the next opening shows what the station uses.
  if (!w.RadioIndex.text().empty()) RadioIndex_Change(st);
  // Reloaded even without a radio number, because RadioIndex_Change does not touch the log boxes.
  loadCheck(w.CheckLog, st.store.read("Config", "Radio_log", "0"));
  loadCheck(w.CheckLogCom, st.store.read("Config", "Radio_log_commands", "0"));
}

// The handlers keep a reference to st, which must outlive them.
void WireFrmRadio(RadioContext& st) {
  FrmRadio& w = st.frmRadio;
  // Change and click share one handler, since a number can be typed or picked. Loading only reads
  // the store, so running it for both events ends with the same fields.
  w.RadioIndex.onChange = [&st] { RadioIndex_Change(st); };
  w.RadioIndex.onClick = [&st] { RadioIndex_Change(st); };
  w.RadioModel.onChange = [&st] { RadioModel_Change(st); };
  w.RadioModel.onClick = [&st] { RadioModel_Change(st); };
  // ApplyRadioEnablingRules also relies on this handler: with no radio number it unticks the box
  // and is run again from here.
  w.RadioEnable.onClick = [&st] { ApplyRadioEnablingRules(st); };
  w.RadioSave.onClick = [&st] { RadioSave_Click(st); };
  w.RadioDelete.onClick = [&st] { RadioDelete_Click(st); };
  w.RadioFinish.onClick = [&st] { RadioFinish_Click(st); };
  w.RadioAutoSelConfig.onClick = [&st] { ShowFrmAutoSel(st); };
}

}  // namespace vexo::radio
