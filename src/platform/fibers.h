// Fibers: separate stacks on the engine thread, switched by hand.
//
// A fiber runs until it yields or ends; then the code that resumed it goes on. Nothing runs in
// parallel: the engine stays one thread, and a fiber's waits let the engine serve other events
// meanwhile (core/timelines.h builds the device timelines on this).
#pragma once

#include <cstdint>
#include <functional>

namespace vexo::platform {

class Fibers {
 public:
  using Id = std::uint64_t;
  virtual ~Fibers() = default;
  // A new fiber that will run `entry` when first resumed. `entry` must not throw.
  virtual Id create(std::function<void()> entry) = 0;
  // Runs the fiber until it yields or ends; true when it has ended (its stack is then
  // released and the id forgotten). Only from outside any fiber.
  virtual bool resume(Id fiber) = 0;
  // From inside a fiber: back to the code that resumed it.
  virtual void yield() = 0;
  // The fiber running now, or 0 outside any fiber.
  virtual Id current() const = 0;
};

}  // namespace vexo::platform
