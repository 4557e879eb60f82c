// Settings the operator saves while the station runs, applied at once.
//
// - A radio profile or its auto-selection saved while a satellite is tracked: the radios are
//   chosen again for that satellite, as at a satellite change, when the choice changes or the
//   saved radio is one in use (its port, model or address may be new).
// - The port map saved in the "Serial ports" window: the radios and the rotor whose port is
//   a COM number that now names another device are released and opened again on it.
// - The port lists of the radio and rotor windows show the device of each COM number; they
//   are labelled again whenever those windows open and after the port map changes.
#pragma once

#include <vector>

namespace vexo::station {

class Station;

void ReselectAfterProfileSaved(Station& st, int radioNumber);
void ReopenPortsAfterMapChange(Station& st, const std::vector<int>& changedComs);
void RelabelPortLists(Station& st);

}  // namespace vexo::station
