// The Icom PCR-1000 receiver (its own protocol, not CI-V). Its rules in the radio settings
// window: filters and volume apply, and the receiver always runs at 9600 baud.
#include "radio/models/family.h"

namespace vexo::radio {

namespace {
constexpr Rule E = Rule::Enable, D = Rule::Disable, C = Rule::CheckDisable,
               U = Rule::UncheckDisable;
}  // namespace

Family PcrFamily() {
  Family f;
  f.name = "PCR";
  f.listed = {{10, "PCR-1000"}};
  f.windowRules = {{{"PCR-1000"}, D, C, E, E, U, D, "9600"}};
  return f;
}

}  // namespace vexo::radio
