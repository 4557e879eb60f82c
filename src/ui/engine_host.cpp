/*
 * Carries a station from factory to destruction on one thread, while other threads hand it work
 * through the loop's queue.
 */
#include "ui/engine_host.h"

#include "station/station.h"

namespace vexo::ui {

EngineHost::EngineHost(platform::EventLoop& loop, StationFactory make, StartRoutine startUp,
                       QObject* parent)
    : QObject(parent), loop_(loop), make_(std::move(make)), startUp_(std::move(startUp)) {}

EngineHost::~EngineHost() {
  // The loop must be told to quit before the join, which would otherwise wait for a loop still
  // serving events.
  if (thread_.joinable()) {
    loop_.quit();
    thread_.join();
  }
}

void EngineHost::start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { run(); });
}

void EngineHost::run() {
  station_ = make_();
  if (startUp_) startUp_(*station_);
  emit started();
  // Shut-down ends the program by quitting the loop; run() then returns here.
  if (!station_->ended()) loop_.run();
  station_.reset();
  finished_ = true;
  emit finished();
}

void EngineHost::post(Task task) {
  loop_.post([this, task = std::move(task)] {
    // Tested when the task runs, not when it is queued, because the station may end in between.
    if (station_ && !station_->ended()) task(*station_);
  });
}

void EngineHost::join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace vexo::ui
