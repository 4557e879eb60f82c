/*
 * Keeps the main window and the station state in step in both directions. A state change arrives
 * through the subscription at show(), which writes the control; an operator's edit arrives at
 * take() for texts or takeValue() for boxes, options and the slider, which call the state's
 * setters. Two flags stop the echo: showing_ makes the input side ignore changes the binding
 * itself writes, and taking_ keeps show() from overwriting what the operator is typing. Where a
 * setter may change further fields, taking_ is lowered first so that those fields are shown.
 */
#include "core/main_window_binding.h"

#include "core/text_helpers.h"

namespace vexo::core {

namespace {
// The constructor gives each field listed here a change handler and a first show(), and the
// destructor clears the handler. A new text field needs an entry here and a case in control(),
// show() and take().
constexpr StateField kFields[] = {
    StateField::Satellite,         StateField::Azimuth,         StateField::Elevation,
    StateField::DownlinkTracking,  StateField::UplinkTracking,  StateField::DownlinkRadio,
    StateField::UplinkRadio,       StateField::DownlinkMode,    StateField::UplinkMode,
    StateField::DownlinkSelection, StateField::UplinkSelection,
};
// The fields shown by values (check boxes, options, slider, bar) rather than by text.
constexpr StateField kValueFields[] = {StateField::Master, StateField::Sense, StateField::Slider,
                                       StateField::Signal, StateField::RotorAuto};
}  // namespace

std::string MainWindowBinding::FrequencyText(const Frequency& f) {
  return f ? NumberText(f->mhz()) : std::string();
}

// Window, state and separator are held by reference and must outlive the binding, whose destructor
// still uses the first two. The handlers are in place before the first show() calls; showing_
// keeps those initial writes from being read as operator input.
MainWindowBinding::MainWindowBinding(FrmMain& window, StationState& state,
                                     const DecimalSeparator& decimal)
    : w_(window), s_(state), decimal_(decimal) {
  // One slider step is one unit of the state's slider value: position 250 is passed on as
  // setSliderHz(250), without scaling.
  w_.Slider.setRange(-1000, 1000);
  w_.DownlinkRSSI.setRange(0, 255);
  token_ = s_.subscribe([this](StateField f) { show(f); });
  for (StateField f : kFields) {
    // The field is captured by value, so each handler keeps its own after the loop variable is
    // gone.
    control(f).onChange = [this, f] { take(f); };
    show(f);
  }
  // A radio picked from a list arrives as a click.
  for (StateField f : {StateField::DownlinkSelection, StateField::UplinkSelection})
    control(f).onClick = [this, f] { take(f); };
  // Values the operator changes (or a view, or a test acting as one) reach the state here.
  windowToken_ = w_.subscribe([this](const Control* c, Prop p) {
    // Changes of other properties, such as colour or enabled state, are not input, and a
    // notification without a control has nothing to read.
    if (p == Prop::Value && c) takeValue(*c);
  });
  for (StateField f : kValueFields) show(f);
}

// The subscriptions and handlers all capture this, so they have to go before the object does, or
// the next change in the window or the state would call into a destroyed binding. The two lists
// also have click handlers, which the loop over kFields does not clear.
MainWindowBinding::~MainWindowBinding() {
  s_.unsubscribe(token_);
  w_.unsubscribe(windowToken_);
  for (StateField f : kFields) control(f).onChange = nullptr;
  w_.DownlinkIndex.onClick = nullptr;
  w_.UplinkIndex.onClick = nullptr;
}

// Finds the control by its address, since the window reports value changes of all its controls
// through one subscription. A control not named here, such as the signal bar, changes nothing in
// the state.
void MainWindowBinding::takeValue(const Control& c) {
  if (showing_) return;
  // A box or option set makes its choice; one cleared drops it if it was the choice.
  auto choose = [&](auto current, auto mine, auto none) {
    // With Uplink as master, clearing the downlink box leaves Uplink in place, because the cleared
    // box was not the choice; clearing the uplink box gives None. Without this test, clearing one
    // box could wipe out the choice made with the other.
    if (c.checked()) return mine;
    return current == mine ? none : current;
  };
  taking_ = true;
  if (&c == &w_.SliderDownlink) {
    s_.setMaster(choose(s_.master(), Master::Downlink, Master::None));
  } else if (&c == &w_.SliderUplink) {
    s_.setMaster(choose(s_.master(), Master::Uplink, Master::None));
  } else if (&c == &w_.TrackRev) {
    s_.setSense(choose(s_.sense(), Sense::Reverse, Sense::None));
  } else if (&c == &w_.TrackDir) {
    s_.setSense(choose(s_.sense(), Sense::Direct, Sense::None));
  } else if (&c == &w_.RotorAuto) {
    s_.setRotorAuto(c.checked());
  } else if (&c == &w_.Slider) {
    taking_ = false;  // the slider's reaction may set other values: those are shown
    s_.setSliderHz(c.value());
  }
  // Has to come before the show() calls below, which return at once while the flag is set. Showing
  // the master also enables or disables the slider.
  taking_ = false;
  // The other box of a pair follows the choice (one master, one sense).
  if (&c == &w_.SliderDownlink || &c == &w_.SliderUplink) show(StateField::Master);
  if (&c == &w_.TrackRev || &c == &w_.TrackDir) show(StateField::Sense);
}

// Master and Sense are each shown by two controls and yield just the first here, which is why
// show() and takeValue() name those controls directly.
Control& MainWindowBinding::control(StateField field) {
  switch (field) {
    case StateField::Satellite:
      return w_.Satellite;
    case StateField::Azimuth:
      return w_.Azimuth;
    case StateField::Elevation:
      return w_.Elevation;
    case StateField::DownlinkTracking:
      return w_.DownlinkDDEFreq;
    case StateField::UplinkTracking:
      return w_.UplinkDDEFreq;
    case StateField::DownlinkRadio:
      return w_.DownlinkFreq;
    case StateField::UplinkRadio:
      return w_.UplinkFreq;
    case StateField::DownlinkMode:
      return w_.DownlinkMode;
    case StateField::UplinkMode:
      return w_.UplinkMode;
    case StateField::Master:
      return w_.SliderDownlink;
    case StateField::Sense:
      return w_.TrackRev;
    case StateField::Slider:
      return w_.Slider;
    case StateField::Signal:
      return w_.DownlinkRSSI;
    case StateField::RotorAuto:
      return w_.RotorAuto;
    case StateField::DownlinkSelection:
      return w_.DownlinkIndex;
    case StateField::UplinkSelection:
      return w_.UplinkIndex;
  }
  // Reached only by a value that matches no case; a function returning a reference still has to
  // return some control.
  return w_.Satellite;
}

// Works in two stages: fields shown by value are written in the first switch and return there; for
// the others the second switch makes the text, and one setText() at the end writes it.
void MainWindowBinding::show(StateField field) {
  if (taking_) return;
  showing_ = true;
  switch (field) {
    case StateField::Master:
      // Both boxes are set from the one state value, so at most one can be on. With no master both
      // are cleared and the slider is disabled.
      w_.SliderDownlink.setValue(s_.master() == Master::Downlink ? 1 : 0);
      w_.SliderUplink.setValue(s_.master() == Master::Uplink ? 1 : 0);
      w_.Slider.setEnabled(s_.master() != Master::None);
      showing_ = false;
      return;
    case StateField::Sense:
      w_.TrackRev.setValue(s_.sense() == Sense::Reverse ? 1 : 0);
      w_.TrackDir.setValue(s_.sense() == Sense::Direct ? 1 : 0);
      showing_ = false;
      return;
    case StateField::Slider:
      w_.Slider.setValue(s_.sliderHz());
      showing_ = false;
      return;
    case StateField::Signal:
      w_.DownlinkRSSI.setEnabled(s_.signal().enabled);
      w_.DownlinkRSSI.setValue(s_.signal().value);
      showing_ = false;
      return;
    case StateField::RotorAuto:
      w_.RotorAuto.setValue(s_.rotorAuto() ? 1 : 0);
      showing_ = false;
      return;
    default:
      break;
  }
  showing_ = false;
  std::string text;
  switch (field) {
    case StateField::Satellite:
      w_.Satellite.setForeColour(s_.satelliteColour());
      text = s_.satellite();
      break;
    case StateField::Azimuth:
      text = s_.azimuthText();
      break;
    case StateField::Elevation:
      text = s_.elevationText();
      break;
    case StateField::DownlinkTracking:
      text = FrequencyText(s_.downlink().tracking);
      break;
    case StateField::UplinkTracking:
      text = FrequencyText(s_.uplink().tracking);
      break;
    case StateField::DownlinkRadio:
      text = FrequencyText(s_.downlink().radio);
      break;
    case StateField::UplinkRadio:
      text = FrequencyText(s_.uplink().radio);
      break;
    case StateField::DownlinkMode:
      text = s_.downlink().mode;
      break;
    case StateField::UplinkMode:
      text = s_.uplink().mode;
      break;
    case StateField::DownlinkSelection:
      // Throughout the state's calls here, true stands for the downlink and false for the uplink.
      text = s_.selectedRadio(true).text();
      break;
    case StateField::UplinkSelection:
      text = s_.selectedRadio(false).text();
      break;
    default:
      break;
  }
  // Setting the text can run the field's change handler; with the flag up, take() returns at once
  // instead of parsing the shown text and writing it back to the state.
  showing_ = true;
  control(field).setText(std::move(text));
  showing_ = false;
}

// Reads the whole text of the field at each change, so half-typed numbers reach the state too. The
// parsers are lambdas and run only in the cases that need a number.
void MainWindowBinding::take(StateField field) {
  if (showing_) return;
  const std::string& text = control(field).text();
  auto angle = [&]() -> Angle {
    // A blank field means no angle; parsed, it would read as 0, which is a real direction.
    // Frequencies need no such test, because 0 already counts as none.
    if (text.find_first_not_of(" \t") == std::string::npos) return std::nullopt;
    return Degrees{ParseNumber(text, decimal_.symbol)};
  };
  auto frequency = [&] { return FrequencyFromMHz(ParseNumber(text, decimal_.symbol)); };
  taking_ = true;
  switch (field) {
    case StateField::Satellite:
      taking_ = false;  // the satellite change may write other fields: those are shown
      s_.setSatellite(text);
      break;
    case StateField::Azimuth:
      // The typed text goes along with the parsed angle, since show() writes the state's angle
      // text and not a number formatted here.
      s_.setAzimuth(angle(), text);
      break;
    case StateField::Elevation:
      s_.setElevation(angle(), text);
      break;
    case StateField::DownlinkTracking:
      s_.setTracking(true, frequency());
      break;
    case StateField::UplinkTracking:
      s_.setTracking(false, frequency());
      break;
    case StateField::DownlinkRadio:
      s_.setRadio(true, frequency());
      break;
    case StateField::UplinkRadio:
      s_.setRadio(false, frequency());
      break;
    case StateField::DownlinkMode:
      s_.setMode(true, text);
      break;
    case StateField::UplinkMode:
      s_.setMode(false, text);
      break;
    case StateField::DownlinkSelection:
    case StateField::UplinkSelection: {
      taking_ = false;  // the radio switch writes other fields: those are shown
      // The list holds "None" and the profile numbers; anything else that reads as no number
      // is no radio, as it always was.
      const double number = ParseNumber(text, decimal_.symbol);
      // "3" selects radio 3, and a number read as 2.7 is cut to 2. "None" gives 0 with the flag
      // set, while a negative number gives 0 with the flag clear, so the state can tell a chosen
      // "None" from an entry that names no radio.
      const RadioSelection chosen{number > 0 ? static_cast<int>(number) : 0, text == "None"};
      s_.selectRadio(field == StateField::DownlinkSelection, chosen);
      break;
    }
    default:
      break;
  }
  taking_ = false;
}

}  // namespace vexo::core
