/*
 * Turns tracking or displayed angles into one position command for the configured interface. A
 * tracking reading passes flip detection, the flip transform and step rounding before UpdateRotor;
 * displayed angles reach UpdateRotor through SendAnglesNow, which may open the port for that one
 * command. UpdateRotor turns, offsets and limits the angles, records them in RotorState and queues
 * sendPosition on the rotor's timeline. ResetFlipDetection has to run at a satellite change,
 * because the countdown and start azimuth it stores decide how the next readings are treated.
 */
#include "rotor/rotor_positioning.h"

#include <cmath>

#include "core/text_helpers.h"
#include "drivers/icom_civ.h"
#include "rotor/rotor_context.h"
#include "rotor/rotor_io.h"
#include "rotor/rotor_library.h"
#include "rotor/rotor_protocols.h"
#include "rotor/trakbox.h"

namespace vexo::rotor {

namespace {

constexpr const char* kCaptionRotor = "Rotor";
constexpr const char* kCaptionFlipped = "Rotor (Flipped)";
constexpr int kCivRotorAddress = 0xDD;

// An angle RoundToStep refuses stays unchanged in x, so the rotor still gets a position, just an
// unrounded one.
void stepRound(RotorContext& station, double& x, double step) {
  if (std::optional<double> r = RoundToStep(x, step)) {
    x = *r;
    return;
  }
  station.log.event("Rotor step" + core::NumberText(step) + " too small for angle" +
                    core::NumberText(x) + ", not rounded, ");
}

}  // namespace

// The whole text must match; for other text the 0 tells callers there is no parallel port to write
// to.
int ParallelBase(const std::string& rotorPort) {
  if (rotorPort == "LPT1 (378)") return 0x378;
  if (rotorPort == "LPT2 (278)") return 0x278;
  if (rotorPort == "LPT3 (3BC)") return 0x3BC;
  return 0;
}

// With a north stop, a pass starting at 350° and moving +2° heads for north from the west, so it
// flips; so does one starting at 10° and moving -1°. With a south stop, 170° moving +1° flips. A
// start at exactly 0° or 180° lies in neither half and gives false.
bool FlipDecision(float a0, float d, bool southStop) {
  const bool eastHalf = a0 > 0 && a0 < 180;
  const bool westHalf = a0 > 180 && a0 < 360;
  if (!southStop) return (westHalf && d >= 0) || (eastHalf && d <= 0);
  return (westHalf && d < 0) || (eastHalf && d >= 0);
}

// With step 5, 123.4 gives a quotient of 24.68, so 25 steps and 125°. The tie 12.5 / 5 = 2.5 goes
// to the even count 2 and gives 10°.
std::optional<double> RoundToStep(double x, double step) {
  if (step == 0) return x;
  const double q = x / step;
  // The limits are half a step wider than the 16-bit range because rounding follows: -32768.5
  // rounds to -32768 and is accepted, while 32767.5 rounds to 32768 and is refused by the next
  // check. Testing before rounding also keeps huge quotients out of the integer conversion.
  if (!(q >= -32768.5 && q <= 32767.5)) return std::nullopt;  // also refuses NaN
  const long long n = core::RoundHalfEven(q);
  if (n < -32768 || n > 32767) return std::nullopt;
  return static_cast<double>(n) * step;
}

void StepRoundAngles(RotorContext& station, double& az, double& el) {
  const double step = station.rotor.settings.stepDegrees;
  if (step == 0) return;
  stepRound(station, az, step);
  stepRound(station, el, step);
}

// FlipCountdown above 0 means readings are still being waited for, 0 means the next reading
// decides, and -1 means decided or switched off. An azimuth not known yet is stored as 0, which
// FlipDecision puts in neither half, so that pass is not flipped.
void ResetFlipDetection(RotorContext& station) {
  RotorState& r = station.rotor;
  if (r.settings.autoFlip) {
    r.FlipCountdown = 3;
    r.FlipStartAzimuth =
        static_cast<float>(station.state.azimuth().value_or(core::Degrees{0}).value);
  } else {
    r.FlipCountdown = -1;
    r.RotorFlipped = false;
  }
}

void TrackingAnglesToRotor(RotorContext& station) {
  RotorState& r = station.rotor;
  if (r.settings.type == RotorInterface::Unset) return;
  core::FrmMain& w = station.frmMain;
  // Angles the tracker has not given yet are no position: the rotor is not sent to 0°/0°.
  if (!station.state.azimuth() || !station.state.elevation()) return;
  // Once armed with 3, three readings return here without moving the rotor; the fourth finds 0,
  // makes the decision and goes on to be sent.
  if (r.FlipCountdown > 0) {
    --r.FlipCountdown;
    return;
  }
  if (r.FlipCountdown == 0) {
    const float a0 = r.FlipStartAzimuth;
    const float d = static_cast<float>(station.state.azimuth()->value - a0);
    r.RotorFlipped = FlipDecision(a0, d, r.settings.southStop);
    r.FlipCountdown = -1;
  }
  double az = station.state.azimuth()->value;
  double el = station.state.elevation()->value;
  if (r.RotorFlipped) {
    w.Frame1.setText(kCaptionFlipped);
    // Over the top, the same point in the sky is reached from the opposite azimuth: 200°/30°
    // becomes 20°/150°, and azimuth 100° becomes -80°, then 280°.
    el = 180 - el;
    az = az - 180;
    if (az < 0) az += 360;
  } else {
    w.Frame1.setText(kCaptionRotor);
  }
  // Tested after the flip decision and the caption, so both keep up with the pass while automatic
  // updating is off.
  if (!station.state.rotorAuto()) return;
  StepRoundAngles(station, az, el);
  UpdateRotor(station, az, el);
}

namespace {

// Sends a position to the interface, on the port open when it runs.
void sendPosition(RotorContext& station, RotorInterface type, double az, double el) {
  const int handle = station.ports.RotorHandle;
  const int base = ParallelBase(station.rotor.settings.port);
  switch (type) {
    case RotorInterface::TrakBox:
      if (handle != 0) TBRotorSetAzEl(station, az, el, handle);
      break;
    case RotorInterface::Gs232:
      if (handle != 0) GS232RotorSetAzEl(station, az, el, handle);
      break;
    case RotorInterface::Easycomm1:
      if (handle != 0) EASYCOMMIRotorSetAzEl(station, az, el, handle);
      break;
    // Azimuth and elevation share one number: 123° and 45° give 123 + 45000 = 45123. UpdateRotor's
    // limit of 450 keeps the azimuth below the thousands.
    case RotorInterface::CiV:
      // The position travels as one set-frequency command to the rotor's CI-V address.
      if (handle != 0)
        drivers::IC821RadioSetFreq(drivers::DriverContext::of(station), az + 1000 * el,
                                   kCivRotorAddress, 0, handle);
      break;
    case RotorInterface::FodTrack:
      if (base != 0) FODRotorSetAzEl(station, az, el, base);
      break;
    case RotorInterface::If100:
      if (base != 0) IF100RotorSetAzEl(station, az, el, base);
      break;
    case RotorInterface::Library:
      if (handle != 0) LibraryRotorSetAzEl(station, az, el);
      break;
    case RotorInterface::Unset:
    case RotorInterface::None:
    case RotorInterface::Other:
      break;
  }
}

}  // namespace

void UpdateRotor(RotorContext& station, double az, double el) {
  const RotorSettings& s = station.rotor.settings;
  const RotorInterface type = s.type;
  // Kept from before the south stop turn and the offsets, so RotorState can hold the requested
  // position beside the one commanded.
  const double askedAz = az, askedEl = el;
  // A half turn within the circle: 90° becomes 270° and 190° becomes 10°. GS-232 gets its azimuth
  // without this turn.
  if (s.southStop && type != RotorInterface::Gs232) az = az < 180 ? az + 180 : az - 180;
  az += s.azOffsetDegrees;
  el += s.elOffsetDegrees;

  const double range = s.maxAzimuthDegrees();
  // With a range of 360, 355° plus an offset of 10° wraps to 5°, while exactly 360° stays. The
  // wrap is applied once; whatever is still outside the range after it is clamped.
  if (az < 0) az += range;
  if (az > range) az -= range;
  if (az < 0) az = 0;
  if (az > range) az = range;
  if (el < 0) el = 0;
  if (el > 180) el = 180;

  // The gate comes before the recording below, so a closed gate leaves the last commanded position
  // in place.
  if (!station.state.rotorAuto() || !station.rotor.RotorReady) return;

  const int handle = station.ports.RotorHandle;
  const int base = ParallelBase(s.port);
  // Recorded only when the interface has a port to send on: a base address for the parallel types,
  // a handle for the others.
  if (s.parallelPort() ? base != 0 : handle != 0) {
    RotorState& r = station.rotor;
    r.Commanded = true;
    r.CommandedAz = az;
    r.CommandedEl = el;
    r.AskedAz = askedAz;
    r.AskedEl = askedEl;
  }
  // The command and its pause run on the rotor's timeline; a position still waiting there for
  // the command before it is replaced by this newer one.
  station.timelines.run(
      RotorLine(station), [&station, type, az, el] { sendPosition(station, type, az, el); },
      "position");
}

void SendShownAnglesToRotor(RotorContext& station) {
  // An angle not given (an empty field, a park angle left blank) is 0°, as it always was here.
  const core::Degrees zero{0};
  // Displayed angles go out as whole degrees, halves to even: 44.5° becomes 44°.
  const double az =
      static_cast<double>(core::RoundHalfEven(station.state.azimuth().value_or(zero).value));
  const double el =
      static_cast<double>(core::RoundHalfEven(station.state.elevation().value_or(zero).value));
  // Opening, sending and closing again follow the rotor's command in flight.
  station.timelines.run(RotorLine(station), [&station, az, el] { SendAnglesNow(station, az, el); });
}

void SendAnglesNow(RotorContext& station, double az, double el) {
  const RotorSettings& s = station.rotor.settings;
  ports::Ports& ports = station.ports;
  // Remembers whether the port was opened for this command; one that was already open stays open.
  bool opened = false;
  // The library type counts as named whatever its port text, since that may be a host:port that is
  // no serial port name.
  const bool portNamed = ports::NamesSerialPort(s.port) || s.type == RotorInterface::Library;
  if (portNamed && s.type != RotorInterface::None && ports.RotorHandle == 0) {
    OpenRotorPort(station);
    opened = true;
  }
  UpdateRotor(station, az, el);
  if (!opened) return;
  // A radio channel that shares the port object keeps it open.
  if (!(station.radioUsesHandle && station.radioUsesHandle(ports.RotorHandle)))
    CloseRotorPort(station);
  // Cleared for a shared port too: the radio keeps its port open, and the next call here looks the
  // handle up again.
  ports.RotorHandle = 0;
}

}  // namespace vexo::rotor
