// The link transport: DDE-style conversations between local programs.
//
// A server registers a service name and offers topics; clients open a conversation on a
// service and topic, request an item's text, poke a text into an item, send execute
// commands, and may ask to be told when an item changes (advise). Item texts are byte
// strings (any byte 0..255). Errors are numbers: 0 success, otherwise one of DdeError.
//
// Names: service, topic and item names match without regard to (ASCII) case. A service
// name is 1..64 bytes without '/' or NUL and is not "." or ".." (it names a socket file);
// see ValidDdeServiceName().
//
// Threads: every method here is called on the engine thread. Callbacks from the transport
// (advise notifications, executes, pokes, log lines) are tasks posted on the engine's
// EventLoop, never run on a transport thread, and they run in arrival order.
//
// Synchronous calls (request, poke, execute, advise, and the initiate inside connect) wait
// at most kDdeRequestTimeout seconds for the server's answer, so a hung tracking program
// costs the station that long per call and no more. A call that times out returns
// kDdeTimeout and ends the conversation (alive() becomes false): a late answer could
// otherwise be taken for the answer to the next call. Callers reconnect.
//
// Acknowledgements: a poke or execute is acknowledged once the server has accepted it
// for its topic (the topic offers that operation) and queued it for its engine, not after
// the handler ran; so a server busy with slow radio traffic never makes a client time out.
// A request is answered from the values the server last published, without waiting for
// the server's engine.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vexo::platform {

enum DdeError : int {
  kDdeOk = 0,
  kDdeNoServer = 282,  // no application answered the initiate (service or topic unknown)
  kDdeRefused = 285,   // the server refused the request, poke, execute or advise
  kDdeTimeout = 286,   // no answer within the request time-out
  kDdeNotOpen = 294,   // the conversation is closed or broken
};

// Longest wait for a server's answer, seconds.
inline constexpr double kDdeRequestTimeout = 2.0;

// Longest accepted service name, bytes.
inline constexpr std::size_t kDdeMaxServiceName = 64;

// True when `name` can name a service: 1..64 bytes, no '/', no NUL, not "." or "..".
inline bool ValidDdeServiceName(const std::string& name) {
  if (name.empty() || name.size() > kDdeMaxServiceName || name == "." || name == "..") {
    return false;
  }
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

class DdeConversation {
 public:
  virtual ~DdeConversation() = default;  // terminates the conversation
  // False once the server went away, withdrew the topic, or a call failed for the link.
  virtual bool alive() const = 0;
  // Fills `text` with the item's current value. kDdeRefused when the item has no value.
  virtual int request(const std::string& item, std::string& text) = 0;
  virtual int poke(const std::string& item, const std::string& text) = 0;
  virtual int execute(const std::string& command) = 0;
  // Advise link: onChange(text) runs on the engine loop each time the item's value
  // changes from then on (the current value is not sent; request it if needed).
  // Advising an item again replaces its callback.
  virtual int advise(const std::string& item, std::function<void(const std::string&)> onChange) = 0;
  // Ends an advise link; no further onChange runs for that item, even one already queued.
  virtual int unadvise(const std::string& item) = 0;
};

struct DdeTopicHandlers {
  // An execute command text arrived for this topic. Without it, executes are refused.
  std::function<void(const std::string& command)> onExecute;
  // A poke arrived for an item of this topic. Without it, pokes are refused.
  std::function<void(const std::string& item, const std::string& text)> onPoke;
};

// A registered service. Destroying it stops serving: its conversations are terminated and
// its name becomes free.
class DdeService {
 public:
  virtual ~DdeService() = default;
  // Offers (or re-offers with new handlers) a topic; items keep their published values.
  virtual void offerTopic(const std::string& topic, DdeTopicHandlers handlers) = 0;
  // Stops offering a topic: its conversations are terminated, its values forgotten.
  virtual void withdrawTopic(const std::string& topic) = 0;
  // Sets an item's value for requests and notifies advise links when it changed.
  // Publishing into a topic not offered offers it with no handlers.
  virtual void publish(const std::string& topic, const std::string& item,
                       const std::string& text) = 0;
};

class DdeTransport {
 public:
  virtual ~DdeTransport() = default;
  // Opens a conversation; nullptr with `error` set when nobody serves service|topic
  // (kDdeNoServer), or the server did not answer in time (kDdeTimeout).
  virtual std::unique_ptr<DdeConversation> connect(const std::string& service,
                                                   const std::string& topic, int& error) = 0;
  // Registers a served service name; nullptr with `error` (kDdeRefused) when the name is
  // invalid or another live program already serves it.
  virtual std::unique_ptr<DdeService> registerService(const std::string& name, int& error) = 0;
  // How a client call (connect, request, poke, ...) waits for its answer: `wait(fd, seconds)`
  // sleeps until descriptor `fd` is readable or `seconds` have passed, and returns false when it
  // cannot wait there (the call then waits itself). The engine sets one that lets a device
  // job's wait yield; it may throw to abandon the call, which then ends its conversation.
  // Engine thread only; an empty one: calls wait themselves.
  using Waiter = std::function<bool(int fd, double seconds)>;
  virtual void setWaiter([[maybe_unused]] Waiter wait) {}
};

}  // namespace vexo::platform
