/*
 * Exercises an in-process DDE server and its clients on a virtual clock. A registered service
 * offers topics and publishes items; a client connects by service and topic, then requests, pokes,
 * executes or subscribes to changes. Requests are answered inside the call, but commands and
 * change notifications are queued on the event loop, so the tests call drainPosted before looking
 * for their effects. The later tests make the server hang, vanish or withdraw its topic and check
 * what becomes of queued work and open conversations.
 */
#include "sim/inproc_dde.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/virtual_time.h"

namespace vexo::sim {
namespace {

using platform::kDdeNoServer;
using platform::kDdeNotOpen;
using platform::kDdeOk;
using platform::kDdeRefused;
using platform::kDdeTimeout;

// Begins with a zero byte, so a transfer that treated the text as a C string would lose
// everything. The counter is an int because an unsigned char could never reach 256 and end the
// loop.
std::string AllBytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
  return s;
}

// A tracking program serving "Orbitron|Tracking" with a station-side view of it.
class InProcDdeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int err = -1;
    server = dde.registerService("Orbitron", err);
    ASSERT_EQ(err, kDdeOk);
    // The first handler receives execute commands and the second receives pokes; both only record
    // what arrived, so a test can tell whether and when they ran.
    server->offerTopic("Tracking", {[this](const std::string& c) { executes.push_back(c); },
                                    [this](const std::string& i, const std::string& t) {
                                      pokes.push_back(i + "=" + t);
                                    }});
  }

  // The default names differ in case from the registered ones, so each plain open() also relies on
  // matching without regard to case.
  std::unique_ptr<platform::DdeConversation> open(const std::string& service = "orbitron",
                                                  const std::string& topic = "TRACKING") {
    int err = -1;
    auto conv = dde.connect(service, topic, err);
    lastError = err;
    return conv;
  }

  // The loop refers to the clock and the DDE object to both, so they are declared in that order.
  // The service handle comes later and is therefore destroyed before the DDE object it came from.
  VirtualClock clock;
  VirtualEventLoop loop{clock};
  InProcDde dde{clock, loop};
  std::unique_ptr<platform::DdeService> server;
  std::vector<std::string> executes, pokes;
  int lastError = -1;
};

TEST_F(InProcDdeTest, RequestPokeExecuteCarryEveryByteAndIgnoreNameCase) {
  const std::string text = AllBytes();
  // Published before any client exists: the value is stored and answers a request made later.
  server->publish("tracking", "TrackingData", text);
  auto conv = open();
  ASSERT_TRUE(conv);
  std::string got;
  EXPECT_EQ(conv->request("trackingdata", got), kDdeOk);
  EXPECT_EQ(got, text);

  EXPECT_EQ(conv->poke("TrackingData", text), kDdeOk);
  EXPECT_EQ(conv->execute(text), kDdeOk);
  EXPECT_TRUE(executes.empty()) << "handlers run as loop tasks, not inside the call";
  loop.drainPosted();
  ASSERT_EQ(pokes.size(), 1u);
  EXPECT_EQ(pokes[0], "TrackingData=" + text);
  ASSERT_EQ(executes.size(), 1u);
  EXPECT_EQ(executes[0], text);
}

TEST_F(InProcDdeTest, ConnectAndCallErrors) {
  struct Case {
    const char* service;
    const char* topic;
    int error;
  } cases[] = {{"Nobody", "Tracking", kDdeNoServer},
               {"Orbitron", "Other", kDdeNoServer},
               {"", "Tracking", kDdeNoServer},
               {"a/b", "Tracking", kDdeNoServer}};
  for (const auto& c : cases) {
    EXPECT_FALSE(open(c.service, c.topic)) << c.service << "|" << c.topic;
    EXPECT_EQ(lastError, c.error) << c.service << "|" << c.topic;
  }

  auto conv = open();
  // A refused request must leave the output string as it was, so the caller keeps its previous
  // value.
  std::string got = "unchanged";
  EXPECT_EQ(conv->request("NotPublished", got), kDdeRefused);
  EXPECT_EQ(got, "unchanged");

  // A topic without handlers still accepts connections; it is the commands that are refused.
  server->offerTopic("NoHandlers", {});
  auto bare = open("Orbitron", "NoHandlers");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->poke("x", "y"), kDdeRefused);
  EXPECT_EQ(bare->execute("x"), kDdeRefused);

  int err = -1;
  EXPECT_FALSE(dde.registerService("ORBITRON", err)) << "name already served";
  EXPECT_EQ(err, kDdeRefused);
}

TEST_F(InProcDdeTest, AdviseNotifiesOnlyChangesUntilUnadvised) {
  auto conv = open();
  std::vector<std::string> seen;
  ASSERT_EQ(conv->advise("TrackingData", [&](const std::string& t) { seen.push_back(t); }), kDdeOk);
  server->publish("Tracking", "TRACKINGDATA", "AO-7");
  // The item already holds this value, whatever the case of its name. Both changes are published
  // before the loop runs, yet each arrives with its own text, so FO-29 does not replace the queued
  // AO-7.
  server->publish("Tracking", "TrackingData", "AO-7");  // same value: no notification
  server->publish("Tracking", "OtherItem", "x");
  server->publish("Tracking", "TrackingData", "FO-29");
  loop.drainPosted();
  EXPECT_EQ(seen, (std::vector<std::string>{"AO-7", "FO-29"}));

  server->publish("Tracking", "TrackingData", "queued");
  EXPECT_EQ(conv->unadvise("trackingdata"), kDdeOk);
  loop.drainPosted();
  EXPECT_EQ(seen.size(), 2u) << "a notification queued before unadvise must not run";
}

TEST_F(InProcDdeTest, HangingServerCostsTheTimeoutAndEndsTheConversation) {
  server->publish("Tracking", "TrackingData", "AO-7");
  auto conv = open();
  dde.setHanging("ORBITRON", true);
  double before = clock.now();
  std::string got;
  EXPECT_EQ(conv->request("TrackingData", got), kDdeTimeout);
  // The blocked request uses up exactly the timeout on the virtual clock. It also ends the
  // conversation, so the next request fails at once with kDdeNotOpen.
  EXPECT_DOUBLE_EQ(clock.now() - before, platform::kDdeRequestTimeout);
  EXPECT_FALSE(conv->alive());
  EXPECT_EQ(conv->request("TrackingData", got), kDdeNotOpen);

  EXPECT_FALSE(open());
  EXPECT_EQ(lastError, kDdeTimeout);

  dde.setHanging("Orbitron", false);
  // Recovery of the server does not revive the old conversation; a new one is needed, and the
  // value published before the hang is still there.
  auto again = open();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->request("TrackingData", got), kDdeOk);
  EXPECT_EQ(got, "AO-7");
}

TEST_F(InProcDdeTest, VanishedServerEndsConversationsUntilItRestarts) {
  auto conv = open();
  std::vector<std::string> seen;
  conv->advise("TrackingData", [&](const std::string& t) { seen.push_back(t); });
  server->publish("Tracking", "TrackingData", "before");
  dde.vanish("Orbitron");
  loop.drainPosted();
  EXPECT_TRUE(seen.empty()) << "notification of a vanished server delivered";
  EXPECT_FALSE(conv->alive());
  EXPECT_EQ(conv->execute("x"), kDdeNotOpen);
  EXPECT_FALSE(open());
  EXPECT_EQ(lastError, kDdeNoServer);
  EXPECT_EQ(executes.size(), 0u);

  int err = -1;
  // The name is free again after the vanishing, even though the test still holds the old service
  // object.
  auto restarted = dde.registerService("Orbitron", err);
  ASSERT_EQ(err, kDdeOk);
  restarted->publish("Tracking", "TrackingData", "after");
  auto fresh = open();
  ASSERT_TRUE(fresh);
  std::string got;
  EXPECT_EQ(fresh->request("TrackingData", got), kDdeOk);
  EXPECT_EQ(got, "after");
  server.reset();  // the old service object going away must not unregister the new one
  EXPECT_TRUE(fresh->alive());
  // Only the new conversation is counted, not the one that ended when the server vanished.
  EXPECT_EQ(dde.conversationCount("orbitron"), 1);
}

TEST_F(InProcDdeTest, WithdrawnTopicDropsQueuedCommandsAndConversations) {
  auto conv = open();
  // Here kDdeOk means that the command was accepted for the queue, not that its handler ran:
  // withdrawing the topic before the loop runs discards it.
  EXPECT_EQ(conv->execute("ClientOn"), kDdeOk);
  server->withdrawTopic("tracking");
  loop.drainPosted();
  EXPECT_TRUE(executes.empty());
  EXPECT_FALSE(conv->alive());
  EXPECT_FALSE(open());
}

}  // namespace
}  // namespace vexo::sim
