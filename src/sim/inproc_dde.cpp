/*
 * Keeps a table of named services in memory and links conversations to them through shared state.
 * A World holds the services, a ServiceState its topics with their last published values, and a
 * Conv the client's end of one link. Requests read the stored value at once; pokes, executes and
 * change notices are posted on the loop and look up their target again when they run, so whatever
 * closed in between is skipped. A service ends through Forget(), whether its owner destroys it, a
 * test makes it vanish or the transport goes away.
 */
#include "sim/inproc_dde.h"

#include <algorithm>
#include <map>
#include <vector>

namespace vexo::sim {

using platform::DdeTopicHandlers;

namespace {

// Folds only A to Z, whatever the locale. Names, topics and items must pass through here before
// they are used as map keys, or lookups would miss.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return s;
}

// Declared early because ServiceState keeps weak pointers to conversations, while Conv itself
// needs the full ServiceState.
struct Conv;

struct Topic {
  DdeTopicHandlers handlers;
  std::map<std::string, std::string> items;  // lower-cased item -> value
};

}  // namespace

// Everything the transport, its services and its conversations share. Outlives the
// transport object while services or conversations still hold it; `alive` tells them the
// transport (and with it the clock and loop references) is gone.
struct InProcDde::World {
  World(platform::Clock& c, platform::EventLoop& l, double t) : clock(c), loop(l), timeout(t) {}
  platform::Clock& clock;
  platform::EventLoop& loop;
  double timeout;
  bool alive = true;
  std::map<std::string, std::shared_ptr<InProcDde::ServiceState>> services;
  // Kept apart from the services, so a name can be set hanging before it is registered and stays
  // so across a vanish and a restart.
  std::map<std::string, bool> hanging;

  bool isHanging(const std::string& lowerName) const {
    auto it = hanging.find(lowerName);
    return it != hanging.end() && it->second;
  }
  // A call to a server that does not answer: wait out the time-out on the clock.
  void waitTimeout() { clock.sleepUntil(clock.now() + timeout); }
};

// Owned by the World's table and by the InProcService. It also holds the World, which makes a
// cycle of shared pointers; Forget() breaks it by taking the service out of the table.
struct InProcDde::ServiceState {
  std::shared_ptr<World> world;
  std::string key;  // lower-cased name
  bool gone = false;
  std::map<std::string, Topic> topics;  // lower-cased topic
  std::vector<std::weak_ptr<Conv>> convs;

  bool serves(const std::string& topicKey) const {
    return !gone && world->alive && topics.count(topicKey) != 0;
  }
  // The pointer leads into the topics map and holds only until that topic is withdrawn, so it must
  // not be kept across a call that could do so.
  const Topic* topic(const std::string& topicKey) const {
    if (!serves(topicKey)) return nullptr;
    return &topics.at(topicKey);
  }
};

namespace {

using ServiceState = InProcDde::ServiceState;
using OnChange = std::function<void(const std::string&)>;

// Owned by the InProcConversation; services and posted tasks hold it weakly. Once open is false it
// stays false, so a client has to connect again even if the same topic is offered anew.
struct Conv {
  std::weak_ptr<ServiceState> service;
  std::string topic;  // lower-cased
  bool open = true;
  std::map<std::string, std::shared_ptr<OnChange>> advises;  // lower-cased item

  // The one test of whether a link still works: it must be open, its service must exist and not be
  // gone, the transport must be alive and the topic still offered.
  std::shared_ptr<ServiceState> server() const {
    auto s = service.lock();
    if (!open || !s || !s->serves(topic)) return nullptr;
    return s;
  }
};

// The caller must hold its own shared pointer to the state, because erasing the table entry may
// otherwise destroy s during the call.
void Forget(ServiceState& s) {
  s.gone = true;
  for (auto& w : s.convs) {
    if (auto c = w.lock()) c->open = false;
  }
  s.convs.clear();
  auto it = s.world->services.find(s.key);
  // The entry is compared by address, so a different service registered under the same name would
  // stay.
  if (it != s.world->services.end() && it->second.get() == &s) s.world->services.erase(it);
}

class InProcConversation : public platform::DdeConversation {
 public:
  explicit InProcConversation(std::shared_ptr<Conv> conv) : conv_(std::move(conv)) {}
  ~InProcConversation() override { conv_->open = false; }

  bool alive() const override { return conv_->server() != nullptr; }

  int request(const std::string& item, std::string& text) override {
    auto s = answering();
    if (!s) return lastError_;
    const Topic* t = s->topic(conv_->topic);
    auto it = t->items.find(Lower(item));
    // An item that was never published is refused, and text is left as the caller passed it.
    if (it == t->items.end()) return platform::kDdeRefused;
    text = it->second;
    return platform::kDdeOk;
  }

  int poke(const std::string& item, const std::string& text) override {
    auto s = answering();
    if (!s) return lastError_;
    // A missing handler is refused at once. Otherwise kDdeOk means only that the poke was queued:
    // the handler runs later, and not at all if the topic is withdrawn first.
    if (!s->topic(conv_->topic)->handlers.onPoke) return platform::kDdeRefused;
    Deliver(s, conv_->topic, [item, text](const Topic& t) {
      if (t.handlers.onPoke) t.handlers.onPoke(item, text);
    });
    return platform::kDdeOk;
  }

  int execute(const std::string& command) override {
    auto s = answering();
    if (!s) return lastError_;
    if (!s->topic(conv_->topic)->handlers.onExecute) return platform::kDdeRefused;
    Deliver(s, conv_->topic, [command](const Topic& t) {
      if (t.handlers.onExecute) t.handlers.onExecute(command);
    });
    return platform::kDdeOk;
  }

  int advise(const std::string& item, OnChange onChange) override {
    auto s = answering();
    if (!s) return lastError_;
    // Advising the same item again replaces the callback. The item need not have been published
    // yet, and no current value is sent: the first call comes with the next change.
    conv_->advises[Lower(item)] = std::make_shared<OnChange>(std::move(onChange));
    return platform::kDdeOk;
  }

  int unadvise(const std::string& item) override {
    // Asks server() rather than answering(), so ending an advise on a hanging service costs no
    // time-out. An item that was not advised also gives kDdeOk.
    if (!conv_->server()) return platform::kDdeNotOpen;
    conv_->advises.erase(Lower(item));
    return platform::kDdeOk;
  }

 private:
  // The server when it is there and answers; otherwise sets lastError_ (after waiting out
  // the time-out for a hanging one, which also ends the conversation).
  std::shared_ptr<ServiceState> answering() {
    auto s = conv_->server();
    if (!s) {
      lastError_ = platform::kDdeNotOpen;
      return nullptr;
    }
    if (s->world->isHanging(s->key)) {
      s->world->waitTimeout();
      conv_->open = false;
      lastError_ = platform::kDdeTimeout;
      return nullptr;
    }
    return s;
  }

  // Runs fn with the topic's current handlers as a task on the loop, if the topic is
  // still offered by then.
  static void Deliver(const std::shared_ptr<ServiceState>& s, const std::string& topic,
                      std::function<void(const Topic&)> fn) {
    // The task holds the service weakly, so a queued poke does not keep a finished service alive.
    std::weak_ptr<ServiceState> weak = s;
    s->world->loop.post([weak, topic, fn = std::move(fn)] {
      auto s = weak.lock();
      // A copy: a handler may withdraw its own topic (a "Close" ending the program), which
      // would destroy the stored handler while it runs.
      if (s && s->serves(topic)) fn(Topic{s->topics.at(topic).handlers, {}});
    });
  }

  std::shared_ptr<Conv> conv_;
  int lastError_ = platform::kDdeNotOpen;
};

class InProcService : public platform::DdeService {
 public:
  explicit InProcService(std::shared_ptr<ServiceState> state) : s_(std::move(state)) {}
  // After vanish() the state is already gone and its name may belong to a new service, so there is
  // nothing left to undo.
  ~InProcService() override {
    if (!s_->gone) Forget(*s_);
  }

  void offerTopic(const std::string& topic, DdeTopicHandlers handlers) override {
    if (s_->gone) return;
    // Offering a topic again swaps its handlers but keeps the published items and the open
    // conversations.
    s_->topics[Lower(topic)].handlers = std::move(handlers);
  }

  void withdrawTopic(const std::string& topic) override {
    std::string key = Lower(topic);
    // The published items go with the topic; they do not come back when it is offered again.
    s_->topics.erase(key);
    for (auto& w : s_->convs) {
      auto c = w.lock();
      if (c && c->topic == key) c->open = false;
    }
  }

  void publish(const std::string& topic, const std::string& item,
               const std::string& text) override {
    if (s_->gone) return;
    std::string topicKey = Lower(topic);
    std::string itemKey = Lower(item);
    // Creates the topic if it was not offered. It then has no handlers, so clients can request and
    // advise but pokes and executes are refused.
    Topic& t = s_->topics[topicKey];
    auto it = t.items.find(itemKey);
    // Publishing the same text twice notifies once; the very first value of an item counts as a
    // change.
    if (it != t.items.end() && it->second == text) return;
    t.items[itemKey] = text;
    notify(topicKey, itemKey, text);
  }

 private:
  void notify(const std::string& topicKey, const std::string& itemKey, const std::string& text) {
    // Drops dead and closed conversations first, which is why the loop below can use the locked
    // pointer without a null check.
    std::erase_if(s_->convs, [](const std::weak_ptr<Conv>& w) {
      auto c = w.lock();
      return !c || !c->open;
    });
    for (auto& w : s_->convs) {
      auto c = w.lock();
      if (c->topic != topicKey || c->advises.count(itemKey) == 0) continue;
      std::weak_ptr<Conv> weak = c;
      // Item and text are captured by value: if "1" and then "2" are published before the loop
      // runs, two tasks are queued, each with its own text.
      s_->world->loop.post([weak, itemKey, text] {
        auto c = weak.lock();
        if (!c || !c->server()) return;
        // Looked up when the task runs, so an unadvise made after the publish still stops the
        // call, and a replaced callback is the one that gets it.
        auto a = c->advises.find(itemKey);
        if (a == c->advises.end()) return;
        auto keep = a->second;  // the callback may unadvise itself
        (*keep)(text);
      });
    }
  }

  std::shared_ptr<ServiceState> s_;
};

}  // namespace

InProcDde::InProcDde(platform::Clock& clock, platform::EventLoop& loop, double requestTimeout)
    : world_(std::make_shared<World>(clock, loop, requestTimeout)) {}

InProcDde::~InProcDde() {
  world_->alive = false;
  // A copy, because Forget() erases from the table this loop would otherwise be walking. It also
  // keeps the states alive meanwhile.
  auto services = world_->services;
  for (auto& [key, s] : services) Forget(*s);
}

std::unique_ptr<platform::DdeConversation> InProcDde::connect(const std::string& service,
                                                              const std::string& topic,
                                                              int& error) {
  std::string key = Lower(service);
  auto it = world_->services.find(key);
  if (!platform::ValidDdeServiceName(service) || it == world_->services.end()) {
    error = platform::kDdeNoServer;
    return nullptr;
  }
  // An unregistered name has failed by now without waiting, even if it is marked hanging. For a
  // registered one the wait comes before the topic check, so a wrong topic also ends in a
  // time-out.
  if (world_->isHanging(key)) {
    world_->waitTimeout();
    error = platform::kDdeTimeout;
    return nullptr;
  }
  auto s = it->second;
  std::string topicKey = Lower(topic);
  if (!s->serves(topicKey)) {
    error = platform::kDdeNoServer;
    return nullptr;
  }
  auto conv = std::make_shared<Conv>();
  conv->service = s;
  conv->topic = topicKey;
  s->convs.push_back(conv);
  error = platform::kDdeOk;
  return std::make_unique<InProcConversation>(conv);
}

std::unique_ptr<platform::DdeService> InProcDde::registerService(const std::string& name,
                                                                 int& error) {
  std::string key = Lower(name);
  // Compared in lower case, so "Track" and "TRACK" cannot both be registered. The name is free
  // again once the first service is destroyed or vanishes.
  if (!platform::ValidDdeServiceName(name) || world_->services.count(key) != 0) {
    error = platform::kDdeRefused;
    return nullptr;
  }
  auto s = std::make_shared<ServiceState>();
  s->world = world_;
  s->key = key;
  world_->services[key] = s;
  error = platform::kDdeOk;
  return std::make_unique<InProcService>(s);
}

void InProcDde::setHanging(const std::string& service, bool hanging) {
  world_->hanging[Lower(service)] = hanging;
}

void InProcDde::vanish(const std::string& service) {
  auto it = world_->services.find(Lower(service));
  if (it == world_->services.end()) return;
  // This copy keeps the state alive while Forget() removes it from the table.
  auto s = it->second;
  Forget(*s);
}

int InProcDde::conversationCount(const std::string& service) const {
  auto it = world_->services.find(Lower(service));
  if (it == world_->services.end()) return 0;
  int n = 0;
  for (auto& w : it->second->convs) {
    auto c = w.lock();
    // The list may still hold closed or destroyed conversations, since it is pruned only when
    // something is published; they are left out here.
    if (c && c->server()) ++n;
  }
  return n;
}

}  // namespace vexo::sim
