// The accessory port of a radio: one byte on a parallel-port address when the radio is
// selected, 0 when it is released, so relays, antennas or amplifiers follow the selection.
//
// Called by the radio-change handlers and the auto-selection window's Test button. The byte
// goes out through the station's one parallel-port writer; only its low 8 bits are written.
#pragma once

namespace vexo::radio {

struct RadioContext;

void WriteAccessoryByte(RadioContext& st, int address, int value);

}  // namespace vexo::radio
