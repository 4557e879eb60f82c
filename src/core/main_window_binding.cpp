#include "core/main_window_binding.h"

#include "core/text_helpers.h"

namespace vexo::core {

namespace {
constexpr StateField kFields[] = {
    StateField::Satellite,        StateField::Azimuth,        StateField::Elevation,
    StateField::DownlinkTracking, StateField::UplinkTracking, StateField::DownlinkRadio,
    StateField::UplinkRadio,      StateField::DownlinkMode,   StateField::UplinkMode,
};
}  // namespace

std::string MainWindowBinding::FrequencyText(const Frequency& f) {
  return f ? NumberText(f->mhz()) : std::string();
}

MainWindowBinding::MainWindowBinding(FrmMain& window, StationState& state, const Control& decimal)
    : w_(window), s_(state), decimal_(decimal) {
  token_ = s_.subscribe([this](StateField f) { show(f); });
  for (StateField f : kFields) {
    control(f).onChange = [this, f] { take(f); };
    show(f);
  }
}

MainWindowBinding::~MainWindowBinding() {
  s_.unsubscribe(token_);
  for (StateField f : kFields) control(f).onChange = nullptr;
}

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
  }
  return w_.Satellite;
}

void MainWindowBinding::show(StateField field) {
  if (taking_) return;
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
  }
  showing_ = true;
  control(field).setText(std::move(text));
  showing_ = false;
}

void MainWindowBinding::take(StateField field) {
  if (showing_) return;
  const std::string& text = control(field).text();
  auto angle = [&]() -> Angle {
    if (text.find_first_not_of(" \t") == std::string::npos) return std::nullopt;
    return Degrees{ParseNumber(text, decimal_.text())};
  };
  auto frequency = [&] { return FrequencyFromMHz(ParseNumber(text, decimal_.text())); };
  taking_ = true;
  switch (field) {
    case StateField::Satellite:
      taking_ = false;  // the satellite change may write other fields: those are shown
      s_.setSatellite(text);
      break;
    case StateField::Azimuth:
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
  }
  taking_ = false;
}

}  // namespace vexo::core
