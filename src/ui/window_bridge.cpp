#include "ui/window_bridge.h"

#include <atomic>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#include "station/station.h"
#include "ui/engine_host.h"

namespace vexo::ui {

namespace {

// A delivery is built on the engine thread and run (and destroyed) on the GUI thread; Qt's
// event queue orders the two, but inside Qt, where ThreadSanitizer cannot see it. These marks
// tell it what the queue guarantees. They use one fixed address: the delivery's own captures
// may not be read before the mark.
[[maybe_unused]] char handOff;
void handedOver() {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(&handOff);
#endif
}
void takenOver() {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(&handOff);
#endif
}

}  // namespace

// Shared by the bridge (GUI thread) and the engine-side observer: the engine queues a
// delivery only while the bridge is alive; the bridge clears `target` under the lock when it
// goes. Qt drops queued calls whose receiver has been deleted.
struct WindowBridge::Relay {
  std::mutex mutex;
  WindowBridge* target = nullptr;
  std::atomic<int> token{0};  // the model subscription, set on the engine thread

  template <class F>
  void deliver(F f) {
    std::lock_guard lock(mutex);
    if (!target) return;
    WindowBridge* t = target;
    handedOver();
    QMetaObject::invokeMethod(
        t,
        [t, f = std::move(f)] {
          takenOver();
          f(*t);
        },
        Qt::QueuedConnection);
  }
};

namespace {

WindowSnapshot snapshotOf(const core::Window& w) {
  return WindowSnapshot{w.caption(), w.visible(), w.left, w.top, w.width, w.height};
}

}  // namespace

WindowBridge::WindowBridge(EngineHost& host, Selector select, QObject* parent)
    : QObject(parent), host_(host), select_(std::move(select)), relay_(std::make_shared<Relay>()) {
  relay_->target = this;
}

WindowBridge::~WindowBridge() {
  {
    std::lock_guard lock(relay_->mutex);
    relay_->target = nullptr;
  }
  // The observer only holds the relay, so leaving it subscribed is safe; unsubscribing keeps
  // the model from copying states nobody reads.
  if (int token = relay_->token.load()) {
    Selector select = select_;
    host_.post([select, token](station::Station& s) { select(s).unsubscribe(token); });
  }
}

void WindowBridge::attach() {
  std::shared_ptr<Relay> relay = relay_;
  Selector select = select_;
  host_.post([relay, select](station::Station& s) {
    core::Window& w = select(s);
    core::Window* window = &w;
    relay->token = w.subscribe([relay, window](const core::Control* c, core::Prop) {
      if (c) {
        relay->deliver([name = c->name(), state = c->state()](WindowBridge& b) {
          b.receiveControl(name, state);
        });
      } else {
        relay->deliver([snap = snapshotOf(*window)](WindowBridge& b) {
          if (b.onWindow) b.onWindow(snap);
        });
      }
    });
    for (const auto& c : w.controls()) {
      relay->deliver([name = c->name(), state = c->state()](WindowBridge& b) {
        b.receiveControl(name, state);
      });
    }
    relay->deliver([snap = snapshotOf(w)](WindowBridge& b) {
      if (b.onWindow) b.onWindow(snap);
    });
  });
}

void WindowBridge::act(const std::string& name, std::function<void(core::Control&)> action) {
  ++inFlight_[name];
  std::shared_ptr<Relay> relay = relay_;
  Selector select = select_;
  host_.post([relay, select, name, action = std::move(action)](station::Station& s) {
    core::Control* c = select(s).find(name);
    if (!c) {
      relay->deliver([name](WindowBridge& b) { b.receiveAck(name, nullptr); });
      return;
    }
    action(*c);
    relay->deliver([name, state = c->state()](WindowBridge& b) { b.receiveAck(name, &state); });
  });
}

void WindowBridge::actOnWindow(std::function<void(core::Window&)> action) {
  Selector select = select_;
  host_.post([select, action = std::move(action)](station::Station& s) { action(select(s)); });
}

void WindowBridge::request(std::function<std::function<void()>(station::Station&)> task) {
  std::shared_ptr<Relay> relay = relay_;
  host_.post([relay, task = std::move(task)](station::Station& s) {
    std::function<void()> then = task(s);
    if (then) relay->deliver([then = std::move(then)](WindowBridge&) { then(); });
  });
}

void WindowBridge::receiveControl(const std::string& name, const core::ControlState& state) {
  auto it = inFlight_.find(name);
  if (it != inFlight_.end() && it->second > 0) return;  // the ack brings the newer state
  if (onControl) onControl(name, state);
}

void WindowBridge::receiveAck(const std::string& name, const core::ControlState* state) {
  int& n = inFlight_[name];
  if (n > 0) --n;
  if (n > 0 || !state) return;
  // The state after the action is the newest one: later changes arrive after this ack.
  if (onControl) onControl(name, *state);
}

}  // namespace vexo::ui
