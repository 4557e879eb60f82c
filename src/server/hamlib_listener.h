// The Hamlib NET endpoints: the station answers as a rigctld and a rotctld, so Gpredict,
// rigctl -m 2, rotctl -m 2 or any Hamlib NET client drives it.
//
// Open while the link window's format is "Hamlib NET": a rig port (default 4532), a rotator
// port (default 4533) and an uplink rig port (default 4534, empty: off) on the address of the
// link window (default 127.0.0.1: loopback unless the operator sets another address). All are
// released when the format changes, and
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
//    does not need this). A frequency the radio serving that direction cannot tune (outside
//    its model's bands, after offset and converter) is refused with "RPRT -1" and not taken.
//    A jump of more than kTransponderJumpHz is another transponder or satellite: the radios
//    are arranged again as at a satellite change, once (bands exchanged where they moved).
//  - On the uplink rig port F / f / M / m mean the uplink (a separate transmit device); on
//    the rig port they do too while the radio reports transmitting (a half-duplex client
//    sends the uplink with F then), and `t` answers that state (0 where the model cannot
//    report it).
//  - M / X: the downlink / uplink mode box; P: `Azimuth` and `Elevation`, and with "Auto
//    update" the rotor pipeline (step rounding, then the rotor update); K: the park position,
//    as at a satellite change without a satellite; S on the rotator port is accepted and sends
//    nothing (the rotor interfaces take positions only). LOS (on either port) ends the pass as
//    a tracking program's "no satellite" does: rotor parked, radios parked, single-pass mode
//    ends; the next pushed value starts tracking again. AOS is accepted.
//  - f / i answer each connection the frequency it pushed itself (before it pushed one, the
//    tracking frequency): a second client never moves Gpredict's transponder lock. m / x / p
//    read the station's modes and angles back.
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
#include <optional>
#include <string>

#include "platform/tcp_server.h"
#include "server/hamlib_access.h"
#include "server/hamlib_net.h"

namespace vexo::server {

struct ServerContext;

inline constexpr const char* kHamlibFormat = "Hamlib NET";
inline constexpr int kHamlibRigPort = 4532;
inline constexpr int kHamlibRotPort = 4533;
inline constexpr int kHamlibUplinkRigPort = 4534;  // the next free port after rotctld's
// A pushed frequency this far from its direction's last one is another transponder or
// satellite, not Doppler (which moves a 70 cm downlink by about 10 kHz over a whole pass).
inline constexpr double kTransponderJumpHz = 1e6;
inline constexpr const char* kHamlibAddress = "127.0.0.1";

// One connection: its line framing and what it has pushed itself. `f` / `i` answer a
// connection its own last value, so two clients never see each other's (a second client
// would otherwise move Gpredict's transponder lock).
struct HamlibClient {
  hamlib::LineSplitter lines;
  std::optional<double> downHz, upHz;  // the last frequencies this connection pushed, Hz
};

struct HamlibEndpoint {
  std::unique_ptr<platform::TcpListener> listener;
  std::map<platform::TcpClientId, HamlibClient> clients;
  std::string problem;  // why it does not listen
};

struct HamlibServers {
  // rig: downlink (F) and uplink (I); uplinkRig: a second rig port where F is the uplink, for
  // a tracking program that drives a separate transmit radio as a second device.
  HamlibEndpoint rig, uplinkRig, rot;
  bool open = false;  // the endpoints were set up for the fields below
  std::string address;
  int rigPort = 0, uplinkRigPort = 0, rotPort = 0;
  bool followPosted = false;             // a tick for pushed frequencies is waiting to run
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
// `client` is the connection's own state (nullptr: a connection of its own for this line);
// `uplinkPort`: the line came to the uplink rig port.
std::string HamlibRigLine(ServerContext& st, const std::string& line, bool& quit,
                          HamlibClient* client = nullptr, bool uplinkPort = false);
std::string HamlibRotLine(ServerContext& st, const std::string& line, bool& quit);

// The rotator limits announced by \dump_state, for the rotor of `maxAzimuth` degrees.
hamlib::RotLimits HamlibRotLimits(double maxAzimuth);

}  // namespace vexo::server
