// Rotor interface protocols that take a position without a dialogue.
//
// GS-232 and EASYCOMM-I send one text command on the rotor's serial port; FODTrack and
// IF-100 write byte sequences straight to a PC parallel port. Called by UpdateRotor with
// angles already prepared (azimuth 0..360, or 0..450 with "Az. 450deg.", elevation 0..180,
// degrees). None of them reads a reply. The command builders are separate pure functions so
// the exact bytes can be checked without a port.
//
// Also here: TBRotorPaceDown, the per-character pause of the paced interfaces.
//
// Choices:
// - A parallel-interface count above 255 (only possible for an IF-100 450-degree azimuth
//   above about 405 degrees) is clamped to 255 and logged, so it never spills into the
//   elevation byte of the interface word.
// - Pauses end when the clock reaches start + delay; they sleep, they do not poll.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vexo::rotor {

struct RotorContext;

// Scale factors from degrees to the 8-bit counts of the parallel interfaces.
inline constexpr double kAzCount360 = 0.70833;
inline constexpr double kAzCount450 = 0.56667;
inline constexpr double kElCount = 1.4166;
inline constexpr double kGs232Az450 = 0.8;

// Halves to even, as a 16-bit signed value (saturating at the 16-bit limits).
int Round16(double value);

// "W123 045" + CR.
std::string Gs232Command(double az, double el, bool az450);
// "AZ123.4 EL45 " + CR LF.
std::string EasycommCommand(double az, double el);
// Angle rounded to tenths, plain decimal without leading zero or trailing zeros (".5", "45").
std::string EasycommAngle(double degrees);

// One parallel-port write: offset from the base address and the byte.
struct PortWrite8 {
  int offset;
  std::uint8_t value;
  friend bool operator==(const PortWrite8&, const PortWrite8&) = default;
};
struct ParallelSequence {
  std::vector<PortWrite8> writes;
  int azCount = 0;     // as sent
  int elCount = 0;     // as sent
  int rawAzCount = 0;  // before clamping to 0..255
  int rawElCount = 0;
};
ParallelSequence FodTrackSequence(double az, double el, bool az450);
ParallelSequence If100Sequence(double az, double el, bool az450);

// The station-level operations.
void GS232RotorSetAzEl(RotorContext& station, double az, double el, int handle);
void EASYCOMMIRotorSetAzEl(RotorContext& station, double az, double el, int handle);
void FODRotorSetAzEl(RotorContext& station, double az, double el, int baseAddress);
void IF100RotorSetAzEl(RotorContext& station, double az, double el, int baseAddress);
// Returns once more than `DelaySecs` seconds have passed.
void TBRotorPaceDown(RotorContext& station, float DelaySecs);

}  // namespace vexo::rotor
