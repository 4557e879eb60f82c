// The link window and the satellite table as the source of core::LinkSettings: the one place
// where their fields become the typed settings the tracking link and the endpoints use.
//
// The settings are derived again at every change of a field of either window (the operator's
// edit, a format's defaults filled in, the stored settings shown at start-up and at Close, a
// satellite table entry selected), and when a window is shown or hidden. A changed decimal
// separator therefore re-reads the numbers of both windows at once.
//
// Parsing as the station always has: the query interval and the table's frequencies with
// ParseNumber and the window's separator (empty or garbage reads 0); a port number only as
// plain digits 1..65535 within blanks (0 otherwise); the address and the allowed users with
// blanks and tabs trimmed.
#pragma once

#include "core/link_settings.h"
#include "tracking/frm_ddelink.h"
#include "tracking/frm_sats.h"

namespace vexo::tracking {

// The link window's fields as settings (the satellite entry left as it is).
void ReadLinkWindow(const FrmDdelink& window, core::LinkSettings& settings);
// The satellite table window's selected entry, numbers read with `separator`.
core::SatelliteTableEntry SelectedSatelliteEntry(const FrmSats& window,
                                                 const core::DecimalSeparator& separator);

class LinkSettingsBinding {
 public:
  LinkSettingsBinding(FrmDdelink& link, FrmSats& sats, core::LinkSettings& settings);
  LinkSettingsBinding(const LinkSettingsBinding&) = delete;
  LinkSettingsBinding& operator=(const LinkSettingsBinding&) = delete;
  ~LinkSettingsBinding();

 private:
  void derive();
  FrmDdelink& link_;
  FrmSats& sats_;
  core::LinkSettings& settings_;
  int linkToken_ = 0;
  int satsToken_ = 0;
};

}  // namespace vexo::tracking
