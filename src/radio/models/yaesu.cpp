// The Yaesu family: FT-847, FT-736, FT-100, FT-817, FT-897 and the receivers VR-5000 and
// FRG-9600. Their rules in the radio settings window.
#include "radio/models/family.h"

namespace vexo::radio {

namespace {
constexpr Rule E = Rule::Enable, D = Rule::Disable, C = Rule::CheckDisable,
               U = Rule::UncheckDisable;
}  // namespace

Family YaesuFamily() {
  Family f;
  f.name = "Yaesu";
  f.listed = {{11, "FT-847"}, {12, "FT-736"},   {13, "FT-100"}, {14, "FT-817"},
              {15, "FT-897"}, {16, "FRG-9600"}, {17, "VR-5000"}};
  f.windowRules = {{{"FT-100", "FT-817", "FT-897"}, D, C, D, D, E, E},
                   {{"FT-847", "FT-736"}, D, C, D, D, U, D},
                   {{"VR-5000"}, D, U, E, D, U, D},
                   {{"FRG-9600"}, D, U, D, D, U, D, "4800"}};
  return f;
}

}  // namespace vexo::radio
