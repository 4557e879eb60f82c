/*
 * Encodes a position as the text or port writes of one interface and sends it. The builders up to
 * If100Sequence compute the output without touching a port; the station-level functions below them
 * write it, add the pauses and log counts that had to be clamped. Both parallel builders return
 * raw and clamped counts together, and the senders compare the two to detect clamping.
 */
#include "rotor/rotor_protocols.h"

#include <cerrno>
#include <cstdlib>

#include "core/text_helpers.h"
#include "ports/parallel_byte.h"
#include "rotor/rotor_context.h"
#include "rotor/rotor_io.h"

namespace vexo::rotor {

namespace {

// Text already at or over the width is returned whole, not cut.
std::string padLeft(std::string s, std::size_t width, char fill = '0') {
  if (s.size() < width) s.insert(0, width - s.size(), fill);
  return s;
}

// The minus sign counts towards the width: 5 gives "005" and -5 gives "-05" for width 3.
std::string padded(int n, std::size_t width) {
  if (n < 0) return "-" + padLeft(std::to_string(-static_cast<long>(n)), width - 1);
  return padLeft(std::to_string(n), width);
}

int clampCount(int count) {
  return count < 0 ? 0 : count > 255 ? 255 : count;
}

// Offset 0 is the parallel port's data register and offset 2 its control register. The data byte
// is written between two control bytes, so it is in place when the control lines change.
void strobe(std::vector<PortWrite8>& w, int control, int data, int controlAfter) {
  w.push_back({2, static_cast<std::uint8_t>(control)});
  w.push_back({0, static_cast<std::uint8_t>(data)});
  w.push_back({2, static_cast<std::uint8_t>(controlAfter)});
}

void logClamp(RotorContext& station, const char* what, int raw, int sent) {
  station.log.event(std::string(what) + " count " + std::to_string(raw) +
                    " out of range, sent as " + std::to_string(sent) + ", ");
}

void writeSequence(RotorContext& station, const ParallelSequence& seq, int base) {
  for (const PortWrite8& w : seq.writes) WritePortByte(station, base + w.offset, w.value);
}

}  // namespace

// Saturates where RoundToStep refuses, so a protocol always gets a number to send.
int Round16(double value) {
  long long n = core::RoundHalfEven(value);
  if (n < -32768) return -32768;
  if (n > 32767) return 32767;
  return static_cast<int>(n);
}

std::string Gs232Command(double az, double el, bool az450) {
  // Squeezes 0..450 into 0..360: 450° is sent as 360 and 100° as 80.
  if (az450) az = Round16(az * kGs232Az450);
  return "W" + padded(Round16(az), 3) + " " + padded(Round16(el), 3) + "\r";
}

std::string EasycommAngle(double degrees) {
  long long tenths = core::RoundHalfEven(degrees * 10);
  std::string sign = tenths < 0 ? "-" : "";
  long long a = std::llabs(tenths);
  long long whole = a / 10, frac = a % 10;
  if (frac == 0) return sign + std::to_string(whole);
  return sign + (whole == 0 ? std::string() : std::to_string(whole)) + "." + std::to_string(frac);
}

std::string EasycommCommand(double az, double el) {
  return "AZ" + EasycommAngle(az) + " EL" + EasycommAngle(el) + " \r\n";
}

ParallelSequence FodTrackSequence(double az, double el, bool az450) {
  ParallelSequence s;
  // Each scale maps full travel to 255: 360 * 0.70833, 450 * 0.56667 and 180 * 1.4166 all round to
  // it.
  s.rawAzCount = Round16(az * (az450 ? kAzCount450 : kAzCount360));
  s.rawElCount = Round16(el * kElCount);
  s.azCount = clampCount(s.rawAzCount);
  s.elCount = clampCount(s.rawElCount);
  // Azimuth goes first, with control 3 then 2, and elevation second, with 1 then 0: bit 1 tells
  // the two apart while bit 0 drops. FODRotorSetAzEl relies on this order of three writes each.
  strobe(s.writes, 3, s.azCount, 2);
  strobe(s.writes, 1, s.elCount, 0);
  return s;
}

ParallelSequence If100Sequence(double az, double el, bool az450) {
  ParallelSequence s;
  // The 450° scale starts 45° below zero: 0° gives count 26, 405° gives 255, and 450° gives 281,
  // which is clamped.
  s.rawAzCount = az450 ? Round16((az + 45) * kAzCount450) : Round16(az * kAzCount360);
  s.rawElCount = Round16(el * kElCount);
  s.azCount = clampCount(s.rawAzCount);
  s.elCount = clampCount(s.rawElCount);
  // Elevation fills the high byte. For 180°/45° on the 360° scale the counts are 127 and 64, so
  // the word is 64 * 256 + 127 = 16511.
  unsigned word = static_cast<unsigned>(s.elCount) * 256u + static_cast<unsigned>(s.azCount);
  // The highest bit goes first, so elevation precedes azimuth. Each bit is written with the clock
  // low, high and low again while the data line holds still.
  for (int bit = 15; bit >= 0; --bit) {
    std::uint8_t d = (word >> bit) & 1u;  // data line, bit 1 the clock, bit 3 held high
    s.writes.push_back({0, static_cast<std::uint8_t>(8 | d)});
    s.writes.push_back({0, static_cast<std::uint8_t>(10 | d)});
    s.writes.push_back({0, static_cast<std::uint8_t>(8 | d)});
  }
  // Ends with clock and data low, after 48 writes for the 16 bits.
  s.writes.push_back({0, 8});
  return s;
}

void GS232RotorSetAzEl(RotorContext& station, double az, double el, int handle) {
  PortWrite(station, Gs232Command(az, el, station.rotor.settings.azimuth450), handle);
  TBRotorPaceDown(station, station.ports.RotorTimeout);
}

void EASYCOMMIRotorSetAzEl(RotorContext& station, double az, double el, int handle) {
  const std::string cmd = EasycommCommand(az, el);
  // The pace follows each character, the last one included, before the time-out. The 15 characters
  // of "AZ123.4 EL45 " with CR LF take 1.5 s at the longest pace of 0.1 s.
  for (char c : cmd) {
    PortWrite(station, std::string_view(&c, 1), handle);
    TBRotorPaceDown(station, station.ports.RotorPace);
  }
  TBRotorPaceDown(station, station.ports.RotorTimeout);
}

void FODRotorSetAzEl(RotorContext& station, double az, double el, int baseAddress) {
  const bool az450 = station.rotor.settings.azimuth450;
  ParallelSequence seq = FodTrackSequence(az, el, az450);
  if (seq.azCount != seq.rawAzCount)
    logClamp(station, "FODTrack azimuth", seq.rawAzCount, seq.azCount);
  if (seq.elCount != seq.rawElCount)
    logClamp(station, "FODTrack elevation", seq.rawElCount, seq.elCount);
  const auto& w = seq.writes;
  // Writes 0 to 2 are the azimuth strobe and 3 to 5 the elevation strobe; the count is shown
  // between them, in 360° mode only.
  for (std::size_t i = 0; i < 3; ++i) WritePortByte(station, baseAddress + w[i].offset, w[i].value);
  if (!az450) station.frmMain.AzRaw.setText(std::to_string(seq.azCount));
  for (std::size_t i = 3; i < 6; ++i) WritePortByte(station, baseAddress + w[i].offset, w[i].value);
}

void IF100RotorSetAzEl(RotorContext& station, double az, double el, int baseAddress) {
  ParallelSequence seq = If100Sequence(az, el, station.rotor.settings.azimuth450);
  if (seq.azCount != seq.rawAzCount)
    logClamp(station, "IF-100 azimuth", seq.rawAzCount, seq.azCount);
  if (seq.elCount != seq.rawElCount)
    logClamp(station, "IF-100 elevation", seq.rawElCount, seq.elCount);
  writeSequence(station, seq, baseAddress);
}

void TBRotorPaceDown(RotorContext& station, float DelaySecs) {
  PauseFor(station, DelaySecs);
}

}  // namespace vexo::rotor
