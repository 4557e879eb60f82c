// Ground: what every engine subsystem stands on.
//
// The platform facilities, the settings store, the logs, the station's live state (typed
// values; the main window shows them), the main window, the operator message window,
// the single-pass state, number parsing with the live decimal separator, and the program's
// end. The Station owns all of these; each subsystem's context derives from Ground and holds
// references to its own state besides, so no subsystem ever sees the whole Station.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "core/event_log.h"
#include "core/frm_main.h"
#include "core/link_settings.h"
#include "core/message_window.h"
#include "core/settings_store.h"
#include "core/station_state.h"
#include "core/text_helpers.h"
#include "core/timelines.h"
#include "core/window_model.h"
#include "platform/services.h"

namespace vexo::core {

struct Ground {
  platform::Services& os;
  SettingsStore& store;
  EventLog& log;
  FrmMain& frmMain;
  StationState& state;   // the live state: satellite, angles, frequencies, modes
  Timelines& timelines;  // device work that waits runs there (its clock is os.clock)
  FrmMessage& frmMessage;
  int& SinglePassState;  // 0 off, 2 requested and no satellite yet, 1 satellite seen
  const DecimalSeparator& decimalSeparator;  // the live one (core::LinkSettings)
  const bool& endedFlag;                     // set once the program has ended

  // Number parsing with the live decimal separator.
  double ParseNumber(std::string_view text) const;
  std::optional<double> LeadingNumberOf(std::string_view text) const;
  std::optional<LeadingNumber> LeadingNumberSpan(std::string_view text) const;

  bool ended() const { return endedFlag; }
  // The orderly end of the program (shut-down); filled in by the station.
  void ShutDown() const {
    if (shutDown) shutDown();
  }
  std::function<void()> shutDown;
};

}  // namespace vexo::core
