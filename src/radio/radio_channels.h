// Radio channels: what is known of the radio selected for each direction, and the openers
// that load a channel from its radio profile and give it a port object.
//
// Callers: the radio-change handlers and the satellite change open the channels; the radio
// engine reads them at every command.
#pragma once

#include <string>

namespace vexo::radio {

struct RadioContext;

// What is known of the radio selected for one direction.
struct RadioChannel {
  int Number = 0;  // the radio profile (Rig<n>) the channel was switched to, 0 = none
  int Handle = 0;  // PortHandle 1..3, 0 = no port and no active radio
  int ComPort = 0;
  std::string Model = "None";
  long Baud = 0;    // bits per second
  int Address = 0;  // Icom CI-V address
  int Bidir = 0;    // 1 = replies may be read
  int TncUpDn = 0;  // downlink only
  double LO = 0;    // converter local oscillator, MHz; 0 = none
  int Split = 0;
  int AccPortAddress = 0;  // accessory parallel port I/O address, 0 = none
  int AccPortValue = 0;
  double FilterKHz = 0;  // downlink only, kHz
  int Volume = 0;        // downlink only
};

// The control loop's interval when the master radio's profile gives none it can use.
inline constexpr int kDefaultLoopIntervalMs = 1000;

// Load the channel from the radio profile named by DownlinkIndex / UplinkIndex and give it a
// working port. Opening the master radio's channel also sets the control loop's interval
// from its "Radio_delay" (ms); an absent, blank, zero or oversized value gives the default
// interval and an event line. 0 on success (Handle is then 1..3), else non-zero: an error number,
// or -1 when no port object could open the radio's COM port.
int OpenDownlinkPort(RadioContext& station, int radioNumber);
int OpenUplinkPort(RadioContext& station, int radioNumber);
// Closes the port of a channel: its port object, and what a model's own opener took.
void CloseChannelPort(RadioContext& station, RadioChannel& ch);

}  // namespace vexo::radio
