/*
 * Picks a radio profile for one direction from the settings store, and moves a direction's channel
 * from its old radio to a new one. AutoSelectRadio walks the numbered profiles and puts the stored
 * texts of each eligible one to AutoSelMatches, which decides from its arguments alone. The two
 * switch functions take a RadioSelection, in which number 0 means no radio. Each compares its
 * channel with the other one at several steps, because the two may share a port handle or an
 * accessory address.
 */
#include "radio/radio_selection.h"

#include <algorithm>
#include <cctype>

#include "core/text_helpers.h"
#include "radio/accessory_port.h"
#include "radio/activation.h"
#include "radio/radio_channels.h"
#include "radio/radio_context.h"
#include "radio/radio_models.h"

namespace vexo::radio {

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// "Contains" as the selection reads it: an empty text is contained in any non-empty one.
bool contains(const std::string& text, const std::string& part) {
  if (part.empty()) return !text.empty();
  return text.find(part) != std::string::npos;
}

// Ranges "lower-upper" in the text. Each bound is read as written, over its whole text, so
// an operator's "144.0-146" is 144 to 146 (and not a range that starts at the ".0").
bool inAnyRange(const std::string& text, double f, const FirstnumFn& firstnum) {
  // With "144-146,430-440" and f = 435, the first pass reads 144 and 146, finds no match and
  // leaves i at the comma; the step at the loop's end skips it, and 430 to 440 then matches. Both
  // bounds are inclusive. A number with no "-" straight after it is passed over, so a single
  // frequency never matches.
  std::size_t i = 0;
  while (i < text.size()) {
    if (std::isdigit(static_cast<unsigned char>(text[i]))) {
      core::LeadingNumber lower =
          firstnum(std::string_view(text).substr(i)).value_or(core::LeadingNumber{0, 1});
      i += lower.length;
      if (i < text.size() && text[i] == '-') {
        auto upper = firstnum(std::string_view(text).substr(i + 1));
        if (upper && lower.value <= f && f <= upper->value) return true;
        i += 1 + (upper ? upper->length : 0);
      }
    }
    i += 1;
  }
  return false;
}

void writeAccessory(RadioContext& st, int address, int value) {
  WriteAccessoryByte(st, address, value);
}

}  // namespace

bool AutoSelMatches(const AutoSelConditions& c, const std::string& satellite,
                    const std::string& mode, std::optional<double> freqMHz,
                    const FirstnumFn& firstnum) {
  // A satellite named in the list matches with exact capitals. The word "all" is found in any
  // capitals, but does not count for the two texts that stand for having no satellite.
  bool satOk = (!satellite.empty() && contains(c.sats, satellite)) ||
               (!satellite.empty() && satellite != "No DDE Link" &&
                !contains(satellite, "NO SATELLITE") && contains(lower(c.sats), "all"));
  if (!satOk) return false;
  // An empty mode passes any non-empty list, by the rule in contains; an empty list passes no
  // mode.
  if (!contains(lower(c.modes), "all") && !contains(c.modes, mode)) return false;
  // Without a tracking frequency there is nothing to find in a range ("0-30" is no match).
  return contains(lower(c.freqs), "all") || (freqMHz && inAnyRange(c.freqs, *freqMHz, firstnum));
}

int AutoSelectRadio(RadioContext& st, bool downlink) {
  const std::string& satellite = st.state.satellite();
  const core::DirectionState& dir = st.state.direction(downlink);
  const std::string& mode = dir.mode;
  std::optional<double> f;
  if (dir.tracking) f = dir.tracking->mhz();
  FirstnumFn firstnum = [&st](std::string_view t) { return st.LeadingNumberSpan(t); };
  for (int n = 1;; ++n) {
    const std::string s = core::SettingsStore::rig(n);
    bool enabled = st.ParseNumber(st.store.read(s, "Radio_enable", "0")) != 0;
    bool forDirection =
        st.ParseNumber(
            st.store.read(s, downlink ? "Radio_AutoSelDownlink" : "Radio_AutoSelUplink", "0")) != 0;
    if (enabled && forDirection) {
      // The defaults make a profile fail when a key is absent: empty satellite or mode texts
      // contain nothing, and the blank frequency text has neither "all" nor a digit.
      AutoSelConditions c{st.store.read(s, "Radio_AutoSelSats", ""),
                          st.store.read(s, "Radio_AutoSelModes", ""),
                          st.store.read(s, "Radio_AutoSelFreqs", " ")};
      if (AutoSelMatches(c, satellite, mode, f, firstnum)) return n;
    }
    // The search ends at the first number with no stored model, so profiles must be numbered
    // without gaps: with 1, 2 and 4 stored, 4 is never looked at.
    if (st.store.read(core::SettingsStore::rig(n + 1), "Radio_model", "-") == "-") return 0;
  }
}

void SwitchDownlinkRadio(RadioContext& st, const core::RadioSelection& chosen) {
  RadioChannel& down = st.DownlinkChannel;
  const RadioChannel& up = st.UplinkChannel;
  st.log.event("Downlink Radio Changed to " + chosen.text() + ", ");
  if (down.Handle != 0) {
    const ModelRow* row = st.models.find(down.Model);
    // Parking a radio the uplink still uses would disturb it, so it is skipped unless the model's
    // row asks for it.
    bool sharedWithUplink = down.Model == up.Model && down.Handle == up.Handle &&
                            !(row && row->parkSharedOnDownlinkChange);
    if (!sharedWithUplink) ParkDownlinkRadio(st);
  }
  if (down.AccPortAddress > 0) writeAccessory(st, down.AccPortAddress, 0);
  // A port also held by the uplink or the rotor stays open. The comparison needs the old handle,
  // so it comes before the handle is cleared.
  if (down.Handle != up.Handle && down.Handle != st.ports.RotorHandle) CloseChannelPort(st, down);
  down.Handle = 0;
  down.Number = 0;
  if (chosen.number == 0) return;

  if (OpenDownlinkPort(st, chosen.number) != 0) {
    down.Handle = 0;
    const std::string why = st.ports.lastOpenFailure.text();
    st.frmMessage.ShowMessage("Error opening\rDownlink Radio's Port " + why, 10);
    st.log.event("Error opening downlink radio's port, ");
    st.log.event("Downlink radio's port " + why + ", ");
    return;
  }
  // Opening can succeed and leave the handle 0; activation is then skipped, but the accessory byte
  // below is still written.
  if (down.Handle != 0) ActivateDownlinkRadio(st);

  int a = down.AccPortAddress;
  if (a == 0) return;
  // With one shared address, a plain write would drop the uplink's bits: uplink 1 and downlink 4
  // must go out as 5.
  if (a == up.AccPortAddress) down.AccPortValue = up.AccPortValue | down.AccPortValue;
  writeAccessory(st, a, down.AccPortValue);
}

void SwitchUplinkRadio(RadioContext& st, const core::RadioSelection& chosen) {
  RadioChannel& up = st.UplinkChannel;
  RadioChannel& down = st.DownlinkChannel;
  // Unlike the downlink's switch, this one has no per-model exception: a radio shared with the
  // downlink is never parked here.
  if (up.Handle != 0 && !(up.Model == down.Model && up.Handle == down.Handle)) ParkUplinkRadio(st);
  if (up.AccPortAddress > 0) writeAccessory(st, up.AccPortAddress, 0);
  if (up.Handle != down.Handle && up.Handle != st.ports.RotorHandle) CloseChannelPort(st, up);
  up.Handle = 0;
  up.Number = 0;
  if (chosen.number == 0) return;

  if (OpenUplinkPort(st, chosen.number) != 0) {
    up.Handle = 0;
    // Said as for the downlink: an uplink that silently stays unopened looks like a working one.
    const std::string why = st.ports.lastOpenFailure.text();
    st.frmMessage.ShowMessage("Error opening\rUplink Radio's Port " + why, 10);
    st.log.event("Uplink radio's port " + why + ", ");
    return;
  }
  if (up.Handle != 0) ActivateUplinkRadio(st);

  // Equal addresses include the case where both are 0, meaning no accessory port. Otherwise the
  // joined byte is kept in the downlink's value, as in SwitchDownlinkRadio.
  if (down.AccPortAddress == up.AccPortAddress) {
    if (down.AccPortAddress == 0) return;
    down.AccPortValue = up.AccPortValue | down.AccPortValue;
    writeAccessory(st, down.AccPortAddress, down.AccPortValue);
  } else if (up.AccPortAddress != 0) {
    writeAccessory(st, up.AccPortAddress, up.AccPortValue);
  }
}

}  // namespace vexo::radio
