// The Kenwood family: TS-790, TS-2000, TS-711, TS-811 and the handhelds TM-D700 and TH-D7.
// Their rules in the radio settings window.
#include "radio/models/family.h"

namespace vexo::radio {

namespace {
constexpr Rule E = Rule::Enable, D = Rule::Disable, C = Rule::CheckDisable,
               U = Rule::UncheckDisable;
}  // namespace

Family KenwoodFamily() {
  Family f;
  f.name = "Kenwood";
  f.listed = {{20, "TH-D7"},   {21, "TM-D700"}, {22, "TS-790"},
              {23, "TS-2000"}, {24, "TS-711"},  {25, "TS-811"}};
  f.windowRules = {{{"TM-D700", "TH-D7", "TS-2000"}, D, C, D, D, U, D},
                   {{"TS-790", "TS-711", "TS-811"}, D, E, D, D, U, D}};
  // The TS-2000 keeps both receivers' state in the radio: a new downlink radio parks it even
  // when it also serves the uplink.
  ModelRow ts2000;
  ts2000.models = {"TS-2000"};
  ts2000.parkSharedOnDownlinkChange = true;
  f.rows = {ts2000};
  return f;
}

}  // namespace vexo::radio
