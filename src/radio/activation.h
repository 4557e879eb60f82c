// Radio activation and parking.
//
// When a radio is selected for a direction it is activated: computer control on, VFOs,
// bands, split and satellite modes arranged for that direction, the band checked, the
// starting frequency decided (the tracking frequency, or the radio's own when the tracking
// program gives none), frequency and mode sent, and the direction's offset between radio and
// tracking frequency set afresh. When it is deselected, and when the program closes, it is
// parked in a resting state. The sequences come from the per-model tables (radio_models.h);
// a model that no table names gets only its event line.
//
// Called by the radio-change handlers (satellite_change.h) after the channel's port is open,
// and by shut-down. Driver failures are handled (and reported) by the drivers; a failing
// operation does not stop the sequence.
#pragma once

namespace vexo::radio {

struct RadioContext;

void ActivateDownlinkRadio(RadioContext& st);
void ActivateUplinkRadio(RadioContext& st);
void ParkDownlinkRadio(RadioContext& st);
void ParkUplinkRadio(RadioContext& st);

}  // namespace vexo::radio
