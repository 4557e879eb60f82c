// Who may drive the station through the Hamlib NET ports, and the log lines about who may not.
//
// A Hamlib NET client sets frequencies and turns the antenna, so by default only processes of
// the user the station runs as get in: on loopback the user owning the peer's socket is known.
// The `[Config] Hamlib_allow` key (the link window's "Allowed users") widens that:
//   own                  the station's user only (also an empty or blank value)
//   all                  every user of this computer
//   alice, bob, 1002     the station's user and these users (login names or uids)
// A peer whose user cannot be found (it hung up at once) is refused unless "all". A peer not on
// loopback (the operator set another listening address) is let in whatever the key says:
// nothing tells its user, and choosing such an address is choosing to be reached from there.
#pragma once

#include <string>
#include <vector>

#include "platform/log_throttle.h"
#include "platform/tcp_server.h"

namespace vexo::server {

struct HamlibAccess {
  bool everyone = false;
  std::vector<std::string> users;  // named besides the station's own user
};

HamlibAccess ParseHamlibAccess(const std::string& text);
bool HamlibPeerAllowed(const HamlibAccess& access, const platform::TcpPeer& peer);
// "user bob (uid 1002) at 127.0.0.1:40112", for log lines.
std::string HamlibPeerText(const platform::TcpPeer& peer);

// Refused and evicted connections of both ports: the first logged, then a count a minute.
struct HamlibGateLog {
  platform::LogThrottle refused{"Hamlib NET connections refused"};
  platform::LogThrottle evicted{"idle Hamlib NET connections closed to make room"};
};

}  // namespace vexo::server
