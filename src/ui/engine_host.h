// EngineHost: runs the station engine on its own thread beside the Qt GUI thread.
//
// The engine is one thread of events: the host starts a std::thread that builds the Station,
// runs start-up and then serves the engine's EventLoop until the program ends (shut-down
// quits the loop). The Station is created, used and destroyed on that thread only. The GUI
// reaches it solely through post(): operator actions are queued on the engine loop and run
// after the current handler, in order. Model changes travel the other way through window
// observers (see WindowBridge).
//
// Created by the program's main() and by the view tests, on the GUI thread, before any view.
// It must outlive every view that posts to it; its destructor ends the engine if it still
// runs and joins the thread.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/event_loop.h"

namespace vexo::station {
class Station;
}

namespace vexo::ui {

class EngineHost : public QObject {
  Q_OBJECT

 public:
  using StationFactory = std::function<std::unique_ptr<station::Station>()>;
  using StartRoutine = std::function<void(station::Station&)>;
  using Task = std::function<void(station::Station&)>;

  // `loop` is the engine's loop (served on the engine thread); `make` builds the Station and
  // `startUp` runs once on it before the loop is served. Both run on the engine thread.
  EngineHost(platform::EventLoop& loop, StationFactory make, StartRoutine startUp,
             QObject* parent = nullptr);
  ~EngineHost() override;

  // Starts the engine thread. Call once.
  void start();
  // Queues `task` to run on the engine thread with the Station. Tasks posted after the
  // program has ended are dropped. Any thread.
  void post(Task task);
  // Waits for the engine thread to end (after finished()). GUI thread.
  void join();
  bool isFinished() const { return finished_.load(); }

 signals:
  // Start-up has run; the engine now serves events. Emitted from the engine thread.
  void started();
  // The engine loop ended (shut-down ran) and the Station is gone. From the engine thread.
  void finished();

 private:
  void run();

  platform::EventLoop& loop_;
  StationFactory make_;
  StartRoutine startUp_;
  std::unique_ptr<station::Station> station_;  // engine thread only
  std::thread thread_;
  std::atomic<bool> finished_{false};
};

}  // namespace vexo::ui
