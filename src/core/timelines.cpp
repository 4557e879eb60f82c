/*
 * Runs each line's jobs one at a time on fibers, all on the engine thread. run() queues a job,
 * startNext() gives it a fiber, and resume() enters that fiber until it waits or ends; finished()
 * then starts the next one. A wait inside a job registers a wake-up on the event loop and yields,
 * and the wake-up comes back through resume(). Wake-ups can outlive the job or this object, so
 * they check `alive_` and the running fiber's id before touching anything.
 */
#include "core/timelines.h"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace vexo::core {

Timelines::Timelines(platform::EventLoop& loop, platform::Clock& clock, platform::Fibers* fibers,
                     platform::BlockingCalls* blocking)
    : loop_(loop), base_(clock), fibers_(fibers), blocking_(blocking), clock_(*this) {}

Timelines::~Timelines() {
  endAll();
  *alive_ = false;
}

void Timelines::endAll() {
  if (!fibers_ || cancelling_) return;
  // Jobs still waiting are woken to unwind their stacks (their waits throw), so what they hold
  // is released; jobs not started are dropped.
  cancelling_ = true;
  // Fibers are resumed directly here, not through resume(), so no next job starts, no idle waiter
  // runs and no job's exception leaves the destructor.
  for (Line line : {Line::Radios, Line::Rotor, Line::Link}) {
    LineState& s = state(line);
    s.queue.clear();
    while (s.running != 0) {
      const platform::Fibers::Id id = s.running;
      runningLine_ = line;
      const bool ended = fibers_->resume(id);
      runningLine_.reset();
      if (ended || s.running == id) s.running = 0;
    }
  }
}

bool Timelines::inJob() const {
  return fibers_ && fibers_->current() != 0;
}

void Timelines::drop(Line line, const std::string& slot) {
  LineState& s = state(line);
  for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
    if (it->slot == slot) {
      s.queue.erase(it);
      break;
    }
  }
  // Beyond this point only the running job can match. It ends by Cancelled thrown from its wait;
  // one inside aside() first yields again until its call has returned.
  if (s.running == 0 || s.runningSlot != slot || s.dropRunning) return;
  s.dropRunning = true;
  if (inJob()) return;  // it is this job, or it is seen at the current job's next wait
  resume(line, s.running);
}

void Timelines::askToGiveWay(Line line) {
  LineState& s = state(line);
  if (s.running != 0) s.giveWay = true;
}

bool Timelines::busy(Line line) const {
  const LineState& s = state(line);
  return s.running != 0 || !s.queue.empty();
}

void Timelines::run(Line line, std::function<void()> job, std::string slot) {
  if (cancelling_) return;  // the station is ending: nothing new starts
  if (!overlapping(line)) {
    job();
    return;
  }
  // A job of this line that starts more work for it owns the line already.
  if (inJob() && runningLine_ == line) {
    job();
    return;
  }
  LineState& s = state(line);
  bool replaced = false;
  if (!slot.empty()) {
    // The new work takes the old one's place in the queue: with A, rotor 10, B waiting, a new
    // rotor 20 gives A, rotor 20, B.
    for (Job& queued : s.queue) {
      if (queued.slot == slot) {
        queued.work = std::move(job);
        replaced = true;
        break;
      }
    }
  }
  if (!replaced) s.queue.push_back(Job{std::move(job), std::move(slot)});
  if (s.running != 0) return;
  // Inside another line's job the start is posted, because a nested resume() would clear
  // `runningLine_` while the outer job still needs it. `startPosted` keeps it to one post per
  // line.
  if (!inJob()) {
    startNext(line);
    return;
  }
  if (s.startPosted) return;
  s.startPosted = true;
  std::weak_ptr<bool> alive = alive_;
  loop_.post([this, alive, line] {
    if (alive.expired() || !*alive.lock()) return;
    state(line).startPosted = false;
    if (state(line).running == 0) startNext(line);
  });
}

void Timelines::startNext(Line line) {
  LineState& s = state(line);
  if (s.running != 0 || s.queue.empty()) return;
  // The job leaves the queue before it runs, since it may itself call run() or drop() and change
  // the queue. The flags are cleared so that a request meant for the previous job cannot end this
  // one.
  std::function<void()> work = std::move(s.queue.front().work);
  s.runningSlot = std::move(s.queue.front().slot);
  s.dropRunning = false;
  s.giveWay = false;
  s.queue.pop_front();
  s.running = fibers_->create([this, work = std::move(work)] {
    // Exceptions stay on the fiber's own stack: Cancelled is a normal end, anything else is kept
    // for resume() to throw on the caller's side.
    try {
      work();
    } catch (const Cancelled&) {
    } catch (...) {
      failure_ = std::current_exception();
    }
  });
  resume(line, s.running);
}

void Timelines::resume(Line line, platform::Fibers::Id fiber) {
  runningLine_ = line;
  const bool ended = fibers_->resume(fiber);
  runningLine_.reset();
  // The line is freed and its next job started before a failure is thrown on, so one failing job
  // does not block those behind it.
  if (ended) finished(line);
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void Timelines::finished(Line line) {
  state(line).running = 0;
  state(line).giveWay = false;
  startNext(line);
  // Checked after startNext(), which may have made the line busy again. The waiters are swapped
  // out first because one of them may call whenIdle() and grow the list.
  if (busy() || idleWaiters_.empty()) return;
  std::vector<std::function<void()>> waiters;
  waiters.swap(idleWaiters_);
  for (auto& then : waiters) then();
}

void Timelines::whenIdle(std::function<void()> then) {
  if (!busy()) {
    then();
    return;
  }
  idleWaiters_.push_back(std::move(then));
}

void Timelines::waitUntil(double deadline) {
  if (!inJob() || !runningLine_) {
    base_.sleepUntil(deadline);
    return;
  }
  const Line line = *runningLine_;
  // Catches a drop the job asked for on its own slot: drop() only sets the flag then, and the job
  // ends here before it sleeps.
  if (cancelling_ || state(line).dropRunning) throw Cancelled{};
  const platform::Fibers::Id me = fibers_->current();
  std::weak_ptr<bool> alive = alive_;
  // This timer is not cancelled when a drop ends the job early. If fiber 5 was dropped and fiber 6
  // now runs, the late call finds another id and does nothing.
  loop_.callAt(deadline, [this, alive, line, me] {
    if (alive.expired() || !*alive.lock()) return;
    if (state(line).running == me) resume(line, me);
  });
  fibers_->yield();
  if (cancelling_ || state(line).dropRunning) throw Cancelled{};
}

bool Timelines::waitReadable(int fd, double deadline) {
  if (!inJob() || !runningLine_ || fd < 0) return false;
  const Line line = *runningLine_;
  if (cancelling_ || state(line).dropRunning) throw Cancelled{};
  const platform::Fibers::Id me = fibers_->current();
  std::weak_ptr<bool> alive = alive_;
  auto wake = [this, alive, line, me] {
    if (alive.expired() || !*alive.lock()) return;
    if (state(line).running == me) resume(line, me);
  };
  const platform::EventLoop::WatchId watch = loop_.whenReadable(fd, wake);
  if (watch == 0) return false;
  const platform::EventLoop::TimerId timer = loop_.callAt(deadline, wake);
  fibers_->yield();
  // Whichever woke the job, the other is no longer wanted.
  loop_.cancelWatch(watch);
  loop_.cancel(timer);
  if (cancelling_ || state(line).dropRunning) throw Cancelled{};
  // True means only that the wait is over, by bytes or by the deadline; the caller must read to
  // learn which.
  return true;
}

namespace {

// A call handed to the blocking calls: its end, seen from the engine thread.
struct AsideCall {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  bool jobWaits = false;  // engine thread only: the job sleeps in aside() for this call

  void finish() {
    {
      // Setting `done` under the mutex keeps wait() from missing the notification between its test
      // and its sleep.
      std::lock_guard lock(mutex);
      done = true;
    }
    ended.notify_all();
  }
  bool isDone() {
    std::lock_guard lock(mutex);
    return done;
  }
  void wait() {
    std::unique_lock lock(mutex);
    ended.wait(lock, [this] { return done; });
  }
};

}  // namespace

void Timelines::aside(int lane, const std::function<void()>& call) {
  if (!blocking_) {
    call();
    return;
  }
  auto ticket = std::make_shared<AsideCall>();
  if (!inJob() || !runningLine_) {
    blocking_->run(lane, [&call, ticket] {
      call();
      ticket->finish();
    });
    ticket->wait();
    return;
  }
  const Line line = *runningLine_;
  if (cancelling_ || state(line).dropRunning) throw Cancelled{};
  const platform::Fibers::Id me = fibers_->current();
  std::weak_ptr<bool> alive = alive_;
  auto wake = [this, alive, line, me, ticket] {
    if (alive.expired() || !*alive.lock()) return;
    // The id alone is not enough: the same job may have left aside() and be in a later wait, which
    // this wake-up must not cut short.
    if (ticket->jobWaits && state(line).running == me) resume(line, me);
  };
  platform::EventLoop& loop = loop_;
  // `call` lives in the job's stack: nothing touches it once the ticket is done.
  blocking_->run(lane, [&call, ticket, &loop, wake = std::move(wake)] {
    call();
    ticket->finish();
    // Posted, not called, because this runs on the lane and a fiber may only be resumed on the
    // engine thread.
    loop.post(wake);
  });
  ticket->jobWaits = true;
  // A loop, because drop() can wake the job before the call has returned. A call already done
  // skips the yield.
  while (!ticket->isDone()) {
    if (cancelling_) {
      ticket->wait();  // the timelines are ending: the call's stack must outlive it
      break;
    }
    fibers_->yield();
  }
  ticket->jobWaits = false;
  if (cancelling_ || state(line).dropRunning) throw Cancelled{};
}

}  // namespace vexo::core
