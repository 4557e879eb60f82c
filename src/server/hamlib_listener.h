// The Hamlib NET endpoints: the station answers as a rigctld and a rotctld, so Gpredict,
// rigctl -m 2, rotctl -m 2 or any Hamlib NET client drives it.
//
// Open while the link window's format is "Hamlib NET": a rig port (default 4532) and a
// rotator port (default 4533) on the address of the link window (default 127.0.0.1: loopback
// unless the operator sets another address). Both are released when the format changes, and
// every connection is closed at shut-down. Each port's state is shown in the link window:
// "listening", "1 client", "N clients", or why it does not listen ("port taken", ...).
// Several clients may be connected at once; a line is a command and each reply goes out in
// one write.
//
// What a command does, as the CAT and rotor link endpoints do with pushed values:
//  - F / I: `DownlinkDDEFreq` / `UplinkDDEFreq` (MHz), `Satellite` "Tracked by Hamlib NET"
//    when it read "No DDE Link" (which selects and activates the radios and opens the rotor
//    port), then one control-loop tick at once, so the radios follow within a command delay.
//    When tracking began before a direction had its first frequency (Gpredict sends P first),
//    and no radio serves that direction, the satellite change runs again once, so radios
//    chosen by frequency range are chosen (the CAT endpoint sets both frequencies at once and
//    does not need this);
//  - M / X: the downlink / uplink mode box; P: `Azimuth` and `Elevation`, and with "Auto
//    update" the rotor pipeline (step rounding, then the rotor update); K: the park position,
//    as at a satellite change without a satellite; S on the rotator port is accepted and sends
//    nothing (the rotor interfaces take positions only).
//  - f / i / m / x / p read the same boxes back.
//
// The master dial in this mode: the station follows it, Gpredict does not. A turn of the
// master radio's dial is picked up by the control loop as always (offsets of both radios, the
// other one following in the chosen sense), and f / i answer the tracking frequency Gpredict
// pushed, not the radio's, so Gpredict never sees a difference and never moves its own
// transponder lock. Were f to report the dial, Gpredict would shift its lock by the turn and
// push it back, and the follower would move twice.
//
// Who may connect: see hamlib_access.h (by default processes of the station's own user).
// At the connection cap a new client still gets in: the idlest connection makes room.
//
// Robustness: a line longer than 512 bytes (or as many bytes without a line end) drops that
// client; garbage gets "RPRT -11"; a value that does not parse, or a position outside the
// rotator limits, "RPRT -1". Other clients and the station go on.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/tcp_server.h"
#include "server/hamlib_access.h"
#include "server/hamlib_net.h"

namespace vexo::server {

struct ServerContext;

inline constexpr const char* kHamlibFormat = "Hamlib NET";
inline constexpr int kHamlibRigPort = 4532;
inline constexpr int kHamlibRotPort = 4533;
inline constexpr const char* kHamlibAddress = "127.0.0.1";

// One connection: its line framing and what it has pushed itself.
struct HamlibClient {
  hamlib::LineSplitter lines;
};

struct HamlibEndpoint {
  std::unique_ptr<platform::TcpListener> listener;
  std::map<platform::TcpClientId, HamlibClient> clients;
  std::string problem;  // why it does not listen
};

struct HamlibServers {
  HamlibEndpoint rig, rot;
  bool open = false;  // the endpoints were set up for the fields below
  std::string address;
  int rigPort = 0, rotPort = 0;
  bool split = false;                    // as the client last set it
  int downWidth = 2400, upWidth = 2400;  // Hz, as the client last set them
  HamlibGateLog gateLog;                 // who was refused or closed to make room
};

// Opens or closes the endpoints to match the link window (format, address, ports) and shows
// their state. Called when the format changes, after the link window's Save, at start-up.
void ApplyHamlib(ServerContext& st);
// Shut-down: both ports released, every client closed.
void StopHamlib(ServerContext& st);

// One command line of a client and its reply ("" for none). `quit`: close the client.
std::string HamlibRigLine(ServerContext& st, const std::string& line, bool& quit);
std::string HamlibRotLine(ServerContext& st, const std::string& line, bool& quit);

// The rotator limits announced by \dump_state, for the rotor of `maxAzimuth` degrees.
hamlib::RotLimits HamlibRotLimits(double maxAzimuth);

}  // namespace vexo::server
