/*
 * Runs functions on stacks of their own and switches between them and the resuming thread by
 * ucontext. create only prepares a fiber; resume enters it from main_ and comes back when it
 * yields or its entry returns. Control passes between main_ and one fiber, not from fiber to
 * fiber. In sanitizer builds each switch is announced, so that the tools follow the change of
 * stack.
 */
#include "platform/posix/fibers.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#define VEXO_ASAN_FIBERS 1
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(__SANITIZE_THREAD__)
#define VEXO_TSAN_FIBERS 1
#include <sanitizer/tsan_interface.h>
#endif

namespace vexo::posix {

namespace {
// Room for driver and library calls with their buffers; pages are only used when touched.
constexpr std::size_t kStackBytes = 1024 * 1024;
}  // namespace

struct UcontextFibers::Fiber {
  ucontext_t context{};
  void* mapping = nullptr;  // guard page + stack
  std::size_t mappingBytes = 0;
  void* stack = nullptr;
  std::size_t stackBytes = 0;
  std::function<void()> entry;
  bool ended = false;
  UcontextFibers* owner = nullptr;
#ifdef VEXO_TSAN_FIBERS
  void* tsan = nullptr;
#endif
#ifdef VEXO_ASAN_FIBERS
  void* fakeStack = nullptr;
#endif

  ~Fiber() {
    if (mapping) munmap(mapping, mappingBytes);
#ifdef VEXO_TSAN_FIBERS
    if (tsan) __tsan_destroy_fiber(tsan);
#endif
  }
};

namespace {

// Switches from `from` to `to`, telling the sanitizers which stack runs next.
void switchTo(UcontextFibers::Fiber& from, UcontextFibers::Fiber& to, bool fromEnds) {
#ifdef VEXO_ASAN_FIBERS
  __sanitizer_start_switch_fiber(fromEnds ? nullptr : &from.fakeStack, to.stack, to.stackBytes);
#else
  (void)fromEnds;
#endif
#ifdef VEXO_TSAN_FIBERS
  __tsan_switch_to_fiber(to.tsan, 0);
#endif
  swapcontext(&from.context, &to.context);
#ifdef VEXO_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(from.fakeStack, nullptr, nullptr);
#endif
}

// Hands the fiber to its entry lambda, as makecontext portably passes only int arguments. resume
// sets it right before the switch, and only a fiber's first run reads it.
thread_local UcontextFibers::Fiber* starting = nullptr;

}  // namespace

UcontextFibers::UcontextFibers() : main_(std::make_unique<Fiber>()) {}

UcontextFibers::~UcontextFibers() {
#ifdef VEXO_TSAN_FIBERS
  main_->tsan = nullptr;  // the thread's own: not ours to destroy
#endif
}

platform::Fibers::Id UcontextFibers::create(std::function<void()> entry) {
  auto f = std::make_unique<Fiber>();
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  f->mappingBytes = kStackBytes + page;
  f->mapping = mmap(nullptr, f->mappingBytes, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (f->mapping == MAP_FAILED) {
    f->mapping = nullptr;
    throw std::runtime_error("no memory for a fiber's stack");
  }
  // The guard is the lowest page because stacks grow downwards. With 4 KiB pages the mapping is 1
  // MiB + 4 KiB, and the stack begins above the guard.
  mprotect(f->mapping, page, PROT_NONE);  // an overflow faults instead of writing elsewhere
  f->stack = static_cast<char*>(f->mapping) + page;
  f->stackBytes = kStackBytes;
  f->entry = std::move(entry);
  f->owner = this;
  getcontext(&f->context);
  f->context.uc_stack.ss_sp = f->stack;
  f->context.uc_stack.ss_size = f->stackBytes;
  // With no successor context, returning from the lambda would end the thread, so it switches to
  // main_ instead.
  f->context.uc_link = nullptr;
  makecontext(
      &f->context,
      [] {
        Fiber* self = starting;
#ifdef VEXO_ASAN_FIBERS
        __sanitizer_finish_switch_fiber(nullptr, nullptr, nullptr);
#endif
        self->entry();
        self->ended = true;
        UcontextFibers* owner = self->owner;
        switchTo(*self, *owner->main_, true);
        std::abort();  // an ended fiber is never resumed
      },
      0);
#ifdef VEXO_TSAN_FIBERS
  f->tsan = __tsan_create_fiber(0);
#endif
  const Id id = next_++;
  fibers_.emplace(id, std::move(f));
  return id;
}

// Returns true only when the fiber has ended. False means that it yielded, that the id is unknown,
// or that a fiber is already running, since resumes do not nest.
bool UcontextFibers::resume(Id id) {
  auto it = fibers_.find(id);
  if (it == fibers_.end() || current_ != 0) return false;
  Fiber& f = *it->second;
#ifdef VEXO_TSAN_FIBERS
  // The thread that resumes fibers (the engine's) is where they return to.
  if (!main_->tsan) main_->tsan = __tsan_get_current_fiber();
#endif
  starting = &f;
  current_ = id;
  switchTo(*main_, f, false);
  current_ = 0;
  if (!f.ended) return false;
  // Frees the stack, which is possible only now that control is back on main_ and nothing runs
  // there.
  fibers_.erase(it);
  return true;
}

// Does nothing when no fiber is running; otherwise it returns at the next resume of the same
// fiber.
void UcontextFibers::yield() {
  auto it = fibers_.find(current_);
  if (it == fibers_.end()) return;
  switchTo(*it->second, *main_, false);
}

}  // namespace vexo::posix
