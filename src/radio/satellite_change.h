// Satellite change and radio auto-selection.
//
// Satellite_Change runs whenever the satellite name on the main window changes: it parks the
// rotor when no satellite is in view (and ends a single-pass run), releases the rotor port,
// deselects both radios, takes frequencies from the satellite table for the tracker that
// sends none, chooses a downlink and an uplink radio from the profiles' auto-selection
// conditions and opens the rotor port again. Choosing a radio (here or by the operator)
// runs DownlinkIndex_Change / UplinkIndex_Change: park the old radio, drive its accessory
// port to 0, release its port, open the new radio's port, activate it and write its
// accessory byte (ORed with the other channel's when both use one address).
//
// Called through the change handlers of frmMain's Satellite, DownlinkIndex and UplinkIndex.
// Text tests are exact as to capitals unless a text is lowered first.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::core {
class Station;
}

namespace vexo::radio {

void Satellite_Change(core::Station& st);
void DownlinkIndex_Change(core::Station& st);
void UplinkIndex_Change(core::Station& st);

// A radio profile's auto-selection texts as stored.
struct AutoSelConditions {
  std::string sats;   // "Radio_AutoSelSats"
  std::string modes;  // "Radio_AutoSelModes"
  std::string freqs;  // "Radio_AutoSelFreqs"
};
using FirstnumFn = std::function<std::optional<double>(std::string_view)>;
// Whether a radio with these conditions may serve a satellite with this mode and tracking
// frequency (MHz). The enable flags are the caller's. `firstnum` reads the number at the
// start of a text with the live decimal separator.
bool AutoSelMatches(const AutoSelConditions& c, const std::string& satellite,
                    const std::string& mode, double freqMHz, const FirstnumFn& firstnum);
// The number of the first radio chosen for the direction, or 0 when none is.
int AutoSelectRadio(core::Station& st, bool downlink);

}  // namespace vexo::radio
