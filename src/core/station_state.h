// The station's live state in typed values: the satellite tracked, where the antennas are to
// point, each direction's tracking and radio frequencies and modes, which radio is the master
// and how the other follows it, the manual tuning slider, the signal bar and whether tracking
// angles move the rotor.
//
// The Station owns one; every subsystem reaches it through core::Ground. The main window shows
// it (core/main_window_binding.h) and turns the operator's typing into it; the engine never
// reads a window's text for any of these values.
//
// A frequency the station has not got is "none", never 0 Hz: it must be asked for before it
// can be used as a number. An angle likewise.
//
// Changes that make the station act raise one event each, here and nowhere else:
// `satelliteChanged` when the satellite differs from before, `sliderMoved` when the slider does,
// `radioSelected` when a direction's chosen radio does.
// Views are told of every value set, changed or not, so a field the operator typed in shows what
// the station set after it.
//
// Only the engine thread touches it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/window_model.h"

namespace vexo::core {

// A frequency in whole hertz.
struct Hz {
  long long value = 0;
  double mhz() const { return static_cast<double>(value) / 1e6; }
  friend auto operator<=>(Hz, Hz) = default;
};
// A frequency, or none yet.
using Frequency = std::optional<Hz>;

// The frequency of `hz` (rounded to a whole hertz, halves to even); none for anything that is
// not a positive number of hertz the station takes (NaN, 0, negative, beyond kMaxFrequencyHz).
Frequency FrequencyFromHz(double hz);
inline Frequency FrequencyFromMHz(double mhz) {
  return FrequencyFromHz(mhz * 1e6);
}
// The frequency's value in hertz, or 0 for none: for the places (logs, driver arguments) where
// none was ruled out before, or where 0 is what a peer is told.
inline double HzOrZero(const Frequency& f) {
  return f ? static_cast<double>(f->value) : 0.0;
}

// An angle in degrees.
struct Degrees {
  double value = 0;
  friend auto operator<=>(Degrees, Degrees) = default;
};
// An angle, or none yet (nothing received since start-up).
using Angle = std::optional<Degrees>;

// One direction of the station: the frequency the tracker asks for (or the operator typed), the
// frequency its radio is on or is to be sent, and the mode.
struct DirectionState {
  Frequency tracking;
  Frequency radio;
  std::string mode;
};

// The radio whose dial the operator turns; the other follows through the transponder.
enum class Master : std::uint8_t { None, Downlink, Uplink };
// How the follower moves when the master's dial turns: against it (inverting transponder),
// with it, or not at all.
enum class Sense : std::uint8_t { None, Reverse, Direct };

// The downlink radio's signal strength bar (0..255) and whether its radio reports one.
struct SignalBar {
  bool enabled = false;
  int value = 0;
  friend bool operator==(const SignalBar&, const SignalBar&) = default;
};

// What changed, for views.
enum class StateField : std::uint8_t {
  Satellite,
  Azimuth,
  Elevation,
  DownlinkTracking,
  UplinkTracking,
  DownlinkRadio,
  UplinkRadio,
  DownlinkMode,
  UplinkMode,
  Master,
  Sense,
  Slider,
  Signal,
  RotorAuto,
  DownlinkSelection,
  UplinkSelection,
};

// The radio profile chosen for a direction: its number (1..), or 0 for none. None is shown as
// "None" when the operator picked it from the list, and as an empty list when the station
// released the radio (a satellite change, shut-down); the event log quotes what is shown.
struct RadioSelection {
  int number = 0;
  bool noneChosen = false;
  std::string text() const {
    return number > 0 ? std::to_string(number) : noneChosen ? "None" : "";
  }
  friend bool operator==(const RadioSelection&, const RadioSelection&) = default;
};

class StationState {
 public:
  StationState() = default;
  StationState(const StationState&) = delete;
  StationState& operator=(const StationState&) = delete;

  // The satellite's name as the tracker gives it, or one of the texts the station shows in its
  // place ("No DDE Link", "Tracked by ..."). A different name raises satelliteChanged.
  const std::string& satellite() const { return satellite_; }
  Colour satelliteColour() const { return satelliteColour_; }
  void setSatellite(std::string name);
  void setSatelliteColour(Colour colour);

  // An angle comes with the text its source wrote where there is one: the window shows (and
  // the link endpoints republish) a tracker's angle as the tracker wrote it. The engine uses
  // the value only.
  const Angle& azimuth() const { return azimuth_; }
  const Angle& elevation() const { return elevation_; }
  void setAzimuth(Angle a, std::string written = {});
  void setElevation(Angle a, std::string written = {});
  // The text to show for an angle: as written, else the value in the station's number form.
  std::string azimuthText() const;
  std::string elevationText() const;

  const DirectionState& downlink() const { return down_; }
  const DirectionState& uplink() const { return up_; }
  const DirectionState& direction(bool isDownlink) const { return isDownlink ? down_ : up_; }
  void setTracking(bool isDownlink, Frequency f);
  void setRadio(bool isDownlink, Frequency f);
  void setMode(bool isDownlink, std::string mode);

  Master master() const { return master_; }
  void setMaster(Master m);
  // Whether the radio of this direction is the master.
  bool isMaster(bool isDownlink) const {
    return master_ == (isDownlink ? Master::Downlink : Master::Uplink);
  }
  Sense sense() const { return sense_; }
  void setSense(Sense s);

  // The manual tuning slider's position, hertz from its centre (-1000..1000). A different
  // position raises sliderMoved.
  int sliderHz() const { return sliderHz_; }
  void setSliderHz(int hz);

  const SignalBar& signal() const { return signal_; }
  void setSignal(SignalBar bar);

  // "Auto update": tracking angles move the rotor.
  bool rotorAuto() const { return rotorAuto_; }
  void setRotorAuto(bool on);

  // The radio chosen for each direction. A different choice raises radioSelected, which
  // releases the radio chosen before and opens and activates the new one.
  const RadioSelection& selectedRadio(bool isDownlink) const {
    return isDownlink ? downSelection_ : upSelection_;
  }
  void selectRadio(bool isDownlink, RadioSelection selection);
  void selectRadio(bool isDownlink, int number) { selectRadio(isDownlink, RadioSelection{number}); }

  // The station's reactions, filled in by the station: to a new satellite, to the slider
  // moved (by the operator or by the station), and to another radio chosen for a direction.
  std::function<void()> satelliteChanged;
  std::function<void()> sliderMoved;
  std::function<void(bool isDownlink)> radioSelected;

  // Views subscribe to be told of every change; returns a token for unsubscribe().
  int subscribe(std::function<void(StateField)> observer);
  void unsubscribe(int token);

 private:
  void notify(StateField field);
  std::string satellite_;
  Colour satelliteColour_{};
  Angle azimuth_;
  Angle elevation_;
  std::string azimuthWritten_;
  std::string elevationWritten_;
  DirectionState down_;
  DirectionState up_;
  Master master_ = Master::None;
  Sense sense_ = Sense::None;
  int sliderHz_ = 0;
  SignalBar signal_;
  bool rotorAuto_ = false;
  RadioSelection downSelection_;
  RadioSelection upSelection_;
  std::vector<std::pair<int, std::function<void(StateField)>>> observers_;
  int nextToken_ = 1;
};

}  // namespace vexo::core
