// WindowBridge: keeps one Qt view in step with one window model of the engine.
//
// The view never reads the model directly (it lives on the engine thread). attach() posts a
// task that subscribes to the window and sends a full snapshot; from then on every change
// the model reports is copied on the engine thread (the control's whole ControlState) and
// queued to the GUI thread, where onControl/onWindow apply it. Operator actions go the other
// way with act(): the action runs on the engine thread against the named control.
//
// While an action on a control is in flight, echoes of that control's state are skipped and
// the state as it stands after the action is applied when the action has run, so a field the
// operator is typing in does not jump back to an older text, and a button whose click the model
// refused springs back to the model's state.
//
// Owned by a view on the GUI thread. The bridge may be destroyed before the engine ends:
// deliveries that arrive afterwards are dropped.
#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/window_model.h"

namespace vexo::station {
class Station;
}

namespace vexo::ui {

class EngineHost;

// The window-level properties a view mirrors. Geometry in twips.
struct WindowSnapshot {
  std::string caption;
  bool visible = false;
  int left = 0, top = 0, width = 0, height = 0;
};

class WindowBridge : public QObject {
  Q_OBJECT

 public:
  using Selector = std::function<core::Window&(station::Station&)>;

  WindowBridge(EngineHost& host, Selector select, QObject* parent = nullptr);
  ~WindowBridge() override;

  // GUI-thread receivers, set by the view before attach().
  std::function<void(const std::string& control, const core::ControlState&)> onControl;
  std::function<void(const WindowSnapshot&)> onWindow;

  // Subscribes to the model and requests a full snapshot (every control, then the window).
  void attach();
  // Runs `action` on the engine thread on control `name` of the window.
  void act(const std::string& name, std::function<void(core::Control&)> action);
  // Runs `action` on the engine thread on the window itself (geometry, close, keys).
  void actOnWindow(std::function<void(core::Window&)> action);
  // Runs `task` on the engine thread; the function it returns (if any) then runs on the GUI
  // thread, unless the bridge has gone by then.
  void request(std::function<std::function<void()>(station::Station&)> task);
  EngineHost& host() { return host_; }

 private:
  struct Relay;
  void receiveControl(const std::string& name, const core::ControlState& state);
  // `state` is null when the control was not found.
  void receiveAck(const std::string& name, const core::ControlState* state);

  EngineHost& host_;
  Selector select_;
  std::shared_ptr<Relay> relay_;
  std::map<std::string, int> inFlight_;  // operator actions not yet run, per control
};

}  // namespace vexo::ui
