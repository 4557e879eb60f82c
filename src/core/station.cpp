/*
 * Builds the station's object graph, connects the main window's menus and close event to it, and
 * stops the event loop when the program ends. The members are built first; wireCore then sets the
 * handlers and hands the Station to each module's Wire function. The handlers run later, on window
 * events, and act on this same Station.
 */
#include "core/station.h"

#include <filesystem>

#include "core/lifecycle.h"
#include "core/text_helpers.h"
#include "radio/radio_wiring.h"
#include "rotor/frm_rotor.h"
#include "server/dde_servers.h"
#include "tracking/tracking_link.h"

namespace vexo::core {

// The gates read the check boxes each time they are called, not once here. frmRadio and frmDdelink
// are declared before log, so they exist when it is built.
Station::Station(const platform::Services& services, std::string logDirectory)
    : os(services),
      store(services.settings),
      frmMain(services.loop, services.clock),
      frmMessage(services.loop, services.clock, services.desktop),
      log(services.clock,
          EventLog::Gates{[this] { return frmRadio.CheckLog.checked(); },
                          [this] { return frmRadio.CheckLogCom.checked(); },
                          [this] { return frmDdelink.CheckLog.checked(); }},
          std::move(logDirectory)) {
  wireCore();
}

Station::~Station() = default;

double Station::Cdbl2(std::string_view text) const {
  return core::Cdbl2(text, frmDdelink.Decimal.text());
}

std::optional<double> Station::Firstnum(std::string_view text) const {
  return core::Firstnum(text, frmDdelink.Decimal.text());
}

std::string HelpFile(const std::string& name, const std::string& installedDirectory) {
  // With an error code, a failed lookup counts as "not there" instead of throwing, and the search
  // moves on to the next choice.
  std::error_code ec;
  if (std::filesystem::exists(name, ec) || installedDirectory.empty()) return name;
  std::string installed = installedDirectory + "/" + name;
  return std::filesystem::exists(installed, ec) ? installed : name;
}

std::string HelpFile(const std::string& name) {
#ifdef VEXO_HELP_DIR
  return HelpFile(name, VEXO_HELP_DIR);
#else
  return HelpFile(name, "");
#endif
}

void Station::endProgram() {
  // Set before the timers stop and the loop is told to quit, so ended() is already true during
  // those calls.
  ended_ = true;
  frmMain.DDEPollTimer.setEnabled(false);
  frmMain.RadioControlLoopTimer.setEnabled(false);
  frmMain.RadioTimer.setEnabled(false);
  frmMain.SliderTimer.setEnabled(false);
  frmMessage.MessageTimer.setEnabled(false);
  os.loop.quit();
}

// The handlers capture this, so the Station must stay at one address; its deleted copy operations
// see to that.
void Station::wireCore() {
  frmMain.MenuClose.onClick = [this] { ShutDown(*this); };
  frmMain.onClose = [this] { ShutDown(*this); };
  frmMain.MenuSettingsRotor.onClick = [this] { frmRotor.show(); };
  frmMain.MenuSettingsRadio.onClick = [this] { frmRadio.show(); };
  frmMain.MenuSettingsDdeLink.onClick = [this] { frmDdelink.show(); };
  frmMain.MenuHelpFile.onClick = [this] { os.desktop.openDocument(HelpFile("readme.txt")); };
  frmMain.MenuHelpFileSpanish.onClick = [this] { os.desktop.openDocument(HelpFile("leeme.txt")); };
  frmMain.MenuHelpAbout.onClick = [this] { frmAbout1.show(); };
  tracking::Wire(*this);
  radio::Wire(*this);
  rotor::Wire(*this);
  server::Wire(*this);
}

}  // namespace vexo::core
