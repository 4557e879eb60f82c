// The TrakBox as a radio: the box on the rotor's serial line also sets the frequencies and
// modes of the radios connected to it. Its rows of the model tables and its window rules.
#include "drivers/trakbox.h"
#include "radio/models/family.h"
#include "radio/radio_context.h"

namespace vexo::radio {

namespace {

// The box as the radio side drives it: the rotor's pace, the live decimal separator, and an
// incomplete position report raised to the operator as the rotor does.
struct Box {
  static drivers::TrakBoxLine get(const OpCall& c) {
    RadioContext* st = &c.st;
    return {c.ch.Handle, c.st.ports.RotorPace, c.st.decimalSeparator.symbol, [st] {
              if (st->trakBoxCommsError) st->trakBoxCommsError();
            }};
  }
};

constexpr Op TBRadioSetRXFreq = Call<drivers::TBRadioSetRXFreq, Box, arg::Hz>;
constexpr Op TBRadioSetTXFreq = Call<drivers::TBRadioSetTXFreq, Box, arg::Hz>;
constexpr Op TBRadioSetRXMode = Call<drivers::TBRadioSetRXMode, Box, arg::ModeText>;
constexpr Op TBRadioSetTXMode = Call<drivers::TBRadioSetTXMode, Box, arg::ModeText>;

constexpr Rule C = Rule::CheckDisable, D = Rule::Disable, U = Rule::UncheckDisable;

}  // namespace

Family TrakBoxFamily() {
  Family f;
  f.name = "TrakBox";
  f.listed = {{26, "TrakBox"}};
  f.windowRules = {{{"TrakBox"}, D, C, D, D, U, D}};
  ModelRow r;
  r.models = {"TrakBox"};
  r.activateDownlink = {{StepKind::StartB},
                        {StepKind::Offset},
                        {StepKind::SetFreqAny, TBRadioSetRXFreq},
                        {StepKind::Mode, TBRadioSetRXMode}};
  r.activateUplink = {{StepKind::StartB},
                      {StepKind::Offset},
                      {StepKind::SetFreqAny, TBRadioSetTXFreq},
                      {StepKind::Mode, TBRadioSetTXMode}};
  r.updateDownlink = {{StepKind::SetFreqAny, TBRadioSetRXFreq}};
  r.updateUplink = {{StepKind::SetFreqAny, TBRadioSetTXFreq}};
  f.rows = {r};
  return f;
}

}  // namespace vexo::radio
