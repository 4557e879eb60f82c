// The socket transport's engine-side objects: the transport, services, conversations.
#include "platform/posix/dde_socket.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/posix/dde_socket_core.h"
#include "platform/posix/dde_socket_dir.h"
#include "platform/posix/peer_user.h"

namespace vexo::posix {

using ddesock::ClientState;
using ddesock::Conn;
using ddesock::Core;
using ddesock::Lower;
using ddesock::ServiceState;
using wire::Verb;

namespace {

// %g drops trailing zeros, so 2.0 reads "2" in a log line and 0.5 stays "0.5".
std::string Seconds(double s) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", s);
  return b;
}

// Measured on the steady clock, so setting the system time does not stretch or cut a wait. The
// cast turns fractional seconds into the clock's own ticks.
ddesock::SteadyClock::time_point Deadline(const Core& core) {
  return ddesock::SteadyClock::now() +
         std::chrono::duration_cast<ddesock::SteadyClock::duration>(
             std::chrono::duration<double>(core.options.requestTimeout));
}

// Ends a client conversation whose answer is no longer awaited: an answer still to come
// would be taken for the next request's.
void Abandon(Core& core, ClientState& client) {
  {
    // Taken here, so the caller must not hold the mutex. The connection is looked up by id because
    // it may already have left the table.
    std::lock_guard lock(core.mutex);
    client.waiting = client.answered = false;
    client.open = false;
    auto it = core.conns.find(client.connId);
    if (it != core.conns.end()) core.terminate(*it->second);
  }
  core.wake();
}

// Sends one message of a client conversation and waits for its answer on the conversation's
// eventfd: through the engine's waiter where it can wait, else in poll(). kDdeOk with
// `answer` filled, or an error. `deadline` defaults to the request time-out from now. A waiter
// that throws abandons the call (and the conversation).
int Call(Core& core, ClientState& client, const std::string& frame, wire::Message& answer,
         std::optional<ddesock::SteadyClock::time_point> deadline = std::nullopt) {
  // An empty frame means the message was too long to encode. Refusing it before the connection is
  // touched leaves the conversation open for further calls.
  if (frame.empty()) {
    core.logLine("link: a message to " + client.name + " was over the 64 KiB limit; not sent");
    return platform::kDdeRefused;
  }
  {
    std::lock_guard lock(core.mutex);
    auto it = core.conns.find(client.connId);
    if (!client.open || core.stopped || it == core.conns.end()) return platform::kDdeNotOpen;
    // The frame is queued and the flags are set under one lock. If answered were cleared after
    // unlocking, a quick answer could be wiped out and the call would run into its time-out.
    it->second->out += frame;
    client.waiting = true;
    client.answered = false;
  }
  core.wake();
  // Open passes one deadline to both of its calls, so they share a single time-out. Other callers
  // get a fresh one here.
  auto until = deadline.value_or(Deadline(core));
  // The state is checked before each sleep. An answer that arrives between the check and the sleep
  // is not missed, because the eventfd stays readable until it is drained below.
  for (;;) {
    {
      std::lock_guard lock(core.mutex);
      // Tested before open, so an answer that arrived just before the connection closed still
      // reaches the caller.
      if (client.answered) {
        answer = client.answer;
        client.waiting = client.answered = false;
        return platform::kDdeOk;
      }
      if (!client.open) {
        client.waiting = false;
        return platform::kDdeNotOpen;
      }
    }
    double left = std::chrono::duration<double>(until - ddesock::SteadyClock::now()).count();
    if (left <= 0) break;
    bool waited = false;
    try {
      // A copy: the engine may replace its waiter while this call sleeps in it.
      if (platform::DdeTransport::Waiter wait = core.waiter) waited = wait(client.wakeFd, left);
    } catch (...) {
      // The frame may already be on its way, so the conversation cannot be reused. No lock is held
      // here, as Abandon takes the mutex itself.
      Abandon(core, client);
      throw;
    }
    if (!waited) {
      pollfd p{client.wakeFd, POLLIN, 0};
      // Rounded up, so 0.4 ms left waits 1 ms; rounding down would give 0 and make the loop spin
      // until the deadline. The result is ignored because an interrupted or timed-out poll just
      // leads to another check.
      poll(&p, 1, static_cast<int>(std::ceil(left * 1000)));
    }
    std::uint64_t v;
    // Empties the eventfd; otherwise it would stay readable and the next wait would return at
    // once. The loop ends when read fails, so it relies on wakeFd being non-blocking.
    while (read(client.wakeFd, &v, sizeof v) > 0) {
    }
  }
  {
    std::lock_guard lock(core.mutex);
    client.waiting = false;
    if (client.answered) {  // came in just at the deadline
      answer = client.answer;
      client.answered = false;
      return platform::kDdeOk;
    }
    // The same steps as Abandon, but under the lock of the last answered check, so no answer can
    // slip in between that check and the end of the conversation.
    client.open = false;
    auto it = core.conns.find(client.connId);
    if (it != core.conns.end()) core.terminate(*it->second);
  }
  core.wake();
  core.logLine("link: no answer from " + client.name + " within " +
               Seconds(core.options.requestTimeout) + " s; conversation ended");
  return platform::kDdeTimeout;
}

// An Ack (or Value, where `value` is wanted) is success; a Nack carries the error.
int Outcome(int rc, const wire::Message& answer, Verb expected) {
  // Tested first because answer is filled in only when Call succeeds.
  if (rc != platform::kDdeOk) return rc;
  // A Nack carrying number 0 becomes kDdeRefused, since returning the 0 would read as success.
  if (answer.verb == Verb::Nack)
    return answer.number ? static_cast<int>(answer.number) : platform::kDdeRefused;
  // An answer of the wrong kind, such as an Ack to a request that wants a Value, counts as a
  // refusal.
  return answer.verb == expected ? platform::kDdeOk : platform::kDdeRefused;
}

// The client's end of one conversation. Its calls block in Call, while the connection itself
// belongs to Core and is found by connId. Holding Core by shared_ptr lets a conversation outlive
// the transport object; once Core is marked stopped, a call returns kDdeNotOpen.
class SocketConversation : public platform::DdeConversation {
 public:
  SocketConversation(std::shared_ptr<Core> core, std::shared_ptr<ClientState> client)
      : core_(std::move(core)), client_(std::move(client)) {}

  ~SocketConversation() override {
    {
      std::lock_guard lock(core_->mutex);
      client_->open = false;
      auto it = core_->conns.find(client_->connId);
      // The connection is already gone, so there is nothing to terminate and no reason to wake the
      // I/O thread.
      if (it == core_->conns.end()) return;
      core_->terminate(*it->second);
    }
    core_->wake();
  }

  bool alive() const override {
    std::lock_guard lock(core_->mutex);
    return client_->open;
  }

  int request(const std::string& item, std::string& text) override {
    wire::Message answer;
    // Outcome takes answer by reference, so it sees what Call filled in, whatever order the
    // arguments are evaluated in.
    int rc = Outcome(Call(*core_, *client_, wire::Encode(Verb::Request, {item}), answer), answer,
                     Verb::Value);
    // On failure the caller's text keeps its old content.
    if (rc == platform::kDdeOk) text = answer.texts[0];
    return rc;
  }

  int poke(const std::string& item, const std::string& text) override {
    return simple(wire::Encode(Verb::Poke, {item, text}));
  }

  int execute(const std::string& command) override {
    return simple(wire::Encode(Verb::Execute, {command}));
  }

  int advise(const std::string& item, std::function<void(const std::string&)> onChange) override {
    int rc = simple(wire::Encode(Verb::Advise, {item}));
    // The callback is stored only after the server agreed, so a refused advise leaves an earlier
    // callback for the item in place. The lower-case key makes "AZ" and "az" the same link.
    if (rc == platform::kDdeOk) {
      client_->advises[Lower(item)] = std::make_shared<ddesock::OnChange>(std::move(onChange));
    }
    return rc;
  }

  int unadvise(const std::string& item) override {
    // Removed before the message is sent, because the engine may run other events while the call
    // waits. The callback stays removed even if the server refuses or times out.
    client_->advises.erase(Lower(item));
    return simple(wire::Encode(Verb::Unadvise, {item}));
  }

 private:
  // Shared path for the operations whose success is a plain Ack with no content to hand back.
  int simple(const std::string& frame) {
    wire::Message answer;
    return Outcome(Call(*core_, *client_, frame, answer), answer, Verb::Ack);
  }

  std::shared_ptr<Core> core_;
  std::shared_ptr<ClientState> client_;
};

// The owner's handle on a served name. The state it changes is shared with the I/O thread through
// Core, so its methods hold the mutex while they touch it and wake that thread after queuing work.
class SocketService : public platform::DdeService {
 public:
  SocketService(std::shared_ptr<Core> core, std::shared_ptr<ServiceState> s)
      : core_(std::move(core)), s_(std::move(s)) {}

  ~SocketService() override {
    {
      std::lock_guard lock(core_->mutex);
      // A service already marked gone needs no second teardown: its descriptor and socket file
      // must not be released twice.
      if (s_->gone) return;
      s_->gone = true;
      auto it = core_->services.find(s_->key);
      // Erased only if the entry is still this very state, so another registration under the same
      // key is left alone.
      if (it != core_->services.end() && it->second == s_) core_->services.erase(it);
      // Handed over rather than closed here: the I/O thread may still be polling this descriptor,
      // and once closed its number could be reused for something else.
      core_->closeFds.push_back(s_->listenFd);
      struct stat st {};
      // The inode tells whether the path still holds the socket made at registration. If another
      // program has put its own there since, it stays.
      if (lstat(s_->path.c_str(), &st) == 0 && st.st_ino == s_->inode) unlink(s_->path.c_str());
      for (auto& [id, c] : core_->conns) {
        if (c->service == s_) core_->terminate(*c);
      }
    }
    core_->wake();
  }

  void offerTopic(const std::string& topic, platform::DdeTopicHandlers handlers) override {
    std::lock_guard lock(core_->mutex);
    // The lookup creates a missing topic. For an existing one only the handlers are replaced.
    s_->topics[Lower(topic)].handlers = std::move(handlers);
  }

  void withdrawTopic(const std::string& topic) override {
    std::string key = Lower(topic);
    {
      std::lock_guard lock(core_->mutex);
      s_->topics.erase(key);
      for (auto& [id, c] : core_->conns) {
        // A connection that has not finished its initiate has no agreed topic yet, so it is left
        // alone.
        if (c->service == s_ && c->initiated && c->topic == key) core_->terminate(*c);
      }
    }
    core_->wake();
  }

  void publish(const std::string& topic, const std::string& item,
               const std::string& text) override {
    std::string topicKey = Lower(topic);
    std::string itemKey = Lower(item);
    bool queued = false;
    {
      std::lock_guard lock(core_->mutex);
      if (s_->gone) return;
      // Creates the topic when it is missing, with empty handlers, so pokes and executes to it are
      // refused.
      auto& items = s_->topics[topicKey].items;
      auto it = items.find(itemKey);
      // Publishing "145.500" twice in a row queues one notification, not two.
      if (it != items.end() && it->second == text) return;
      // Stored before the size check, so a value too long to send still replaces the old one.
      // Publishing it again then stops at the comparison above and does not repeat the log line.
      items[itemKey] = text;
      std::string frame = wire::Encode(Verb::Data, {item, text});
      if (frame.empty()) {
        core_->logLine("link: the value of " + s_->name + "|" + topic + "!" + item +
                       " is over the 64 KiB limit; it cannot be sent");
        return;
      }
      for (auto& [id, c] : core_->conns) {
        // A closing connection gets no more data, and the others must have advised this very item
        // on this topic.
        if (c->service == s_ && c->initiated && !c->closing && c->topic == topicKey &&
            c->advised.count(itemKey)) {
          c->out += frame;
          queued = true;
        }
      }
    }
    // One wake covers all the connections queued above; with no listener the I/O thread is left
    // asleep.
    if (queued) core_->wake();
  }

 private:
  std::shared_ptr<Core> core_;
  std::shared_ptr<ServiceState> s_;
};

// Hands a connected socket to the I/O thread and runs the initiate, which must be
// answered by `deadline` (the connect and the initiate share one time-out).
std::unique_ptr<platform::DdeConversation> Open(const std::shared_ptr<Core>& core, int fd,
                                                const std::string& service,
                                                const std::string& topic,
                                                ddesock::SteadyClock::time_point deadline,
                                                int& error, const std::string& token = "") {
  // Shared by the connection and the conversation, so either may go first. The name serves log
  // lines.
  auto client = std::make_shared<ClientState>();
  client->name = service + "|" + topic;
  {
    std::lock_guard lock(core->mutex);
    if (core->stopped) {
      // Open owns fd from the moment it is called, so it must close it when no connection can take
      // it over.
      close(fd);
      error = platform::kDdeNotOpen;
      return nullptr;
    }
    auto conn = std::make_unique<Conn>();
    conn->fd = fd;
    conn->peer = client->name;
    conn->client = client;
    client->connId = core->adopt(std::move(conn));
  }
  core->wake();
  // Made before the handshake on purpose: on each early return below, its destructor terminates
  // the connection.
  auto conversation = std::make_unique<SocketConversation>(core, client);
  wire::Message answer;
  // Where there is a token it must be accepted before the initiate is sent. Conversations over the
  // socket file pass none and start with the initiate.
  if (!token.empty()) {
    int rc = Outcome(Call(*core, *client, wire::Encode(Verb::Auth, {token}), answer, deadline),
                     answer, Verb::Ack);
    if (rc != platform::kDdeOk) {
      // A hang-up during authentication means the token was turned down, so it is reported as
      // refused. The same hang-up during the initiate below means that nobody serves the topic.
      error = rc == platform::kDdeNotOpen ? platform::kDdeRefused : rc;
      return nullptr;
    }
  }
  int rc = Outcome(
      Call(*core, *client, wire::Encode(Verb::Initiate, {service, topic}), answer, deadline),
      answer, Verb::Ack);
  if (rc == platform::kDdeNotOpen) rc = platform::kDdeNoServer;  // it hung up on us
  error = rc;
  if (rc != platform::kDdeOk) return nullptr;
  return conversation;
}

}  // namespace

SocketDdeTransport::SocketDdeTransport(platform::EventLoop& loop, Log log)
    : SocketDdeTransport(loop, std::move(log), Options{}) {}

SocketDdeTransport::SocketDdeTransport(platform::EventLoop& loop, Log log, Options options) {
  // Settled before the options move into Core, which later calls ask for the directory.
  if (options.directory.empty()) options.directory = ddesock::DefaultDirectory();
  core_ = std::make_shared<Core>(loop, std::move(log), std::move(options));
  core_->start();
}

SocketDdeTransport::~SocketDdeTransport() {
  // Conversations and services may still hold Core, so it is stopped here rather than left to its
  // last owner.
  core_->stop();
}

const std::string& SocketDdeTransport::directory() const {
  return core_->options.directory;
}

std::unique_ptr<platform::DdeConversation> SocketDdeTransport::connect(const std::string& service,
                                                                       const std::string& topic,
                                                                       int& error) {
  // Preset, so the early returns below report no server unless they set something else.
  error = platform::kDdeNoServer;
  {
    // A service another program registered over TCP (a bridge) is reached there, proving
    // ourselves with our own listener's token, which that program also holds.
    std::unique_lock lock(core_->mutex);
    auto it = core_->remotes.find(Lower(service));
    if (it != core_->remotes.end()) {
      // Port and token are copied before unlocking, since the entry may change afterwards. The
      // lock must go because Open and Call take the same mutex.
      int port = it->second.port;
      std::string token = core_->tcpToken;
      lock.unlock();
      // The token goes only to a listener of this user (where the system tells).
      long owner = LoopbackListenerUid(port);
      if (owner >= 0 && owner != static_cast<long>(getuid())) {
        core_->logLine("link: " + service + " is registered at 127.0.0.1:" + std::to_string(port) +
                       ", which uid " + std::to_string(owner) + " listens on; not used");
        return nullptr;
      }
      return connectTcp(port, service, topic, error, token);
    }
  }
  const std::string& dir = core_->options.directory;
  std::string path = ddesock::SocketPath(dir, service);
  if (path.empty()) {
    core_->logLine("link: cannot connect to \"" + service + "\": not a valid service name");
    return nullptr;
  }
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return nullptr;  // nothing has ever been served here
  std::string problem = ddesock::CheckDirectory(dir, false);
  if (!problem.empty()) {
    core_->logLine("link: " + problem);
    return nullptr;
  }
  // Taken before connecting, so the connect uses up part of the budget: with a time-out of 2 s, a
  // connect of 0.5 s leaves 1.5 s for the initiate.
  auto deadline = Deadline(*core_);
  int fd = ddesock::ConnectUnix(path, core_->options.requestTimeout);
  if (fd < 0) {
    // These errors mean that something is there but did not accept in time. Others, such as a
    // refused connection on a stale socket file, stay kDdeNoServer. errno must be read before
    // another call changes it.
    if (errno == EAGAIN || errno == ETIMEDOUT || errno == EINPROGRESS)
      error = platform::kDdeTimeout;
    return nullptr;
  }
  long uid = ddesock::PeerUid(fd);
  // An owner that cannot be determined fails this test too, unlike the TCP case above, where a
  // negative uid is let through. Open has not taken fd yet, so it is closed here.
  if (uid != static_cast<long>(getuid())) {
    core_->logLine("link: " + path + " is served by uid " + std::to_string(uid) + "; not used");
    close(fd);
    return nullptr;
  }
  return Open(core_, fd, service, topic, deadline, error);
}

std::unique_ptr<platform::DdeConversation> SocketDdeTransport::connectTcp(
    int port, const std::string& service, const std::string& topic, int& error, std::string token) {
  // No token was passed in, so the one stored for this port is tried. Failing to read it is not
  // fatal: Open then skips authentication and the server decides.
  if (token.empty()) {
    std::string path = ddesock::TokenPath(core_->options.directory, port);
    std::string problem = ddesock::ReadTokenFile(path, token);
    if (!problem.empty()) core_->logLine("link: " + problem + "; connecting without a token");
  }
  auto deadline = Deadline(*core_);
  int fd = ddesock::ConnectLoopback(port, core_->options.requestTimeout);
  if (fd < 0) {
    error = platform::kDdeNoServer;
    return nullptr;
  }
  return Open(core_, fd, service, topic, deadline, error, token);
}

void SocketDdeTransport::setWaiter(Waiter wait) {
  // An empty waiter is allowed and makes Call sleep in poll.
  core_->waiter = std::move(wait);
}

std::unique_ptr<platform::DdeService> SocketDdeTransport::registerService(const std::string& name,
                                                                          int& error) {
  // Stays refused on the early returns and becomes success only once the service is in the table.
  error = platform::kDdeRefused;
  const std::string& dir = core_->options.directory;
  std::string path = ddesock::SocketPath(dir, name);
  if (path.empty()) {
    core_->logLine("link: cannot serve \"" + name + "\": not a valid service name");
    return nullptr;
  }
  std::string problem = ddesock::CheckDirectory(dir, true);
  if (!problem.empty()) {
    core_->logLine("link: cannot serve " + name + ": " + problem);
    return nullptr;
  }
  {
    std::lock_guard lock(core_->mutex);
    // The lock is released between this check and the insertion at the end. That works because
    // registration runs on the engine thread alone, so no second one can come in between.
    if (core_->services.count(Lower(name))) {
      core_->logLine("link: " + name + " is already served by this program");
      return nullptr;
    }
  }
  struct stat st {};
  // A leftover file would make the bind fail. It is removed only if it is a socket and nobody
  // answers on it; an ordinary file or a live server's socket is left untouched.
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      core_->logLine("link: cannot serve " + name + ": " + path + " exists and is not a socket");
      return nullptr;
    }
    if (ddesock::SomeoneListens(path)) {
      core_->logLine("link: cannot serve " + name + ": another program serves it");
      return nullptr;
    }
    unlink(path.c_str());  // stale: its program ended without cleaning up
  }
  int fd = ddesock::ListenUnix(path);
  // The new socket is looked up again for its inode, which the service's destructor compares
  // before it unlinks the path.
  if (fd < 0 || lstat(path.c_str(), &st) != 0) {
    core_->logLine("link: cannot serve " + name + " at " + path + ": " + std::strerror(errno));
    if (fd >= 0) close(fd);
    return nullptr;
  }
  auto s = std::make_shared<ServiceState>();
  s->name = name;
  s->key = Lower(name);
  s->path = path;
  s->inode = st.st_ino;
  s->listenFd = fd;
  {
    // The state is complete before it enters the table, because the I/O thread may use it from
    // then on. The wake makes that thread notice the new listening socket.
    std::lock_guard lock(core_->mutex);
    core_->services[s->key] = s;
  }
  core_->wake();
  error = platform::kDdeOk;
  return std::make_unique<SocketService>(core_, s);
}

int SocketDdeTransport::listenTcp(int port, int& boundPort) {
  {
    std::lock_guard lock(core_->mutex);
    // One TCP listener per transport. Failures here are errno values, not DdeError numbers.
    if (core_->tcpFd >= 0) return EBUSY;
  }
  const std::string& dir = core_->options.directory;
  std::string problem = ddesock::CheckDirectory(dir, true);
  if (!problem.empty()) {
    core_->logLine("link: no TCP listener: " + problem);
    return EACCES;
  }
  int fd = ddesock::ListenLoopback(port, boundPort);
  if (fd < 0) {
    // Saved at once, since logging may change errno before it is returned.
    int e = errno;
    core_->logLine("link: cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                   std::strerror(e));
    return e;
  }
  // TCP clients must prove they are this user: they can read the token, others cannot.
  std::string token = ddesock::NewToken();
  // Named after the bound port, which differs from the requested one when port 0 lets the system
  // choose.
  std::string path = ddesock::TokenPath(dir, boundPort);
  unsigned long inode = 0;
  problem =
      token.empty() ? "no random bytes for a token" : ddesock::WriteTokenFile(path, token, inode);
  if (!problem.empty()) {
    core_->logLine("link: no TCP listener: " + problem);
    close(fd);
    return EIO;
  }
  {
    std::lock_guard lock(core_->mutex);
    // Set together under the lock, and only after the token file is written, so the I/O thread
    // does not see a listener whose token is not yet in place.
    core_->tcpFd = fd;
    core_->tcpToken = token;
    core_->tokenPath = path;
    core_->tokenInode = inode;
  }
  core_->wake();
  return 0;
}

}  // namespace vexo::posix
