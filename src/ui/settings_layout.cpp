#include "ui/settings_layout.h"

#include "station/station.h"

namespace vexo::ui {

namespace {

using K = FieldKind;

// A field with the model's own label control.
FieldRow field(const char* control, K kind, const char* label, int widthChars = 0) {
  return FieldRow{
      .control = control, .kind = kind, .labelControl = label, .widthChars = widthChars};
}
// A field whose label the model does not carry.
FieldRow captioned(const char* control, K kind, const char* text, int widthChars = 0) {
  return FieldRow{.control = control, .kind = kind, .labelText = text, .widthChars = widthChars};
}
// A check box or button that carries its own caption, on a row of its own.
FieldRow alone(const char* control, K kind) {
  return FieldRow{.control = control, .kind = kind};
}

SettingsLayout linkWindow() {
  FieldRow decimal = field("Decimal", K::Text, "LabelDecimal", 3);
  decimal.maxLength = 1;  // a one-character field: the separator
  return SettingsLayout{
      .window = "frmDdelink",
      .select = [](station::Station& s) -> core::Window& { return s.frmDdelink; },
      .columns =
          {{FieldGroup{.rows = {field("DDEFormat", K::List, "LabelDDEFormat"),
                                field("SourceApplication", K::Text, "LabelSourceApplication"),
                                field("Topic", K::Text, "LabelTopic"),
                                field("Item", K::Text, "LabelItem"),
                                field("Interval", K::Text, "LabelInterval", 6), decimal,
                                alone("CheckLog", K::Check)}},
            FieldGroup{.frameTitle = "Hamlib NET",
                       .frameToolTip = "Where Gpredict and other Hamlib NET clients reach the "
                                       "station while the format is \"Hamlib NET\".",
                       .rows = {field("HamlibAddress", K::Text, "LabelHamlibAddress", 12),
                                field("HamlibRigPort", K::Text, "LabelHamlibRigPort", 6),
                                captioned("HamlibRigState", K::Box, "Rig port state:"),
                                field("HamlibRotPort", K::Text, "LabelHamlibRotPort", 6),
                                captioned("HamlibRotState", K::Box, "Rotator port state:")}}}},
      .buttons = {"Command3", "Command1", "Command2"},
      .closeButton = "Command2",
  };
}

SettingsLayout satelliteWindow() {
  return SettingsLayout{
      .window = "frmSats",
      .select = [](station::Station& s) -> core::Window& { return s.frmSats; },
      .columns = {{FieldGroup{.rows = {field("SatIndex", K::List, "LabelSatIndex", 6),
                                       alone("SatSatEnabled", K::Check),
                                       field("SatName", K::Text, "LabelSatName"),
                                       field("SatUplinkFreq", K::Text, "LabelSatUplinkFreq"),
                                       field("SatDownlinkFreq", K::Text, "LabelSatDownlinkFreq"),
                                       field("SatUplinkMode", K::Text, "LabelSatUplinkMode", 8),
                                       field("SatDownlinkMode", K::Text, "LabelSatDownlinkMode", 8),
                                       field("SatRevTrack", K::Check, "LabelSatRevTrack"),
                                       field("SatDirTrack", K::Check, "LabelSatDirTrack")}}}},
      .buttons = {"SatSave", "SatDeleteLast", "SatClose"},
      .closeButton = "SatClose",
  };
}

SettingsLayout rotorWindow() {
  FieldGroup general{.rows = {captioned("RotorType", K::List, "Interface Type:"),
                              field("RotorHamlibModel", K::List, "LabelRotorHamlibModel"),
                              captioned("RotorPort", K::List, "Port:"),
                              captioned("RotorBaud", K::List, "Baud Rate:"),
                              captioned("RotorStep", K::Text, "Step (deg.):", 6),
                              alone("RotorAutoFlip", K::Check), alone("RotorBidir", K::Check),
                              alone("RotorSouth", K::Check), alone("Rotor450Deg", K::Check)}};
  FieldGroup offset{.frameTitle = "Offset",
                    .frameToolTip = "Offset angles to add or substract.",
                    .rows = {captioned("RotorAzOffset", K::Text, "Azimuth:", 8),
                             captioned("RotorElOffset", K::Text, "Elevation:", 8)}};
  FieldGroup park{
      .frameTitle = "Park",
      .frameToolTip = "Parking position, will be effective when no satellite is tracked.",
      .rows = {captioned("RotorAzPark", K::Text, "Azimuth:", 8),
               captioned("RotorElPark", K::Text, "Elevation:", 8)}};
  FieldGroup delays{.rows = {field("RotorPaceDelay", K::Text, "RotorPaceDelayLabel", 6),
                             captioned("RotorTimeOutDelay", K::Text, "Time Out (Secs.):", 6),
                             alone("CheckLog", K::Check)}};
  return SettingsLayout{
      .window = "frmRotor",
      .select = [](station::Station& s) -> core::Window& { return s.frmRotor; },
      .columns = {{general}, {offset, park, delays}},
      .buttons = {"Save", "Finish"},
      .closeButton = "Finish",
  };
}

SettingsLayout radioWindow() {
  // The model has no label for the radio number; the auto-selection window calls it so.
  FieldGroup profile{
      .rows = {captioned("RadioIndex", K::List, "Radio number:", 6), alone("RadioEnable", K::Check),
               field("RadioModel", K::List, "LabelModel"),
               field("RadioHamlibModel", K::List, "LabelHamlibModel"),
               field("RadioAddress", K::Text, "LabelAddress", 6),
               field("RadioPort", K::List, "LabelPort"), field("RadioBaud", K::List, "LabelBaud"),
               field("RadioVolume", K::Text, "LabelVolume", 6),
               field("RadioControlDelay", K::Text, "LabelControlDelay", 6),
               field("RadioReplyTime", K::Text, "LabelReplyTime", 6),
               field("RadioDelay", K::Text, "LabelDelay", 6), alone("RadioBidir", K::Check),
               alone("RadioSplit", K::Check), alone("RadioSatON", K::Check),
               alone("RadioTNCUD", K::Check), alone("RadioAntenna", K::Check)}};
  FieldGroup converters{.frameControl = "FrameConverters",
                        .rows = {field("RadioDownlinkLOFreq", K::Text, "LabelDownlinkLO", 10),
                                 field("RadioUplinkLOFreq", K::Text, "LabelUplinkLO", 10)}};
  FieldGroup filters{.frameControl = "RadioFilters",
                     .rows = {field("RadioSSBFilter", K::Text, "LabelFilterSSB:", 6),
                              field("RadioCWFilter", K::Text, "LabelFilterCW:", 6),
                              field("RadioCWNFilter", K::Text, "LabelFilterCW-N:", 6),
                              field("RadioFMFilter", K::Text, "LabelFilterFM:", 6),
                              field("RadioFMNFilter", K::Text, "LabelFilterFM-N:", 6),
                              field("RadioFMWFilter", K::Text, "LabelFilterFM-W:", 6)}};
  FieldGroup logs{.rows = {alone("CheckLog", K::Check), alone("CheckLogCom", K::Check)}};
  return SettingsLayout{
      .window = "frmRadio",
      .select = [](station::Station& s) -> core::Window& { return s.frmRadio; },
      .columns = {{profile}, {converters, filters, logs}},
      .buttons = {"RadioSave", "RadioDelete", "RadioAutoSelConfig", "RadioFinish"},
      .closeButton = "RadioFinish",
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
  FieldGroup port{.frameControl = "AutoSelAccPort",
                  .rows = {field("AutoSelAccPortPort", K::List, "LabelAccPortPort", 10),
                           field("AutoSelAccPortValue", K::Text, "LabelAccPortValue", 6),
                           alone("AutoSelAccPortTest", K::Button)}};
  return SettingsLayout{
      .window = "frmAutoSel",
      .select = [](station::Station& s) -> core::Window& { return s.frmAutoSel; },
      .columns = {{conditions, enable, port}},
      .buttons = {"AutoSelReset", "AutoSelSave", "AutoSelFinish"},
      .closeButton = "AutoSelFinish",
  };
}

SettingsLayout portsWindow() {
  return SettingsLayout{
      .window = "frmPorts",
      .select = [](station::Station& s) -> core::Window& { return s.frmPorts; },
      .columns = {{FieldGroup{.rows = {field("PortsCom", K::List, "LabelPortsCom", 40),
                                       field("PortsDevice", K::List, "LabelPortsDevice", 40),
                                       captioned("PortsMap", K::Box, "Port map:")}}}},
      .buttons = {"PortsRefresh", "PortsSave", "PortsClose"},
      .closeButton = "PortsClose",
  };
}

SettingsLayout endpointWindow(const char* name, core::Window& (*select)(station::Station&)) {
  return SettingsLayout{
      .window = name,
      .select = select,
      .columns = {{FieldGroup{.rows = {alone("Label1", K::Box)}}}},
      .buttons = {},
      .closeButton = nullptr,
  };
}

std::vector<SettingsLayout> allLayouts() {
  std::vector<SettingsLayout> all{linkWindow(),  satelliteWindow(),     rotorWindow(),
                                  radioWindow(), autoSelectionWindow(), portsWindow()};
  all.push_back(endpointWindow(
      "frmRotddesvr", [](station::Station& s) -> core::Window& { return s.servers.frmRotddesvr; }));
  all.push_back(endpointWindow(
      "frmCatddesvr", [](station::Station& s) -> core::Window& { return s.servers.frmCatddesvr; }));
  return all;
}

}  // namespace

const std::vector<SettingsLayout>& SettingsLayouts() {
  static const std::vector<SettingsLayout> layouts = allLayouts();
  return layouts;
}

const SettingsLayout* FindSettingsLayout(std::string_view name) {
  for (const SettingsLayout& l : SettingsLayouts())
    if (name == l.window) return &l;
  return nullptr;
}

}  // namespace vexo::ui
