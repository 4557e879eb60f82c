/*
 * Passes bytes between test clients and an endpoint's handlers through maps in memory. The
 * transport and its listeners share one State, and a client has two ids: a global one for the test
 * side and a local one for the listener. Test calls translate global to local and run the handlers
 * directly; listener calls translate local to global and add to the client's list of writes. An
 * open client always has a listening port, because the listener's destructor closes its clients
 * before removing the port.
 */
#include "sim/inproc_tcp.h"

#include <utility>

namespace vexo::sim {

using platform::TcpClientId;

struct InProcTcp::State {
  struct Client {
    int port = 0;
    TcpClientId localId = 0;  // the id the listener knows it by
    bool open = true;
    // Entries in the client map are not erased on closing, so a test can still read what was
    // written before the connection ended.
    std::vector<std::string> writes;
  };
  struct Port {
    std::string address;
    // Shared so that a caller can hold the handlers during a call, even if the handler destroys
    // its own listener.
    std::shared_ptr<platform::TcpHandlers> handlers;
    // Local ids start at 1 on each port. The first clients of two ports are both local 1, but
    // global 1 and 2.
    std::map<TcpClientId, TcpClientId> clients;  // local id -> global id
    TcpClientId nextLocal = 1;
  };
  std::map<int, Port> ports;
  std::map<TcpClientId, Client> clients;  // global ids, never reused
  TcpClientId nextGlobal = 1;

  // Closes a client on both sides and calls no handler; a second call does nothing. hangUp()
  // reports the closing itself, while a close by the endpoint is not reported back to it.
  void drop(TcpClientId global) {
    auto c = clients.find(global);
    if (c == clients.end() || !c->second.open) return;
    c->second.open = false;
    auto p = ports.find(c->second.port);
    if (p != ports.end()) p->second.clients.erase(c->second.localId);
  }
};

namespace {

class InProcListener : public platform::TcpListener {
 public:
  InProcListener(std::shared_ptr<InProcTcp::State> s, int port) : s_(std::move(s)), port_(port) {}
  ~InProcListener() override {
    auto p = s_->ports.find(port_);
    if (p == s_->ports.end()) return;
    // Clients see the end of the listener as a closed connection, without an onClose call. The
    // port can be listened on again afterwards.
    for (auto [local, global] : p->second.clients) s_->clients[global].open = false;
    s_->ports.erase(p);
  }
  int port() const override { return port_; }
  std::size_t clientCount() const override { return s_->ports.at(port_).clients.size(); }
  bool send(TcpClientId client, std::string_view bytes) override {
    auto& clients = s_->ports.at(port_).clients;
    auto it = clients.find(client);
    if (it == clients.end()) return false;
    s_->clients[it->second].writes.emplace_back(bytes);
    return true;
  }
  void close(TcpClientId client) override {
    auto& clients = s_->ports.at(port_).clients;
    auto it = clients.find(client);
    if (it != clients.end()) s_->drop(it->second);
  }

 private:
  std::shared_ptr<InProcTcp::State> s_;
  int port_;
};

}  // namespace

InProcTcp::InProcTcp() : state_(std::make_shared<State>()) {}
InProcTcp::~InProcTcp() = default;

std::unique_ptr<platform::TcpListener> InProcTcp::listen(const std::string& address, int port,
                                                         platform::TcpHandlers handlers,
                                                         platform::TcpError& error) {
  if (port <= 0 || port > 65535) {
    error = platform::TcpError::kBadPort;
    return nullptr;
  }
  // The address plays no part: two listeners cannot share a port even on different addresses.
  if (occupied_.count(port) || state_->ports.count(port)) {
    error = platform::TcpError::kPortTaken;
    return nullptr;
  }
  State::Port p;
  p.address = address;
  p.handlers = std::make_shared<platform::TcpHandlers>(std::move(handlers));
  state_->ports[port] = std::move(p);
  error = platform::TcpError::kOk;
  return std::make_unique<InProcListener>(state_, port);
}

bool InProcTcp::listening(int port) const {
  return state_->ports.count(port) != 0;
}

std::string InProcTcp::address(int port) const {
  auto p = state_->ports.find(port);
  return p == state_->ports.end() ? std::string() : p->second.address;
}

TcpClientId InProcTcp::connect(int port, const platform::TcpPeer& peer) {
  auto p = state_->ports.find(port);
  if (p == state_->ports.end()) return 0;
  // Asked before ids are given out, so a refused peer uses up no id and the endpoint gets no
  // onConnect for it.
  if (p->second.handlers->admit && !p->second.handlers->admit(peer)) return 0;
  TcpClientId global = state_->nextGlobal++;
  TcpClientId local = p->second.nextLocal++;
  state_->clients[global] = State::Client{port, local, true, {}};
  p->second.clients[local] = global;
  // Held locally because onConnect may close the listener and with it the port entry; p must not
  // be used after the call. The id is returned even if the handler has closed the client.
  auto handlers = p->second.handlers;
  if (handlers->onConnect) handlers->onConnect(local);
  return global;
}

bool InProcTcp::send(TcpClientId client, const std::string& bytes) {
  auto c = state_->clients.find(client);
  if (c == state_->clients.end() || !c->second.open) return false;
  auto handlers = state_->ports.at(c->second.port).handlers;
  if (handlers->onData) handlers->onData(c->second.localId, bytes);
  return true;
}

void InProcTcp::hangUp(TcpClientId client) {
  auto c = state_->clients.find(client);
  if (c == state_->clients.end() || !c->second.open) return;
  int port = c->second.port;
  TcpClientId local = c->second.localId;
  // Dropped before onClose runs, so inside the handler clientCount() no longer includes this
  // client and a send to it returns false.
  state_->drop(client);
  auto handlers = state_->ports.at(port).handlers;
  if (handlers->onClose) handlers->onClose(local);
}

bool InProcTcp::open(TcpClientId client) const {
  auto c = state_->clients.find(client);
  return c != state_->clients.end() && c->second.open;
}

std::vector<std::string> InProcTcp::takeWrites(TcpClientId client) {
  auto c = state_->clients.find(client);
  if (c == state_->clients.end()) return {};
  // Hands over the list and leaves an empty one, so a write is returned once. take() draws on the
  // same list.
  return std::exchange(c->second.writes, {});
}

std::string InProcTcp::take(TcpClientId client) {
  std::string all;
  for (const std::string& w : takeWrites(client)) all += w;
  return all;
}

}  // namespace vexo::sim
