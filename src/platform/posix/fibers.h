// Fibers on ucontext: each fiber has its own stack (mapped lazily, with a guard page below it).
#pragma once

#include <map>
#include <memory>

#include "platform/fibers.h"

namespace vexo::posix {

class UcontextFibers : public platform::Fibers {
 public:
  UcontextFibers();
  ~UcontextFibers() override;
  Id create(std::function<void()> entry) override;
  bool resume(Id fiber) override;
  void yield() override;
  Id current() const override { return current_; }
  std::size_t live() const { return fibers_.size(); }

  struct Fiber;

 private:
  std::map<Id, std::unique_ptr<Fiber>> fibers_;
  std::unique_ptr<Fiber> main_;
  Id current_ = 0;
  Id next_ = 1;
};

}  // namespace vexo::posix
