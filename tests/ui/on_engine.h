// Runs a function on the engine thread from a GUI test and waits for its result.
#pragma once

#include <QtGlobal>

#include <chrono>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

#include "station/station.h"
#include "ui/engine_host.h"

namespace vexo::testing {

template <class F>
auto OnEngine(ui::EngineHost& host, F f) {
  using R = decltype(f(std::declval<station::Station&>()));
  auto done = std::make_shared<std::promise<R>>();
  std::future<R> result = done->get_future();
  host.post([f, done](station::Station& s) {
    if constexpr (std::is_void_v<R>) {
      f(s);
      done->set_value();
    } else {
      done->set_value(f(s));
    }
  });
  if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    qFatal("the engine did not run a task within 5 s");
  }
  return result.get();
}

}  // namespace vexo::testing
