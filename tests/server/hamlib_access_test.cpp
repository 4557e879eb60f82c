// Who may use the Hamlib NET ports: the rule on its own, over the kinds of peer.
#include "server/hamlib_access.h"

#include <gtest/gtest.h>

namespace vexo::server {
namespace {

// `own` is passed in by hand and not worked out from `uid`, so a case must keep the two consistent
// itself.
platform::TcpPeer local(long uid, const std::string& user, bool own = false) {
  return platform::TcpPeer{"127.0.0.1:40000", true, uid, user, own};
}

TEST(HamlibAccess, OwnUserByDefaultOthersOnlyWhenAllowed) {
  const platform::TcpPeer own = local(1000, "station", true);
  const platform::TcpPeer bob = local(1002, "bob");
  const platform::TcpPeer unknown = local(-1, "");  // hung up before it could be looked up
  // Carries the same uid, name and `own` as `unknown`, so the local flag and address alone account
  // for their different results.
  const platform::TcpPeer remote{"192.0.2.7:51000", false, -1, "", false};
  struct Case {
    const char* allow;
    bool own, bob, unknown, remote;
  };
  // A list adds to the station's own user and never replaces it: "alice" still admits `own`.
  // Entries match whole, so "bo" does not admit bob, and "all" wins even after "own,".
  const Case cases[] = {
      {"", true, false, false, true},          {"own", true, false, false, true},
      {" OWN ", true, false, false, true},     {"all", true, true, true, true},
      {"All", true, true, true, true},         {"bob", true, true, false, true},
      {"alice, bob", true, true, false, true}, {"alice;1002", true, true, false, true},  // by uid
      {"Bob", true, false, false, true},  // login names are case-sensitive
      {"alice", true, false, false, true},     {"bo", true, false, false, true},
      {"own,all", true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("allow '") + c.allow + "'");
    const HamlibAccess a = ParseHamlibAccess(c.allow);
    EXPECT_EQ(HamlibPeerAllowed(a, own), c.own);
    EXPECT_EQ(HamlibPeerAllowed(a, bob), c.bob);
    // With neither name nor uid to match, this peer gets in only under "all".
    EXPECT_EQ(HamlibPeerAllowed(a, unknown), c.unknown);
    EXPECT_EQ(HamlibPeerAllowed(a, remote), c.remote);
  }
}

TEST(HamlibAccess, PeerTextNamesTheUser) {
  EXPECT_EQ(HamlibPeerText(local(1002, "bob")), "user bob (uid 1002) at 127.0.0.1:40000");
  // With uid -1 and no name, the text leaves both out but keeps the address.
  EXPECT_EQ(HamlibPeerText(local(-1, "")), "an unknown user at 127.0.0.1:40000");
}

}  // namespace
}  // namespace vexo::server
