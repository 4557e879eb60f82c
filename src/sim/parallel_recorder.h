// ParallelRecorder: the simulated parallel port; records every (address, byte) write.
//
// Like the real port it only accepts the data and control registers of its configured base
// addresses (by default 0x378, 0x278 and 0x3BC, each base and base + 2); any other address is
// refused with ENXIO and nothing is recorded. Decoders turn the FODTrack strobe sequence and
// the IF-100 serial word back into the azimuth and elevation counts the rotor would take, so
// tests and the demo can see where the antenna was sent.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "platform/parallel_port.h"

namespace vexo::sim {

struct ParallelWrite {
  std::uint16_t address;
  std::uint8_t value;
  friend bool operator==(const ParallelWrite&, const ParallelWrite&) = default;
};

struct RotorCounts {
  int az;  // 0..255
  int el;  // 0..255
  friend bool operator==(const RotorCounts&, const RotorCounts&) = default;
};

class ParallelRecorder : public platform::ParallelPort {
 public:
  ParallelRecorder() : bases_{0x378, 0x278, 0x3BC} {}
  explicit ParallelRecorder(std::set<std::uint16_t> bases) : bases_(std::move(bases)) {}

  int writeByte(std::uint16_t address, std::uint8_t value) override;

  const std::vector<ParallelWrite>& writes() const { return writes_; }
  void clear() { writes_.clear(); }
  int refused() const { return refused_; }
  // The last byte written to `address`, if any.
  std::optional<std::uint8_t> last(std::uint16_t address) const;

  // The counts of the last complete FODTrack sequence on `base` (six writes: 3 to base+2,
  // azimuth to base, 2 to base+2, 1 to base+2, elevation to base, 0 to base+2).
  std::optional<RotorCounts> lastFodTrack(std::uint16_t base) const;
  // The counts of the last complete IF-100 word on `base` (sixteen clocked bits, most
  // significant first, elevation in the high byte, then the idle byte 8).
  std::optional<RotorCounts> lastIf100(std::uint16_t base) const;

 private:
  std::set<std::uint16_t> bases_;
  std::vector<ParallelWrite> writes_;
  int refused_ = 0;
};

}  // namespace vexo::sim
