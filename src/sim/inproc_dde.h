// InProcDde: the link transport with servers and clients in one process.
//
// Used by SimServices, so engine tests and the demo can play the tracking program (register
// a service, publish items, receive the station's pokes) or drive the station's own
// endpoints (connect, execute) without sockets. Behaves like the socket transport as seen
// from the engine: names match without regard to case, executes, pokes and advise
// notifications arrive as tasks posted on the loop, and a call to a server that does not
// answer costs the request time-out on the clock (virtual time in tests) and then ends
// the conversation.
//
// Fault knobs, per service name:
//  - setHanging(): the serving program stops answering; connect, request, poke, execute
//    and advise wait out the time-out and fail with kDdeTimeout. Clearing it makes the
//    program answer again (new connects succeed).
//  - vanish(): the serving program is gone, as if it exited: its conversations die, its
//    service object becomes inert and connect fails with kDdeNoServer until the name is
//    registered again (a restart).
// Destroying the DdeService returned by registerService() is a clean exit, same effect.
//
// Engine thread only (the whole in-process world runs on it).
#pragma once

#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/dde.h"
#include "platform/event_loop.h"

namespace vexo::sim {

class InProcDde : public platform::DdeTransport {
 public:
  // requestTimeout: seconds a call to a hanging server waits before failing.
  InProcDde(platform::Clock& clock, platform::EventLoop& loop,
            double requestTimeout = platform::kDdeRequestTimeout);
  ~InProcDde() override;

  std::unique_ptr<platform::DdeConversation> connect(const std::string& service,
                                                     const std::string& topic, int& error) override;
  std::unique_ptr<platform::DdeService> registerService(const std::string& name,
                                                        int& error) override;

  void setHanging(const std::string& service, bool hanging);
  void vanish(const std::string& service);

  // Open conversations on a service (all topics); for tests of reconnect behaviour.
  int conversationCount(const std::string& service) const;

  // Shared with the service and conversation objects, defined in the .cpp.
  struct World;
  struct ServiceState;

 private:
  std::shared_ptr<World> world_;
};

}  // namespace vexo::sim
