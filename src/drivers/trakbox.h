// The TrakBox dialogue: a controller box on a serial port that turns the rotor and sets the
// frequencies and modes of the radios connected to it.
//
// In host mode the box answers every command with text ending in the prompt "Box>>". Every
// character goes out followed by the rotor pace; replies are read until the prompt or a
// time-out that counts from the last byte received. The rotor side (host and terminal mode,
// positions, the shut-down wait) is driven by the rotor, which keeps the rotor's readiness
// around these exchanges; the radio side is a radio driver for the model "TrakBox".
//
// Reply texts: "00:" no prompt before the time-out, "01:" acknowledged, "02:" the reply
// contains "error" (any case), "1020: az el" a position report, each angle as "##0.0".
//
// Choices:
// - A box that keeps sending position reports is read for at most kMaxPositionReports
//   replies after a position command; then the exchange counts as failed, so a chattering
//   box cannot hold the engine thread forever. Likewise one reply ends after 4096 bytes
//   without the prompt (and reads as "00:"), whatever the time-out from the last byte says.
// - The frequency is rounded to the 10 Hz unit with halves to even; a negative one (or a NaN)
//   is sent as 0, never with a sign.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "drivers/driver_conventions.h"

namespace vexo::drivers {

inline constexpr int kMaxPositionReports = 64;

// Pure helpers: the command texts (without pacing) and the reply classification.
std::string TBPositionCommand(double az, double el);        // "AZ123 EL45\r", el folded to 0..90
std::string TBFrequencyCommand(char direction, double hz);  // 'D' or 'U': "FD14590000\r"
std::string TBModeCommand(char direction, const std::string& mode);  // "MDUSB\r"
// Classifies everything received for one reply; numbers are read with the decimal
// `separator`. Sets *missingEl when a position report lacks "EL=" after its azimuth.
std::string TBClassifyReply(const std::string& received, const std::string& separator,
                            bool* missingEl = nullptr);

// The box as one exchange sees it: its port, the pause after each character, the decimal
// separator replies are read with, and what to do when a position report lacks its
// elevation (the rotor raises an operator error).
struct TrakBoxLine {
  int handle = 0;
  double pace = 0;  // seconds after each character
  std::string separator = ".";
  std::function<void()> missingElevation;
};

// Each character of `text` followed by the pace.
void TBSendPaced(const DriverContext& ctx, const TrakBoxLine& box, std::string_view text);
// One reply, classified; `timeout` counts from the last byte received.
std::string TBReadFrame(const DriverContext& ctx, const TrakBoxLine& box, double timeout);
// The first word of a reply text as a number (0 when it is beyond an int).
int TBReplyNumber(const std::string& reply, const std::string& separator);

// Rotor side (time-out `timeout`, the rotor's RotorTimeout). Whether the box acknowledged.
bool TBSetHost(const DriverContext& ctx, const TrakBoxLine& box, double timeout);
void TBSetTerminal(const DriverContext& ctx, const TrakBoxLine& box);
bool TBSetAzEl(const DriverContext& ctx, const TrakBoxLine& box, double az, double el,
               double timeout);

// Radio side (time-out CommandDelay of the handle). Freq in Hz.
void TBRadioSetRXFreq(const DriverContext& ctx, const TrakBoxLine& box, double freq);
void TBRadioSetTXFreq(const DriverContext& ctx, const TrakBoxLine& box, double freq);
void TBRadioSetRXMode(const DriverContext& ctx, const TrakBoxLine& box, const std::string& mode);
void TBRadioSetTXMode(const DriverContext& ctx, const TrakBoxLine& box, const std::string& mode);
std::string TBRadioReadFrame(const DriverContext& ctx, const TrakBoxLine& box);

}  // namespace vexo::drivers
