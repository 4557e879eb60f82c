// Radio choice: auto-selection and the radio-change handlers.
//
// AutoSelectRadio picks, for one direction, the first enabled radio profile whose
// auto-selection conditions match the satellite, mode and tracking frequency (the satellite
// change asks it). Choosing a radio (by auto-selection or by the operator) runs
// SwitchDownlinkRadio / SwitchUplinkRadio: park the old radio, drive its accessory port to
// 0, release its port, open the new radio's port, activate it and write its accessory byte
// (ORed with the other channel's when both use one address).
//
// Run by the station state's radioSelected event, when a direction's chosen radio changes.
// Text tests are exact as to capitals unless a text is lowered first.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/station_state.h"
#include "core/text_helpers.h"

namespace vexo::radio {

struct RadioContext;

void SwitchDownlinkRadio(RadioContext& st, const core::RadioSelection& chosen);
void SwitchUplinkRadio(RadioContext& st, const core::RadioSelection& chosen);

// A radio profile's auto-selection texts as stored.
struct AutoSelConditions {
  std::string sats;   // "Radio_AutoSelSats"
  std::string modes;  // "Radio_AutoSelModes"
  std::string freqs;  // "Radio_AutoSelFreqs"
};
using FirstnumFn = std::function<std::optional<core::LeadingNumber>(std::string_view)>;
// Whether a radio with these conditions may serve a satellite with this mode and tracking
// frequency (MHz; none matches only "all"). The enable flags are the caller's. `firstnum` reads the
// number at the start of a text with the live decimal separator, and how many characters it spans
// there.
bool AutoSelMatches(const AutoSelConditions& c, const std::string& satellite,
                    const std::string& mode, std::optional<double> freqMHz,
                    const FirstnumFn& firstnum);
// The number of the first radio chosen for the direction, or 0 when none is.
int AutoSelectRadio(RadioContext& st, bool downlink);

}  // namespace vexo::radio
