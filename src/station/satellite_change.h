// The satellite change: the orchestration of link, rotor and radios when the tracked
// satellite changes.
//
// ArrangeForSatellite runs whenever the satellite name on the main window changes: it parks the
// rotor when no satellite is in view (and ends a single-pass run), releases the rotor port,
// deselects both radios, takes frequencies from the satellite table for the tracker that
// sends none, chooses a downlink and an uplink radio by auto-selection and opens the rotor
// port again.
#pragma once

namespace vexo::station {

class Station;

void ArrangeForSatellite(Station& st);
// The rotor's port released (a TrakBox back to terminal mode first) unless a radio shares it,
// and opened again: on the rotor's timeline, after the command in flight there.
void ReleaseRotorPort(Station& st);
void OpenRotorPortLater(Station& st);
// The rotor to the park position of the rotor settings (nothing when both are empty): the
// satellite change without a satellite, and a Hamlib NET client's park command.
void ParkRotor(Station& st);
// The satellite of frequencies a client pushed without a name (Hamlib NET): when the tracking
// frequencies fall inside the transponders of exactly one satellite the station knows, its
// name goes to `Satellite` and its modes to the mode boxes, as a tracking program that sends
// the name would have it (the satellite change follows). Several satellites: none is taken,
// and one event line names them. Frequencies that leave the satellite so named give
// "Tracked by Hamlib NET" back. True when `Satellite` was changed.
bool IdentifyPushedSatellite(Station& st);

}  // namespace vexo::station
