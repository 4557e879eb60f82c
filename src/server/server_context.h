// ServerContext: what the endpoints reach. The ground, the endpoint state, the link settings
// (the format choice, the Hamlib NET address, ports and allowed users) and the link window's
// labels that show those ports' state; the station fills it in at wiring,
// with the hooks through which a pushed command moves the rotor and retunes the radios.
#pragma once

#include <functional>

#include "core/ground.h"
#include "core/link_settings.h"
#include "server/dde_servers.h"

namespace vexo::server {

// The link window's labels that show the Hamlib NET ports' state.
struct HamlibStateLabels {
  core::Control& rig;
  core::Control& rot;
  core::Control& uplinkRig;
};

struct ServerContext : core::Ground {
  Servers& servers;
  const core::LinkSettings& linkSettings;
  HamlibStateLabels hamlibStates;
  // The rotor pipeline with pushed angles (step rounding, then the rotor update).
  std::function<void(double az, double el)> rotorTo;
  // Both radios retuned to the pushed frequencies.
  std::function<void()> retuneRadios;
  // Pushed tracking frequencies: one control-loop tick now (master read-back, offsets, the
  // Doppler update of both radios).
  std::function<void()> followPushedFrequencies;
  // The satellite change again, for the current `Satellite`: radios chosen anew now that a
  // pushed frequency can match their frequency ranges.
  std::function<void()> reselectRadios;
  // The satellite of the pushed frequencies named, where the station knows its transponder;
  // true when the satellite changed (its change then chose and activated the radios).
  std::function<bool()> identifySatellite;
  // Whether a radio is selected for the downlink (true) or the uplink (false).
  std::function<bool(bool downlink)> radioSelected;
  // The radio of one direction activated again (its band chosen for the tracking frequency,
  // which it did not have when it was activated first).
  std::function<void(bool downlink)> activateRadio;
  // The rotor to its park position, as at a satellite change without a satellite.
  std::function<void()> parkRotor;
  // The largest azimuth the rotor settings allow, degrees (360, or 450 for such rotors).
  std::function<double()> rotorMaxAzimuth;
  // Whether the radio serving a direction could be sent this tracking frequency (Hz) with its
  // offset and converter: inside its model's bands. True without a radio for the direction.
  std::function<bool(bool downlink, double trackingHz)> radioTunes;
  // The radios' transmit state where their model reports one: 1 transmitting, 0 not or unknown.
  std::function<bool()> transmitting;
};

}  // namespace vexo::server
