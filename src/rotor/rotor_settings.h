// RotorSettings: the rotor settings window's choices as the rotor and the station use them.
//
// Part of the rotor state the station owns. Only RotorSettingsBinding (rotor/frm_rotor.h)
// writes it: from frmRotor's controls whenever one of them changes (a change takes effect at
// once; Save only persists it), and again when the decimal separator changes. The engine reads
// these values and never the window's controls.
#pragma once

#include <string>

#include "core/station_state.h"

namespace vexo::rotor {

// The interface the rotor is driven through (the "Rotor_mode" setting).
enum class RotorInterface {
  Unset,  // no type chosen (empty): the tracker's angles do not enter the rotor pipeline
  None,   // "None": angles pass the pipeline, nothing is sent and no port is opened for it
  Gs232,
  FodTrack,  // parallel port
  CiV,
  If100,  // parallel port
  TrakBox,
  Easycomm1,
  Library,  // "Hamlib": a rotator model of the library
  Other,    // a name none of the above has (a settings file's): a named port is still opened
};

struct RotorSettings {
  RotorInterface type = RotorInterface::Unset;
  std::string typeName;  // as the window and the settings file name it ("GS-232", "", ...)
  std::string port;      // "COM3", a device path, "LPT1 (378)", "None" or empty
  // Bits per second for a serial interface; 0 when the box holds no whole number (the serial
  // port then refuses to open, as it refuses such line settings).
  long baud = 0;
  // The "Hamlib" type's model: the number the entry starts with (0 none), and the entry as
  // chosen ("601 Yaesu GS-232A", or the number typed), which event lines quote.
  int hamlibModel = 0;
  std::string hamlibModelEntry;
  double stepDegrees = 0;  // angles are rounded to multiples of it; 0 leaves them
  bool autoFlip = false;   // decide from the first readings whether the pass goes over the top
  bool southStop = false;  // the rotor's stop is south: azimuth turned by 180°
  bool azimuth450 = false;
  double azOffsetDegrees = 0, elOffsetDegrees = 0;
  // The park position set when the satellite goes; a blank box is none. The texts as written
  // are what the main window shows for the parked angles.
  core::Angle azPark, elPark;
  std::string azParkWritten, elParkWritten;
  double paceDelaySeconds = 0;  // between the characters of a command (TrakBox, EasyComm)
  double timeOutSeconds = 0;    // after a command; 0 means the usual 0.2 s

  double maxAzimuthDegrees() const { return azimuth450 ? 450 : 360; }
  bool parallelPort() const {
    return type == RotorInterface::FodTrack || type == RotorInterface::If100;
  }
};

}  // namespace vexo::rotor
