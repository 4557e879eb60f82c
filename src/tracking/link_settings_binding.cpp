/*
 * Turns the fields of the two windows into typed settings. Construction subscribes one callback to
 * both windows and derives once; each later relevant change rebuilds all these settings from the
 * controls, so no partial update has to be tracked. The link window is read first because its
 * decimal separator governs the satellite entry's numbers.
 */
#include "tracking/link_settings_binding.h"

#include <charconv>

#include "core/text_helpers.h"

namespace vexo::tracking {

namespace {

std::string trimmed(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// A port number 1..65535, written as plain digits; 0 otherwise.
int portNumber(const std::string& text) {
  std::string t = trimmed(text);
  int v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The digits must use up the whole trimmed text: "4532x" stops early and "70000" is past the
  // range, so both give 0.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || v < 1 || v > 65535) return 0;
  return v;
}

// The changes that can alter a setting: texts, check values, list choices, and a window shown
// or hidden.
bool mayChangeSettings(core::Prop p) {
  using P = core::Prop;
  return p == P::Text || p == P::Value || p == P::ListIndex || p == P::Visible;
}

}  // namespace

void ReadLinkWindow(const FrmDdelink& d, core::LinkSettings& s) {
  // Stored before the interval is parsed below, which would otherwise use the previous separator.
  s.decimalSeparator.symbol = d.Decimal.text();
  s.format = d.DDEFormat.text();
  s.service = d.SourceApplication.text();
  s.topic = d.Topic.text();
  s.item = d.Item.text();
  s.intervalSeconds = core::ParseNumber(d.Interval.text(), s.decimalSeparator.symbol);
  s.logEvents = d.CheckLog.checked();
  core::HamlibNetSettings& h = s.hamlib;
  h.address = trimmed(d.HamlibAddress.text());
  h.rigPort = portNumber(d.HamlibRigPort.text());
  h.rotPort = portNumber(d.HamlibRotPort.text());
  // A blank field leaves the uplink port unset, while unusable text such as "abc" stores 0, so the
  // two cases stay distinct.
  if (trimmed(d.HamlibUplinkRigPort.text()).empty())
    h.uplinkRigPort.reset();
  else
    h.uplinkRigPort = portNumber(d.HamlibUplinkRigPort.text());
  h.allowedUsers = trimmed(d.HamlibAllow.text());
}

core::SatelliteTableEntry SelectedSatelliteEntry(const FrmSats& w,
                                                 const core::DecimalSeparator& separator) {
  core::SatelliteTableEntry e;
  // An empty index means no selection; the other fields are filled in regardless, so this flag
  // decides whether they count.
  e.selected = !w.SatIndex.text().empty();
  e.uplinkMHz = core::ParseNumber(w.SatUplinkFreq.text(), separator.symbol);
  e.downlinkMHz = core::ParseNumber(w.SatDownlinkFreq.text(), separator.symbol);
  e.uplinkMode = w.SatUplinkMode.text();
  e.downlinkMode = w.SatDownlinkMode.text();
  e.directTracking = w.SatDirTrack.checked();
  e.reverseTracking = w.SatRevTrack.checked();
  return e;
}

LinkSettingsBinding::LinkSettingsBinding(FrmDdelink& link, FrmSats& sats,
                                         core::LinkSettings& settings)
    : link_(link), sats_(sats), settings_(settings) {
  auto onChange = [this](const core::Control*, core::Prop p) {
    if (mayChangeSettings(p)) derive();
  };
  linkToken_ = link_.subscribe(onChange);
  satsToken_ = sats_.subscribe(onChange);
  derive();
}

// The callbacks hold this object's address, so both end with it; the windows, held by reference,
// must still exist here.
LinkSettingsBinding::~LinkSettingsBinding() {
  link_.unsubscribe(linkToken_);
  sats_.unsubscribe(satsToken_);
}

void LinkSettingsBinding::derive() {
  ReadLinkWindow(link_, settings_);
  settings_.satelliteEntry = SelectedSatelliteEntry(sats_, settings_.decimalSeparator);
}

}  // namespace vexo::tracking
