// The link transport: DDE-style conversations between local programs.
//
// A server registers a service name and offers topics; clients open a conversation on a
// service and topic, request an item's text, poke a text into an item, send execute
// commands, and may ask to be told when an item changes (advise). Item texts are byte
// strings (any byte 0..255). Callbacks from the transport (advise notifications, executes,
// pokes) are delivered on the engine's EventLoop, never on a transport thread.
// Errors are numbers: 0 success, otherwise one of DdeError.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vexo::platform {

enum DdeError : int {
  kDdeOk = 0,
  kDdeNoServer = 282,    // no application answered the initiate
  kDdeRefused = 285,     // the server refused the request, poke or execute
  kDdeTimeout = 286,     // no answer within the request time-out
  kDdeNotOpen = 294,     // the conversation is closed or broken
};

class DdeConversation {
 public:
  virtual ~DdeConversation() = default;
  virtual bool alive() const = 0;
  virtual int request(const std::string& item, std::string& text) = 0;
  virtual int poke(const std::string& item, const std::string& text) = 0;
  virtual int execute(const std::string& command) = 0;
  // Advise link: onChange(text) runs on the engine loop each time the item changes.
  virtual int advise(const std::string& item, std::function<void(const std::string&)> onChange) = 0;
};

struct DdeTopicHandlers {
  // An execute command text arrived for this topic.
  std::function<void(const std::string& command)> onExecute;
  // A poke arrived for an item of this topic.
  std::function<void(const std::string& item, const std::string& text)> onPoke;
};

class DdeService {
 public:
  virtual ~DdeService() = default;
  virtual void offerTopic(const std::string& topic, DdeTopicHandlers handlers) = 0;
  virtual void withdrawTopic(const std::string& topic) = 0;
  // Sets an item's value for requests and notifies advise links when it changed.
  virtual void publish(const std::string& topic, const std::string& item,
                       const std::string& text) = 0;
};

class DdeTransport {
 public:
  virtual ~DdeTransport() = default;
  // Opens a conversation; nullptr with `error` set when nobody serves service|topic.
  virtual std::unique_ptr<DdeConversation> connect(const std::string& service,
                                                   const std::string& topic, int& error) = 0;
  // Registers a served service name; nullptr with `error` set when it cannot.
  virtual std::unique_ptr<DdeService> registerService(const std::string& name, int& error) = 0;
};

}  // namespace vexo::platform
