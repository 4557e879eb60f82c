/*
 * Builds the controls of the link settings window and moves their values between the fields, the
 * table of tracking formats and the settings store. A chosen format puts its defaults into the
 * fields. Save writes the fields to the store, announces the change through a hook and then
 * starts, stops or leaves the link according to the format. Close goes the other way and fills the
 * fields from the store again, so the store decides between what was typed and what was saved. The
 * handlers keep no state of their own and reach everything through the TrackingContext.
 */
#include "tracking/frm_ddelink.h"

#include "tracking/tracking_context.h"
#include "tracking/tracking_formats.h"
#include "tracking/tracking_link.h"

namespace vexo::tracking {

using K = core::ControlKind;

// The base Window is built first, so add can be called in the list. Controls are added in the
// order the class declares its members, whatever the order here. The starting texts of the Hamlib
// fields and of Decimal repeat the fallbacks of ShowStoredLink and ShowStoredDecimalSeparator, so
// change both together.
FrmDdelink::FrmDdelink()
    : Window("frmDdelink", "DDE Settings"),
      DDEFormat(core::Tip(add("DDEFormat", K::ComboBox),
                          "Select the tracking program to provide frequency calculations.")),
      SourceApplication(core::Tip(add("SourceApplication", K::TextBox),
                                  "DDE name of satellite tracking application.")),
      Topic(core::Tip(add("Topic", K::TextBox),
                      "DDE link topic for frequency and mode info of satellite tracking "
                      "application.")),
      Item(core::Tip(
          add("Item", K::TextBox),
          "DDE link item for frequency and mode info of satellite tracking application.")),
      Interval(
          core::Tip(add("Interval", K::TextBox),
                    "Time elapse between successive requests for new DDE info from tracking "
                    "application. If left to zero updates are paced by tracking application.")),
      Decimal(add("Decimal", K::TextBox, ".")),
      CheckLog(add("CheckLog", K::CheckBox, "Log Events")),
      Command3(core::Tip(add("Command3", K::Button, "Satellite Data"),
                         "When using Nova, a satellites frequencies database is kept.")),
      Command1(core::Tip(add("Command1", K::Button, "Save"), "Save settings to Windows Registry.")),
      Command2(core::Tip(add("Command2", K::Button, "Close"), "Close this window.")),
      HamlibAddress(core::Tip(add("HamlibAddress", K::TextBox, "127.0.0.1"),
                              "Address the Hamlib NET ports listen on. 127.0.0.1 keeps them to "
                              "this computer.")),
      HamlibRigPort(core::Tip(add("HamlibRigPort", K::TextBox, "4532"),
                              "TCP port of the radio, as for rigctld (Gpredict: radio port).")),
      HamlibRotPort(core::Tip(add("HamlibRotPort", K::TextBox, "4533"),
                              "TCP port of the rotator, as for rotctld (Gpredict: rotator port).")),
      HamlibRigState(add("HamlibRigState", K::Label, "off")),
      HamlibRotState(add("HamlibRotState", K::Label, "off")),
      HamlibUplinkRigPort(core::Tip(
          add("HamlibUplinkRigPort", K::TextBox, "4534"),
          "TCP port of a separate transmit radio: its frequency (F) is the uplink (Gpredict: "
          "the port of the \"2. Device\", transmit only). Empty: no such port.")),
      HamlibUplinkRigState(add("HamlibUplinkRigState", K::Label, "off")),
      HamlibAllow(core::Tip(add("HamlibAllow", K::TextBox, "own"),
                            "Users of this computer whose programs may connect: own (only the "
                            "user running the station), all, or user names besides it, "
                            "separated by commas.")) {
  // Captions get no member; code that needs one has to look it up by its name.
  add("LabelDDEFormat", K::Label, "Receive DDE from:");
  add("LabelSourceApplication", K::Label, "Source Application:");
  add("LabelTopic", K::Label, "Link Topic:");
  add("LabelItem", K::Label, "Link Item:");
  add("LabelInterval", K::Label, "Query Interval (s):");
  add("LabelDecimal", K::Label, "Decimal separator:");
  add("LabelHamlibAddress", K::Label, "Hamlib NET address:");
  add("LabelHamlibRigPort", K::Label, "Rig port:");
  add("LabelHamlibRotPort", K::Label, "Rotator port:");
  add("LabelHamlibUplinkRigPort", K::Label, "Uplink rig port:");
  add("LabelHamlibAllow", K::Label, "Allowed users:");
  CheckLog.setEnabled(false);
  // Only hides the window; putting the stored values back is the part of Command2_Click.
  Command2.onClick = [this] { hide(); };
}

}  // namespace vexo::tracking

// Handlers, wired by tracking::Wire.

namespace vexo::tracking {

void FrmDdelink_Load(TrackingContext& st) {
  FrmDdelink& d = st.frmDdelink;
  // Emptied first, so loading again does not list each format twice.
  d.DDEFormat.clearItems();
  for (std::string_view name : ListedFormats()) d.DDEFormat.addItem(std::string(name));
  d.CheckLog.setValue(0);
  d.CheckLog.setEnabled(false);
}

// The hook comes before the early return, so a format without defaults is announced too. It is
// tested first because a context may leave it unset.
void DDEFormat_Change(TrackingContext& st) {
  FrmDdelink& d = st.frmDdelink;
  if (st.linkSettingsChanged) st.linkSettingsChanged();
  const TrackingFormatInfo* f = FindTrackingFormat(d.DDEFormat.text());
  // A half-typed text finds no format and leaves the fields and the "Satellite Data" button as
  // they were.
  if (!f || !f->listed || !f->hasDefaults) return;
  // Replaces whatever the four fields held, so a topic of one's own has to be typed after the
  // format is chosen.
  d.SourceApplication.setText(std::string(f->service));
  d.Topic.setText(std::string(f->topic));
  d.Item.setText(std::string(f->item));
  d.Interval.setText(std::string(f->interval));
  d.Command3.setEnabled(f->name == "Nova");
}

void Command1_Click(TrackingContext& st) {
  FrmDdelink& d = st.frmDdelink;
  const char* config = "Config";
  {
    // The inner braces end the batch before the hook and the link set-up run.
    core::SettingsStore::Batch oneWrite(st.store);
    st.store.write(config, "Dde_source", d.SourceApplication.text());
    st.store.write(config, "Dde_topic", d.Topic.text());
    st.store.write(config, "Dde_item", d.Item.text());
    st.store.write(config, "Dde_period", d.Interval.text());
    st.store.write(config, "Dde_format", d.DDEFormat.text());
    // Any other text, such as ";", becomes "." in the field before it is stored, so window and
    // store agree.
    if (d.Decimal.text() != "," && d.Decimal.text() != ".") d.Decimal.setText(".");
    st.store.write(config, "Decimal_Separator", d.Decimal.text());
    st.store.write(config, "Hamlib_address", d.HamlibAddress.text());
    st.store.write(config, "Hamlib_rig_port", d.HamlibRigPort.text());
    st.store.write(config, "Hamlib_rot_port", d.HamlibRotPort.text());
    st.store.write(config, "Hamlib_uplink_rig_port", d.HamlibUplinkRigPort.text());
    st.store.write(config, "Hamlib_allow", d.HamlibAllow.text());
  }
  if (st.linkSettingsChanged) st.linkSettingsChanged();
  // Tested only after the store and the hook, so this format is saved and announced like the
  // others and just the link is left alone.
  if (d.DDEFormat.text() == "SatPC32") return;
  if (d.DDEFormat.text() == "Hamlib NET") {
    StopLink(st);  // the client pushes; nothing is polled
    return;
  }
  SetUpLink(st);
}

void Command2_Click(TrackingContext& st) {
  FrmDdelink& d = st.frmDdelink;
  d.hide();
  // Edits not saved go with the window: it shows the stored link again, which is the one in
  // use (the link is set up from the window only by Save).
  ShowStoredLink(st);
  // ShowStoredLink leaves the separator out, so closing needs this second call.
  ShowStoredDecimalSeparator(st);
}

void ShowStoredDecimalSeparator(TrackingContext& st) {
  st.frmDdelink.Decimal.setText(st.store.read("Config", "Decimal_Separator", "."));
}

void ShowStoredLink(TrackingContext& st) {
  FrmDdelink& d = st.frmDdelink;
  const char* config = "Config";
  // The second text of each read is the fallback for a setting not stored yet.
  d.HamlibAddress.setText(st.store.read(config, "Hamlib_address", "127.0.0.1"));
  d.HamlibRigPort.setText(st.store.read(config, "Hamlib_rig_port", "4532"));
  d.HamlibRotPort.setText(st.store.read(config, "Hamlib_rot_port", "4533"));
  d.HamlibUplinkRigPort.setText(st.store.read(config, "Hamlib_uplink_rig_port", "4534"));
  d.HamlibAllow.setText(st.store.read(config, "Hamlib_allow", "own"));
  // Must come before the four reads below. If the stored topic is "A" and the format's default is
  // "B", this line puts "B" in the field and the later read puts "A" back; in the other order the
  // default would stand.
  d.DDEFormat.setText(st.store.read(config, "Dde_format", ""));
  d.SourceApplication.setText(st.store.read(config, "Dde_source", "GSC"));
  d.Topic.setText(st.store.read(config, "Dde_topic", "Tracking"));
  d.Item.setText(st.store.read(config, "Dde_item", "Tracking"));
  d.Interval.setText(st.store.read(config, "Dde_period", "3"));
  // Set here as well because DDEFormat_Change returns before its own enabling line for a format
  // without defaults, which would leave the button in its former state.
  d.Command3.setEnabled(d.DDEFormat.text() == "Nova");
}

}  // namespace vexo::tracking
