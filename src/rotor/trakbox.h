// The TrakBox dialogue: a controller box on a serial port that turns the rotor and sets the
// frequencies and modes of the radios connected to it.
//
// In host mode the box answers every command with text ending in the prompt "Box>>". The
// rotor side is used by UpdateRotor (TBRotorSetAzEl) and the rotor port opening
// (TBRotorSetHost); the satellite change restores terminal mode before closing the port;
// shut-down waits for the box and releases it (TrakBoxShutdownWait). The radio side is used
// by the radio engine like a radio driver for the model "TrakBox". Every character goes out
// followed by the rotor pace; replies are read until the prompt or a time-out that counts
// from the last byte received.
//
// Reply texts: "00:" no prompt before the time-out, "01:" acknowledged, "02:" the reply
// contains "error" (any case), "1020: az el" a position report, each angle as "##0.0".
//
// Choices:
// - ErrorHandler does not run a nested event loop: it shows the message window directly and
//   returns. RotorReady stays false until the operator closes the window, so UpdateRotor
//   sends no position meanwhile, and every other handler (timers included) keeps running on
//   the one engine loop without being re-entered.
// - A box that keeps sending position reports is read for at most kMaxPositionReports
//   replies after a position command; then the exchange counts as failed, so a chattering
//   box cannot hold the engine thread forever. Likewise one reply ends after 4096 bytes
//   without the prompt (and reads as "00:"), whatever the time-out from the last byte says.
// - The frequency is rounded to the 10 Hz unit with halves to even.
#pragma once

#include <string>

namespace vexo::core {
class Station;
}

namespace vexo::rotor {

inline constexpr int kMaxPositionReports = 64;

// Pure helpers: the command texts (without pacing) and the reply classification.
std::string TBPositionCommand(double az, double el);        // "AZ123 EL45\r", el folded to 0..90
std::string TBFrequencyCommand(char direction, double hz);  // 'D' or 'U': "FD14590000\r"
std::string TBModeCommand(char direction, const std::string& mode);  // "MDUSB\r"
// Classifies everything received for one reply; numbers are read with the decimal
// `separator`. Sets *missingEl when a position report lacks "EL=" after its azimuth.
std::string TBClassifyReply(const std::string& received, const std::string& separator,
                            bool* missingEl = nullptr);

// Host and terminal mode, position (rotor side: time-out RotorTimeout).
void TBRotorSetHost(core::Station& station, int Handle);
void TBRotorSetTerminal(core::Station& station, int Handle);
void TBRotorSetAzEl(core::Station& station, double az, double el, int Handle);
std::string TBRotorReadFrame(core::Station& station, int Handle);

// Radio side (time-out CommandDelay of the handle). Freq in Hz.
void TBRadioSetRXFreq(core::Station& station, double Freq, int Handle);
void TBRadioSetTXFreq(core::Station& station, double Freq, int Handle);
void TBRadioSetRXMode(core::Station& station, const std::string& mode, int Handle);
void TBRadioSetTXMode(core::Station& station, const std::string& mode, int Handle);
std::string TBRadioReadFrame(core::Station& station, int Handle);

// Shows "Error: " + text (with "Fatal " in front when fatal) and holds the rotor until the
// operator closes the message window; a fatal error then shuts the program down.
void ErrorHandler(core::Station& station, const std::string& text, int fatal);

// The message window was closed: a rotor held by an operator error is free again; after a
// fatal error the program shuts down.
void ReleaseOperatorError(core::Station& station);

// Shut-down: when the rotor type is "TrakBox" and its port is open, reads replies until one
// starts with a non-zero number, the operator answers "OK" to the message shown after the
// 10th read, or 66 have been read; then sends "Q" alone.
void TrakBoxShutdownWait(core::Station& station);

}  // namespace vexo::rotor
