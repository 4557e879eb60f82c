/*
 * Checks and logs port writes, then recovers rotor positions by searching the log backwards for a
 * complete command. Both decoders first reduce the log to the registers they need, so writes to
 * other ports may lie in between.
 */
#include "sim/parallel_recorder.h"

#include <cerrno>

namespace vexo::sim {

int ParallelRecorder::writeByte(std::uint16_t address, std::uint8_t value) {
  // With base 0x378, 0x378 and 0x37A pass but 0x379 is refused. The `address >= 2` test keeps the
  // subtraction from going below zero.
  const bool configured =
      bases_.count(address) != 0 || (address >= 2 && bases_.count(address - 2) != 0);
  if (!configured) {
    ++refused_;
    return ENXIO;
  }
  writes_.push_back({address, value});
  return 0;
}

std::optional<std::uint8_t> ParallelRecorder::last(std::uint16_t address) const {
  for (auto it = writes_.rbegin(); it != writes_.rend(); ++it)
    if (it->address == address) return it->value;
  return std::nullopt;
}

std::optional<RotorCounts> ParallelRecorder::lastFodTrack(std::uint16_t base) const {
  std::vector<ParallelWrite> own;
  for (const ParallelWrite& w : writes_)
    if (w.address == base || w.address == base + 2) own.push_back(w);
  const std::uint16_t ctl = base + 2;
  // The six-write window slides back from the newest write, so an unfinished sequence at the end
  // is passed over.
  for (std::size_t end = own.size(); end >= 6; --end) {
    const ParallelWrite* s = &own[end - 6];
    if (s[0] == ParallelWrite{ctl, 3} && s[1].address == base && s[2] == ParallelWrite{ctl, 2} &&
        s[3] == ParallelWrite{ctl, 1} && s[4].address == base && s[5] == ParallelWrite{ctl, 0})
      return RotorCounts{s[1].value, s[4].value};
  }
  return std::nullopt;
}

std::optional<RotorCounts> ParallelRecorder::lastIf100(std::uint16_t base) const {
  std::vector<std::uint8_t> own;
  for (const ParallelWrite& w : writes_)
    if (w.address == base) own.push_back(w.value);
  // 16 groups (bit set up, clock high, clock low) and the final idle byte.
  for (std::size_t end = own.size(); end >= 49; --end) {
    const std::uint8_t* s = &own[end - 49];
    if (s[48] != 8) continue;
    unsigned word = 0;
    bool ok = true;
    for (int i = 0; i < 16 && ok; ++i) {
      const std::uint8_t a = s[3 * i], b = s[3 * i + 1], c = s[3 * i + 2];
      const unsigned bit = a & 1u;
      // A one bit must appear as 9, 11, 9 and a zero bit as 8, 10, 8.
      ok = (a & ~1u) == 8 && b == (10 | bit) && c == a;
      word = (word << 1) | bit;
    }
    // The word 0x5AB4 gives azimuth 180 (0xB4) and elevation 90 (0x5A).
    if (ok) return RotorCounts{static_cast<int>(word & 0xFF), static_cast<int>(word >> 8)};
  }
  return std::nullopt;
}

}  // namespace vexo::sim
