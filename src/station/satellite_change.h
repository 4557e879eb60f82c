// The satellite change: the orchestration of link, rotor and radios when the tracked
// satellite changes.
//
// Satellite_Change runs whenever the satellite name on the main window changes: it parks the
// rotor when no satellite is in view (and ends a single-pass run), releases the rotor port,
// deselects both radios, takes frequencies from the satellite table for the tracker that
// sends none, chooses a downlink and an uplink radio by auto-selection and opens the rotor
// port again.
#pragma once

namespace vexo::station {

class Station;

void Satellite_Change(Station& st);
// The rotor to the park position of the rotor settings (nothing when both are empty): the
// satellite change without a satellite, and a Hamlib NET client's park command.
void ParkRotor(Station& st);

}  // namespace vexo::station
