// BlockingCalls: calls into a library that waits on a device by itself (Hamlib opens, writes
// and reads its own port and sleeps in between), run on a thread of their own so the engine
// goes on meanwhile.
//
// Calls given the same lane run one after another, in the order given; lanes run side by side.
// A call must not touch the engine: it works on what it was handed and leaves its results there
// for the engine to pick up (core::Timelines::aside waits for it without holding the engine).
#pragma once

#include <functional>

namespace vexo::platform {

class BlockingCalls {
 public:
  virtual ~BlockingCalls() = default;
  // Queues `call` on `lane`. Thread-safe. `call` must not throw.
  virtual void run(int lane, std::function<void()> call) = 0;
};

}  // namespace vexo::platform
