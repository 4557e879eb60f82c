/*
 * Splits the allowed-users text into a HamlibAccess, tests a connecting peer against it and words
 * that peer for the log.
 */
#include "server/hamlib_access.h"

#include <algorithm>

namespace vexo::server {

namespace {

std::string lowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

// "Own; Bob,1002" yields the users Bob and 1002: keywords match in either case, names keep theirs,
// and own adds nothing.
HamlibAccess ParseHamlibAccess(const std::string& text) {
  HamlibAccess a;
  std::string word;
  auto take = [&] {
    // Two separators in a row give an empty word.
    if (word.empty()) return;
    const std::string key = lowered(word);
    if (key == "all")
      a.everyone = true;
    else if (key != "own")
      a.users.push_back(word);
    word.clear();
  };
  for (char c : text) {
    if (c == ',' || c == ' ' || c == '\t' || c == ';')
      take();
    else
      word += c;
  }
  // The last word has no separator behind it.
  take();
  return a;
}

bool HamlibPeerAllowed(const HamlibAccess& access, const platform::TcpPeer& peer) {
  if (!peer.loopback || peer.ownUser || access.everyone) return true;
  if (peer.uid < 0) return false;
  // Uids are compared as text, so a listed "01002" does not match uid 1002.
  const std::string uid = std::to_string(peer.uid);
  return std::any_of(access.users.begin(), access.users.end(), [&](const std::string& u) {
    return u == uid || (!peer.user.empty() && u == peer.user);
  });
}

std::string HamlibPeerText(const platform::TcpPeer& peer) {
  std::string who = peer.uid < 0
                        ? std::string("an unknown user")
                        : "user " + (peer.user.empty() ? std::to_string(peer.uid) : peer.user) +
                              " (uid " + std::to_string(peer.uid) + ")";
  return who + " at " + peer.address;
}

}  // namespace vexo::server
