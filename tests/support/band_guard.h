// The band guard of the station test fixtures: every frequency that reaches a simulated radio
// lies inside that model's bands. A station that sends another one has a fault even where the
// radio refuses it, so a fixture fails the test at its end, naming the radio and the values.
// A test that sends one on purpose (a refusal) opts out with the fixture's allowOutOfBand().
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/sim_serial.h"

namespace vexo::testing {

// One failure per radio that was sent frequencies outside its bands: `where` names the radio
// ("IC-910 on COM1"), followed by the first few values and how many there were.
inline void ExpectInBand(const std::string& where, const std::vector<long long>& outOfBand) {
  if (outOfBand.empty()) return;
  std::string values;
  for (std::size_t i = 0; i < outOfBand.size() && i < 5; ++i)
    values += (i ? ", " : "") + std::to_string(outOfBand[i]) + " Hz";
  if (outOfBand.size() > 5) values += ", ...";
  ADD_FAILURE() << where << " was sent " << outOfBand.size()
                << " frequencies outside its bands: " << values;
}

// Every radio attached to the simulated serial ports so far.
inline void ExpectInBand(const sim::SimSerialProvider& serial) {
  for (const auto& [com, device] : serial.attached())
    ExpectInBand(device->model() + " on COM" + std::to_string(com), device->outOfBand());
}

}  // namespace vexo::testing
