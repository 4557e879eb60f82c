// The tracking link's settings as the engine uses them: the link window ("DDE Settings") and
// the satellite table's selected entry ("Satellite Data"), in typed values.
//
// The Station owns one LinkSettings; the tracking link and the endpoints read it through their
// contexts, and every number parse of the engine uses its decimal separator (core::Ground).
// The windows stay the operator's place to edit these: the binding next to them
// (tracking/link_settings_binding.h) derives the values again whenever one of their fields
// changes, so an edit takes effect at once, as it always did ("Save" only stores).
//
// Texts stay texts where they are names the operator, the settings file or the link sees (the
// format, the link's service, topic and item, the allowed users); numbers are read once, with
// the station's parsing rules, where the window hands them over.
#pragma once

#include <optional>
#include <string>

namespace vexo::core {

// The decimal separator the station reads numbers from outside with (the link window's
// "Decimal separator:", "." or ","). Used as written: an empty one leaves "." the only point.
struct DecimalSeparator {
  std::string symbol = ".";
};

// Where the Hamlib NET endpoints listen and who may connect.
struct HamlibNetSettings {
  std::string address;  // blanks trimmed; empty: the default (loopback)
  int rigPort = 4532;   // 1..65535; 0: the field holds no port number
  int rotPort = 4533;
  // The separate transmit radio's port: none when the field is empty (no such port).
  std::optional<int> uplinkRigPort = 4534;
  // Blanks trimmed, as the operator wrote it: "own", "all" or user names (hamlib_access.h);
  // empty means "own".
  std::string allowedUsers;
};

// The satellite table's selected entry: its nominal frequencies, modes and tracking sense.
struct SatelliteTableEntry {
  bool selected = false;  // an entry number is chosen
  // Nominal frequencies, MHz, read with the station's number rules (an empty field reads 0).
  double uplinkMHz = 0;
  double downlinkMHz = 0;
  std::string uplinkMode;
  std::string downlinkMode;
  bool directTracking = false;
  bool reverseTracking = false;
};

struct LinkSettings {
  // The tracking format's name as chosen or typed ("Nova", "SatPC32", "Hamlib NET", ...;
  // tracking_formats.h): it selects the link's parse rules and which endpoints serve.
  std::string format;
  // The link: the tracking program's service, topic and item.
  std::string service;
  std::string topic;
  std::string item;
  // Seconds between polls; 0: the tracking program paces the link (notify mode).
  double intervalSeconds = 0;
  DecimalSeparator decimalSeparator;
  bool logEvents = false;  // "Log Events": the link's log
  HamlibNetSettings hamlib;
  SatelliteTableEntry satelliteEntry;
};

}  // namespace vexo::core
