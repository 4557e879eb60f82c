/*
 * Holds the station's current values and tells others when they are set. A setter stores the value
 * and then notifies the observers; for the satellite, the slider and the radio choice it last
 * calls the station's reaction, if the value differs from before. Since the value is stored first,
 * observers and reactions that read the state back find the new one.
 */
#include "core/station_state.h"

#include <cmath>

#include "core/text_helpers.h"

namespace vexo::core {

Frequency FrequencyFromHz(double hz) {
  // Written as a negation so that NaN, for which hz > 0 is false, is refused too.
  if (!(hz > 0) || !PlausibleFrequencyHz(hz)) return std::nullopt;
  const long long whole = RoundHalfEven(hz);
  // A small positive input can still round to zero: 0.5 goes to the even 0 and gives none, while
  // 1.5 gives 2 Hz.
  if (whole <= 0) return std::nullopt;
  return Hz{whole};
}

void StationState::setSatellite(std::string name) {
  // Compared first, because the next line overwrites the old name and moves from the new one.
  const bool changed = name != satellite_;
  satellite_ = std::move(name);
  notify(StateField::Satellite);
  if (changed && satelliteChanged) satelliteChanged();
}

void StationState::setSatelliteColour(Colour colour) {
  // Unlike the other setters, this one does not notify when the value is the same.
  if (colour == satelliteColour_) return;
  satelliteColour_ = colour;
  notify(StateField::Satellite);
}

void StationState::setAzimuth(Angle a, std::string written) {
  azimuth_ = a;
  // Replaced even when the new text is empty; otherwise an earlier text would hide the new value
  // in azimuthText.
  azimuthWritten_ = std::move(written);
  notify(StateField::Azimuth);
}

void StationState::setElevation(Angle a, std::string written) {
  elevation_ = a;
  elevationWritten_ = std::move(written);
  notify(StateField::Elevation);
}

namespace {
// A written text wins over the value. Without one, 45 degrees becomes " 45", since NumberText puts
// a blank before numbers that are not negative, and no angle gives an empty text.
std::string angleText(const Angle& a, const std::string& written) {
  if (!written.empty()) return written;
  return a ? NumberText(a->value) : std::string();
}
}  // namespace

std::string StationState::azimuthText() const {
  return angleText(azimuth_, azimuthWritten_);
}

std::string StationState::elevationText() const {
  return angleText(elevation_, elevationWritten_);
}

void StationState::setTracking(bool isDownlink, Frequency f) {
  (isDownlink ? down_ : up_).tracking = f;
  notify(isDownlink ? StateField::DownlinkTracking : StateField::UplinkTracking);
}

void StationState::setRadio(bool isDownlink, Frequency f) {
  (isDownlink ? down_ : up_).radio = f;
  notify(isDownlink ? StateField::DownlinkRadio : StateField::UplinkRadio);
}

void StationState::setMode(bool isDownlink, std::string mode) {
  (isDownlink ? down_ : up_).mode = std::move(mode);
  notify(isDownlink ? StateField::DownlinkMode : StateField::UplinkMode);
}

void StationState::setMaster(Master m) {
  master_ = m;
  notify(StateField::Master);
}

void StationState::setSense(Sense s) {
  sense_ = s;
  notify(StateField::Sense);
}

void StationState::setSliderHz(int hz) {
  const bool moved = hz != sliderHz_;
  sliderHz_ = hz;
  notify(StateField::Slider);
  if (moved && sliderMoved) sliderMoved();
}

void StationState::setSignal(SignalBar bar) {
  signal_ = bar;
  notify(StateField::Signal);
}

void StationState::setRotorAuto(bool on) {
  rotorAuto_ = on;
  notify(StateField::RotorAuto);
}

void StationState::selectRadio(bool isDownlink, RadioSelection selection) {
  RadioSelection& current = isDownlink ? downSelection_ : upSelection_;
  // A change of what is shown is a change of choice: picking "None" from the list after the
  // station released the radio runs the release once more, as it always did.
  const bool changed = selection.text() != current.text();
  current = selection;
  notify(isDownlink ? StateField::DownlinkSelection : StateField::UplinkSelection);
  if (changed && radioSelected) radioSelected(isDownlink);
}

int StationState::subscribe(std::function<void(StateField)> observer) {
  observers_.emplace_back(nextToken_, std::move(observer));
  // Tokens count up from 1 and are not handed out again after unsubscribe, so an old token cannot
  // remove a newer observer.
  return nextToken_++;
}

void StationState::unsubscribe(int token) {
  std::erase_if(observers_, [token](const auto& o) { return o.first == token; });
}

void StationState::notify(StateField field) {
  // A copy: an observer may subscribe or unsubscribe while being told.
  const auto observers = observers_;
  // An observer unsubscribed during this round is still called in it, so what it refers to must
  // outlive the round; one added now is not called until a later notify.
  for (const auto& [token, observer] : observers) observer(field);
}

}  // namespace vexo::core
