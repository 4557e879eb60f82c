// The AOR receivers AR-8000 and AR-5000. Their rules in the radio settings window.
#include "radio/models/family.h"

namespace vexo::radio {

namespace {
constexpr Rule E = Rule::Enable, D = Rule::Disable, C = Rule::CheckDisable,
               U = Rule::UncheckDisable;
}  // namespace

Family AorFamily() {
  Family f;
  f.name = "AOR";
  f.listed = {{18, "AR-5000"}, {19, "AR-8000"}};
  f.windowRules = {{{"AR-8000"}, D, C, D, D, U, D}, {{"AR-5000"}, D, U, E, D, U, D}};
  return f;
}

}  // namespace vexo::radio
