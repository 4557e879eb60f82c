/*
 * Builds the table of plain descriptions from which the settings and link endpoint windows are
 * made, and supplies the checks that run before some of their buttons take effect. Small helpers
 * make rows, one function per window gathers them into groups and columns, and the finished list
 * is built once and then only read. The guards stored in the table are plain function pointers;
 * when one runs, it looks its own window up in that list again and compares the live texts of the
 * engine's controls with the rows' number rules. An empty answer means no objection to a check,
 * but nothing to do to a confirmation.
 */
#include "ui/settings_layout.h"

#include <algorithm>

#include "station/station.h"

namespace vexo::ui {

namespace {

using K = FieldKind;
using N = NumberRule::Kind;

// Label texts are Latin-1, as every text of the windows ("\xb0" is the degree sign).

// What the number fields accept.
constexpr NumberRule kNotNegative{.kind = N::Decimal, .min = 0};
constexpr NumberRule kMilliseconds{.kind = N::Integer, .min = 0, .max = 65535};
// The one rule here whose range goes below zero: an offset may be subtracted as well as added.
constexpr NumberRule kOffset{.kind = N::Decimal, .min = -360, .max = 360};
constexpr NumberRule kMegahertz{.kind = N::Decimal, .optional = true, .min = 0};  // blank: none
constexpr NumberRule kKilohertz{.kind = N::Decimal, .optional = true, .min = 0};
// Shared by RadioVolume and AutoSelAccPortValue, so a change here moves the limit of both.
constexpr NumberRule kByte{.kind = N::Integer, .min = 0, .max = 255};

// Takes the row by value and returns the altered copy, so it can wrap field() or captioned() in
// place. The unit is shown beside the field and never becomes part of the text being checked.
FieldRow checked(FieldRow row, NumberRule rule, const char* unit = nullptr) {
  row.number = rule;
  row.unit = unit;
  return row;
}
// Written as one Latin-1 byte because the views decode these texts with QLatin1String; the sign
// typed in a UTF-8 source would be two bytes and show as two characters. A hex escape also
// swallows any hex digits after it, so a letter from a to f must not follow directly in the same
// literal.
constexpr const char* kDegrees = "\xb0";

// Every guarded "Save" checks the number fields of its own window first.
template <const char* kName>
std::string checkWindow(station::Station& s) {
  // The lookup waits until the guard runs. Doing it while the table is being built would re-enter
  // the initialization of the static list in SettingsLayouts().
  const SettingsLayout* layout = FindSettingsLayout(kName);
  return layout ? CheckNumberFields(*layout, s) : std::string();
}
// Named arrays, because a string literal cannot be a template argument. Each text must equal the
// `window` of its layout: with a mismatch the lookup finds nothing, checkWindow returns "", and
// Save goes through unchecked.
constexpr char kLink[] = "frmDdelink", kSats[] = "frmSats", kRotor[] = "frmRotor",
               kAutoSel[] = "frmAutoSel";

// A field with the model's own label control.
FieldRow field(const char* control, K kind, const char* label, int widthChars = 0) {
  // Where a row has both a label control and a fixed text, the control wins, in the view as well
  // as in the fault messages.
  return FieldRow{
      .control = control, .kind = kind, .labelControl = label, .widthChars = widthChars};
}
// A field whose label the model does not carry.
FieldRow captioned(const char* control, K kind, const char* text, int widthChars = 0) {
  // The text may end in a colon for the screen; plainLabel takes it off again for the messages.
  return FieldRow{.control = control, .kind = kind, .labelText = text, .widthChars = widthChars};
}
// A check box or button that carries its own caption, on a row of its own.
FieldRow alone(const char* control, K kind) {
  // With no label at all, the form lets the widget span both of its columns. A number rule on such
  // a row would give a fault message that names no field.
  return FieldRow{.control = control, .kind = kind};
}

// The Decimal field of this window reaches beyond it: CheckNumberFields reads the separator from
// here whichever window it is checking.
SettingsLayout linkWindow() {
  // The width of 3 only gives the box some room; the length limit is what holds the operator to
  // one character.
  FieldRow decimal = field("Decimal", K::Text, "LabelDecimal", 3);
  decimal.maxLength = 1;  // a one-character field: the separator
  // The lambdas for `select` need their written return type. Without it they would return the
  // window by value and no longer convert to the function pointer the field holds.
  return SettingsLayout{
      .window = "frmDdelink",
      .select = [](station::Station& s) -> core::Window& { return s.frmDdelink; },
      .columns =
          {{FieldGroup{
                .rows = {field("DDEFormat", K::List, "LabelDDEFormat"),
                         field("SourceApplication", K::Text, "LabelSourceApplication"),
                         field("Topic", K::Text, "LabelTopic"), field("Item", K::Text, "LabelItem"),
                         checked(field("Interval", K::Text, "LabelInterval", 6), kNotNegative),
                         decimal, alone("CheckLog", K::Check)}},
            FieldGroup{
                .frameTitle = "Hamlib NET",
                .frameToolTip = "Where Gpredict and other Hamlib NET clients reach the "
                                "station while the format is \"Hamlib NET\".",
                .rows = {field("HamlibAddress", K::Text, "LabelHamlibAddress", 12),
                         field("HamlibRigPort", K::Text, "LabelHamlibRigPort", 6),
                         captioned("HamlibRigState", K::Box, "Rig port state:"),
                         field("HamlibRotPort", K::Text, "LabelHamlibRotPort", 6),
                         captioned("HamlibRotState", K::Box, "Rotator port state:"),
                         field("HamlibUplinkRigPort", K::Text, "LabelHamlibUplinkRigPort", 6),
                         captioned("HamlibUplinkRigState", K::Box, "Uplink rig port state:"),
                         field("HamlibAllow", K::Text, "LabelHamlibAllow", 12)}}}},
      .buttons = {"Command3", "Command1", "Command2"},
      .closeButton = "Command2",
      .guards = {{"Command1", ButtonGuard::Kind::Check, checkWindow<kLink>}},
      .saveButton = "Command1",
  };
}

// The tracking switches use field() although they are check boxes, because their captions are
// label controls of their own. Both frequencies may be left blank.
SettingsLayout satelliteWindow() {
  return SettingsLayout{
      .window = "frmSats",
      .select = [](station::Station& s) -> core::Window& { return s.frmSats; },
      .columns = {{FieldGroup{
          .rows = {field("SatIndex", K::List, "LabelSatIndex", 6), alone("SatSatEnabled", K::Check),
                   field("SatName", K::Text, "LabelSatName"),
                   checked(field("SatUplinkFreq", K::Text, "LabelSatUplinkFreq"), kMegahertz,
                           "MHz"),
                   checked(field("SatDownlinkFreq", K::Text, "LabelSatDownlinkFreq"), kMegahertz,
                           "MHz"),
                   field("SatUplinkMode", K::Text, "LabelSatUplinkMode", 8),
                   field("SatDownlinkMode", K::Text, "LabelSatDownlinkMode", 8),
                   field("SatRevTrack", K::Check, "LabelSatRevTrack"),
                   field("SatDirTrack", K::Check, "LabelSatDirTrack")}}}},
      .buttons = {"SatSave", "SatDeleteLast", "SatClose"},
      .closeButton = "SatClose",
      .guards = {{"SatSave", ButtonGuard::Kind::Check, checkWindow<kSats>}},
      .saveButton = "SatSave",
  };
}

// Ranges used by a single field are written in its row; only those shared by several rows have a
// name above.
SettingsLayout rotorWindow() {
  FieldGroup general{.rows = {captioned("RotorType", K::List, "Interface Type:"),
                              field("RotorHamlibModel", K::List, "LabelRotorHamlibModel"),
                              captioned("RotorPort", K::List, "Port:"),
                              captioned("RotorBaud", K::List, "Baud Rate:"),
                              checked(captioned("RotorStep", K::Text, "Step (\xb0):", 6),
                                      {.kind = N::Decimal, .min = 0, .max = 90}),
                              alone("RotorAutoFlip", K::Check), alone("RotorBidir", K::Check),
                              alone("RotorSouth", K::Check), alone("Rotor450Deg", K::Check)}};
  // Offset and Park both have rows called "Azimuth:" and "Elevation:". The frame title put before
  // the label tells them apart in a message: "Offset, Azimuth" against "Park, Azimuth".
  FieldGroup offset{
      .frameTitle = "Offset",
      .frameToolTip = "Offset angles to add or subtract.",
      .rows = {checked(captioned("RotorAzOffset", K::Text, "Azimuth:", 8), kOffset, kDegrees),
               checked(captioned("RotorElOffset", K::Text, "Elevation:", 8), kOffset, kDegrees)}};
  FieldGroup park{
      .frameTitle = "Park",
      .frameToolTip = "Parking position, will be effective when no satellite is tracked.",
      .rows = {checked(captioned("RotorAzPark", K::Text, "Azimuth:", 8),
                       {.kind = N::Decimal, .min = 0, .max = 450}, kDegrees),
               checked(captioned("RotorElPark", K::Text, "Elevation:", 8),
                       {.kind = N::Decimal, .min = 0, .max = 180}, kDegrees)}};
  // Without a frame, a fault here is reported under the label alone, such as "Time-out (s)".
  FieldGroup delays{
      .rows = {checked(field("RotorPaceDelay", K::Text, "RotorPaceDelayLabel", 6), kNotNegative),
               checked(captioned("RotorTimeOutDelay", K::Text, "Time-out (s):", 6), kNotNegative),
               alone("CheckLog", K::Check)}};
  // The outer braces list columns, the inner ones the groups from top to bottom: general stands on
  // the left, the other three are stacked on the right.
  return SettingsLayout{
      .window = "frmRotor",
      .select = [](station::Station& s) -> core::Window& { return s.frmRotor; },
      .columns = {{general}, {offset, park, delays}},
      .buttons = {"Save", "Finish"},
      .closeButton = "Finish",
      .guards = {{"Save", ButtonGuard::Kind::Check, checkWindow<kRotor>}},
      .saveButton = "Save",
  };
}

// Save has a guard of its own here instead of checkWindow, since the radio number must be valid
// before the fields are worth checking.
SettingsLayout radioWindow() {
  // The model has no label for the radio number; the auto-selection window calls it so.
  FieldRow radioNumber = captioned("RadioIndex", K::List, "Radio number:", 6);
  radioNumber.digitsOnly = true;  // the number names the section: "Rig" + the text
  FieldGroup profile{
      .rows = {radioNumber, alone("RadioEnable", K::Check),
               field("RadioModel", K::List, "LabelModel"),
               field("RadioHamlibModel", K::List, "LabelHamlibModel"),
               checked(field("RadioAddress", K::Text, "LabelAddress", 6),
                       {.kind = N::Hex, .min = 0, .max = 255}),
               field("RadioPort", K::List, "LabelPort"), field("RadioBaud", K::List, "LabelBaud"),
               checked(field("RadioVolume", K::Text, "LabelVolume", 6), kByte),
               checked(field("RadioControlDelay", K::Text, "LabelControlDelay", 6), kMilliseconds),
               checked(field("RadioReplyTime", K::Text, "LabelReplyTime", 6), kMilliseconds),
               checked(field("RadioDelay", K::Text, "LabelDelay", 6), kMilliseconds),
               alone("RadioBidir", K::Check), alone("RadioSplit", K::Check),
               alone("RadioSatON", K::Check), alone("RadioTNCUD", K::Check),
               alone("RadioAntenna", K::Check)}};
  // The frame is a control of the model, so its title on screen and in fault messages is that
  // control's current text, not a text kept here.
  FieldGroup converters{
      .frameControl = "FrameConverters",
      .rows = {
          checked(field("RadioDownlinkLOFreq", K::Text, "LabelDownlinkLO", 10), kMegahertz, "MHz"),
          checked(field("RadioUplinkLOFreq", K::Text, "LabelUplinkLO", 10), kMegahertz, "MHz")}};
  // The colon ending these label names belongs to the control's name and is passed to the lookup
  // as written; it is not the punctuation that plainLabel strips from a text.
  FieldGroup filters{
      .frameControl = "RadioFilters",
      .rows = {
          checked(field("RadioSSBFilter", K::Text, "LabelFilterSSB:", 6), kKilohertz, "kHz"),
          checked(field("RadioCWFilter", K::Text, "LabelFilterCW:", 6), kKilohertz, "kHz"),
          checked(field("RadioCWNFilter", K::Text, "LabelFilterCW-N:", 6), kKilohertz, "kHz"),
          checked(field("RadioFMFilter", K::Text, "LabelFilterFM:", 6), kKilohertz, "kHz"),
          checked(field("RadioFMNFilter", K::Text, "LabelFilterFM-N:", 6), kKilohertz, "kHz"),
          checked(field("RadioFMWFilter", K::Text, "LabelFilterFM-W:", 6), kKilohertz, "kHz")}};
  FieldGroup logs{.rows = {alone("CheckLog", K::Check), alone("CheckLogCom", K::Check)}};
  // RadioDelete is the one Confirm guard in the table: its function returns a question, and the
  // click waits for the operator's yes.
  return SettingsLayout{
      .window = "frmRadio",
      .select = [](station::Station& s) -> core::Window& { return s.frmRadio; },
      .columns = {{profile}, {converters, filters, logs}},
      .buttons = {"RadioSave", "RadioDelete", "RadioAutoSelConfig", "RadioFinish"},
      .closeButton = "RadioFinish",
      .guards = {{"RadioSave", ButtonGuard::Kind::Check, CheckRadioSave},
                 {"RadioDelete", ButtonGuard::Kind::Confirm, AskRadioDelete}},
      .saveButton = "RadioSave",
  };
}

SettingsLayout autoSelectionWindow() {
  FieldGroup conditions{
      .frameControl = "Frame1",
      .rows = {alone("AutoSelUplink", K::Check), alone("AutoSelDownlink", K::Check),
               field("AutoSelSatellites", K::Text, "LabelSatellites", 24),
               field("AutoSelModes", K::Text, "LabelModes", 24),
               field("AutoSelFreqs", K::Text, "LabelFreqs", 24)}};
  // The enabling box stays outside the frame it enables: inside, it would be disabled with it.
  FieldGroup enable{.rows = {alone("AutoSelAccPortEnable", K::Check)}};
  // The test button is a row of the group, so it sits with the fields it goes with and not in the
  // bottom row.
  FieldGroup port{
      .frameControl = "AutoSelAccPort",
      .rows = {field("AutoSelAccPortPort", K::List, "LabelAccPortPort", 10),
               checked(field("AutoSelAccPortValue", K::Text, "LabelAccPortValue", 6), kByte),
               alone("AutoSelAccPortTest", K::Button)}};
  return SettingsLayout{
      .window = "frmAutoSel",
      .select = [](station::Station& s) -> core::Window& { return s.frmAutoSel; },
      .columns = {{conditions, enable, port}},
      .buttons = {"AutoSelReset", "AutoSelSave", "AutoSelFinish"},
      .closeButton = "AutoSelFinish",
      .guards = {{"AutoSelSave", ButtonGuard::Kind::Check, checkWindow<kAutoSel>}},
      .saveButton = "AutoSelSave",
  };
}

SettingsLayout portsWindow() {
  // The map is one line per COM number given a device: a box of fixed height keeps the
  // buttons where they are however many there are.
  FieldRow map = captioned("PortsMap", K::Box, "Port map:");
  // A value above 0 makes the view put the box in a scroll area of that many lines. With 0 the
  // label would grow with its text, and the window with it, as the window is always sized to its
  // content.
  map.lines = 8;
  return SettingsLayout{
      .window = "frmPorts",
      .select = [](station::Station& s) -> core::Window& { return s.frmPorts; },
      .columns = {{FieldGroup{.rows = {field("PortsCom", K::List, "LabelPortsCom", 40),
                                       field("PortsDevice", K::List, "LabelPortsDevice", 40),
                                       map}}}},
      .buttons = {"PortsRefresh", "PortsSave", "PortsClose"},
      .closeButton = "PortsClose",
      // Nothing to check: the guard only lets the view see the Save go through.
      .guards = {{"PortsSave", ButtonGuard::Kind::Check,
                  [](station::Station&) { return std::string(); }}},
      .saveButton = "PortsSave",
  };
}

// `name` is kept as a pointer, so it must outlive the table; the callers pass literals. With no
// buttons the view builds no bottom row, and with no close button Escape and the close box hide
// the window directly.
SettingsLayout endpointWindow(const char* name, core::Window& (*select)(station::Station&)) {
  return SettingsLayout{
      .window = name,
      .select = select,
      .columns = {{FieldGroup{.rows = {alone("Label1", K::Box)}}}},
      .buttons = {},
      .closeButton = nullptr,
  };
}

// The order here is the order in which CreateSettingsViews makes the views.
std::vector<SettingsLayout> allLayouts() {
  std::vector<SettingsLayout> all{linkWindow(),  satelliteWindow(),     rotorWindow(),
                                  radioWindow(), autoSelectionWindow(), portsWindow()};
  // The endpoint windows belong to the station's `servers`, so their selectors go one step deeper
  // than the others.
  all.push_back(endpointWindow(
      "frmRotddesvr", [](station::Station& s) -> core::Window& { return s.servers.frmRotddesvr; }));
  all.push_back(endpointWindow(
      "frmCatddesvr", [](station::Station& s) -> core::Window& { return s.servers.frmCatddesvr; }));
  return all;
}

}  // namespace

// Built on the first call; C++ makes that initialization safe between threads, which matters
// because the views use the list on the GUI thread and the guards on the engine thread. The list
// must stay unchanged afterwards: views hold references to its guards, and FindSettingsLayout
// hands out pointers into it.
const std::vector<SettingsLayout>& SettingsLayouts() {
  static const std::vector<SettingsLayout> layouts = allLayouts();
  return layouts;
}

// Compares the characters, not the pointers, and the match is exact, including case. The result
// stays valid for as long as the static list does.
const SettingsLayout* FindSettingsLayout(std::string_view name) {
  for (const SettingsLayout& l : SettingsLayouts())
    if (name == l.window) return &l;
  return nullptr;
}

}  // namespace vexo::ui

namespace vexo::ui {

namespace {

// A label as the operator reads it: no accelerator mark, no colon at the end.
std::string plainLabel(std::string text) {
  // "&Volume: " becomes "Volume". Every '&' goes, wherever it stands, while colons and spaces go
  // only from the end.
  text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
  while (!text.empty() && (text.back() == ':' || text.back() == ' ')) text.pop_back();
  return text;
}

// Refuses an empty text, signs and spaces, so whatever passes can be given to std::stoi without an
// invalid-argument exception. The plain comparison also copes with bytes above 127, which may be
// negative as char.
bool allDigits(const std::string& t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Goes through the rows in layout order and gathers all faults, so the operator sees them
// together. An empty azimuth under Park, for instance, gives the line "Park, Azimuth is empty."
std::string CheckNumberFields(const SettingsLayout& layout, station::Station& s) {
  core::Window& w = layout.select(s);
  const std::string& sep = s.frmDdelink.Decimal.text();
  // An empty Decimal field falls back to the point, which also keeps sep[0] from being read out of
  // an empty text.
  const char decimal = sep.empty() ? '.' : sep[0];
  std::string faults;
  for (const auto& column : layout.columns) {
    for (const FieldGroup& group : column) {
      std::string frame = group.frameTitle ? group.frameTitle : "";
      if (group.frameControl)
        if (const core::Control* f = w.find(group.frameControl)) frame = f->text();
      // Cleaned before use, so a frame whose title is only punctuation counts as having none and
      // adds no stray comma.
      frame = plainLabel(frame);
      for (const FieldRow& row : group.rows) {
        if (row.number.kind == NumberRule::Kind::None) continue;
        const core::Control* c = w.find(row.control);
        if (!c || !c->enabled()) continue;  // a field that does not apply is not checked
        // The fault comes back as the end of a sentence; the label is put before it and the full
        // stop after it below.
        std::string fault = CheckNumber(row.number, c->text(), decimal);
        if (fault.empty()) continue;
        std::string label = row.labelText ? row.labelText : "";
        if (row.labelControl)
          if (const core::Control* l = w.find(row.labelControl)) label = l->text();
        label = plainLabel(label);
        if (!frame.empty()) label = frame + ", " + label;
        // The line break goes before each fault but the first, so the message never ends in an
        // empty line.
        faults += (faults.empty() ? "" : "\n") + label + " " + fault + ".";
      }
    }
  }
  return faults;
}

// Settles the radio number first and returns at its first fault; the number fields are checked
// only once the number is good.
std::string CheckRadioSave(station::Station& s) {
  const std::string& number = s.frmRadio.RadioIndex.text();
  if (number.empty()) return "";  // only the two log switches are saved
  // One more than the stored radios, so that a new one can be added: with 3 stored, 1 to 4 are
  // accepted and 4 creates a radio.
  const int next = s.store.radioCount() + 1;
  if (!allDigits(number))
    return "Radio number \"" + number + "\" is not a number: pick one from the list.";
  // The length test must come first: it stops std::stoi from seeing a long digit string, which
  // would throw out of range. Four digits give at most 9999. "0" passes the length test and is
  // refused as less than 1.
  if (number.size() > 4 || std::stoi(number) < 1 || std::stoi(number) > next)
    return "Radio number " + number + " is not in the list: the radios are numbered 1 to " +
           std::to_string(next) + " (the last one is a new radio).";
  const SettingsLayout* layout = FindSettingsLayout("frmRadio");
  return layout ? CheckNumberFields(*layout, s) : std::string();
}

// Runs twice for one deletion: to get the question, and again after the operator's yes, when the
// click goes ahead only if both texts are equal. The text must therefore depend on the station's
// state alone; a clock time in it, say, would make the comparison fail.
std::string AskRadioDelete(station::Station& s) {
  const std::string& selected = s.frmRadio.RadioIndex.text();
  const int last = s.store.radioCount();
  if (selected.empty() || last == 0) return "";  // nothing selected, or nothing to delete
  const std::string section = core::SettingsStore::rig(last);
  // Model and port are read from the store, not from the window's fields, so edits not yet saved
  // do not show. Naming them also means that a change to either while the question is open cancels
  // the click.
  std::string question = "Delete radio " + std::to_string(last) + " (" +
                         s.store.read(section, "Radio_model", "") + " on " +
                         s.store.read(section, "Radio_port", "None") + ") and all its settings?";
  // With 3 radios stored and "2" selected, the question is about radio 3 and this warning is
  // added. It also appears when the number for a new radio, 4, is selected.
  if (selected != std::to_string(last))
    question +=
        "\n\nThis button always deletes the highest-numbered radio, not the selected radio " +
        selected + ".";
  return question;
}

}  // namespace vexo::ui
