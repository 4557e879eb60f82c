// Table rows of the downlink-only receivers: AOR AR-8000 and AR-5000, Icom PCR-1000.
#pragma once

#include <vector>

#include "radio/radio_models.h"

namespace vexo::radio {

// One row per model: activation, parking and the downlink update (with the PCR-1000's signal
// bar). No uplink sequences and no read-back: these receivers cannot be read back.
std::vector<ModelRow> ReceiverModelRows();

}  // namespace vexo::radio
