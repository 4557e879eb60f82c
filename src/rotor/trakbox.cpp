/*
 * Passes host-mode, terminal-mode, position and read calls to the TrakBox driver with the
 * station's port settings. RotorReady goes false before a host-mode or position call, and
 * ErrorHandler, reached from inside it through the driver's callback, sees that and sets
 * ErrorHoldsRotor. endRotorExchange reads that flag afterwards, and ReleaseOperatorError clears it
 * once the message is closed.
 */
#include "rotor/trakbox.h"

#include "rotor/rotor_context.h"

namespace vexo::rotor {

namespace {

drivers::DriverContext driverContext(RotorContext& station) {
  return drivers::DriverContext::of(station);
}

// Plain true here would free the rotor while an error raised during the exchange is still on
// screen.
void endRotorExchange(RotorContext& station) {
  station.rotor.RotorReady = !station.rotor.ErrorHoldsRotor;
}

}  // namespace

drivers::TrakBoxLine TrakBoxOn(RotorContext& station, int handle) {
  // The callback keeps this pointer, so the station must outlive the returned line.
  RotorContext* s = &station;
  return {handle, station.ports.RotorPace, station.decimalSeparator.symbol,
          [s] { ErrorHandler(*s, "TrakBox comms.", 0); }};
}

void TBRotorSetHost(RotorContext& station, int handle) {
  station.rotor.RotorReady = false;
  drivers::TBSetHost(driverContext(station), TrakBoxOn(station, handle),
                     station.ports.RotorTimeout);
  endRotorExchange(station);
}

void TBRotorSetTerminal(RotorContext& station, int handle) {
  drivers::TBSetTerminal(driverContext(station), TrakBoxOn(station, handle));
}

void TBRotorSetAzEl(RotorContext& station, double az, double el, int handle) {
  station.rotor.RotorReady = false;
  drivers::TBSetAzEl(driverContext(station), TrakBoxOn(station, handle), az, el,
                     station.ports.RotorTimeout);
  endRotorExchange(station);
}

std::string TBRotorReadFrame(RotorContext& station, int handle) {
  return drivers::TBReadFrame(driverContext(station), TrakBoxOn(station, handle),
                              station.ports.RotorTimeout);
}

void ErrorHandler(RotorContext& station, const std::string& text, int fatal) {
  // Closing a fatal error's message ends the program: its button says so.
  station.frmMessage.showDirect(std::string(fatal ? "Fatal " : "") + "Error: " + text,
                                fatal ? "Quit" : "OK");
  // Inside a position or host-mode exchange the rotor stays held until the window closes.
  if (!station.rotor.RotorReady) station.rotor.ErrorHoldsRotor = true;
  if (fatal) station.rotor.FatalErrorPending = true;
}

void ReleaseOperatorError(RotorContext& station) {
  RotorState& r = station.rotor;
  // Without this test, closing some other message during an exchange would free the rotor too
  // early.
  if (r.ErrorHoldsRotor) {
    r.ErrorHoldsRotor = false;
    r.RotorReady = true;
  }
  if (r.FatalErrorPending) {
    // Cleared before posting, so a second close posts no second shutdown.
    r.FatalErrorPending = false;
    RotorContext* s = &station;
    station.os.loop.post([s] { s->ShutDown(); });
  }
}

void TrakBoxShutdownWait(RotorContext& station) {
  const int handle = station.ports.RotorHandle;
  if (station.rotor.settings.type != RotorInterface::TrakBox || handle == 0) return;
  core::FrmMessage& message = station.frmMessage;
  // A reply of 0 counts as no answer, like one without a number. The question is put once, and
  // reading goes on behind it.
  for (int reads = 1;; ++reads) {
    std::string reply = TBRotorReadFrame(station, handle);
    if (reads == 10)
      message.ask("Waiting for answer from TrakBox\r\rStop Waiting?", "Stop waiting",
                  "Keep waiting");
    if (station.LeadingNumberOf(reply).value_or(0) != 0 || reads > 65 || message.okPressed()) break;
  }
  message.hide();
  ports::WriteToPort(station, "Q", handle);
}

}  // namespace vexo::rotor
