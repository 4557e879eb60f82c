/*
 * Carries each signal from handler to Qt through a non-blocking pipe whose notifier calls drain(),
 * which emits received() once per byte. The descriptors are file-level because a handler gets no
 * object pointer. The constructor goes pipe, handlers, notifier, unblock, so a held signal finds
 * the whole path ready.
 */
#include "ui/termination_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace vexo::ui {

namespace {

int pipeFds[2] = {-1, -1};

extern "C" void onTerminationSignal(int signalNumber) {
  // The interrupted code may be about to read errno, which write() can change.
  int saved = errno;
  unsigned char byte = static_cast<unsigned char>(signalNumber);
  // A full pipe already holds a pending request: losing this byte changes nothing.
  [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &byte, 1);
  errno = saved;
}

sigset_t terminationSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

void TerminationSignals::Hold() {
  sigset_t set = terminationSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction sa {};
  sa.sa_handler = onTerminationSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, &oldTerm_);
  sigaction(SIGINT, &sa, &oldInt_);
  notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { drain(); });
  // A signal held since the start now reaches the handler, and the notifier then sees it.
  sigset_t set = terminationSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

TerminationSignals::~TerminationSignals() {
  if (!notifier_) return;
  // Handlers go back first, so none can write to a closed or reused descriptor.
  sigaction(SIGTERM, &oldTerm_, nullptr);
  sigaction(SIGINT, &oldInt_, nullptr);
  delete notifier_;
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  pipeFds[0] = pipeFds[1] = -1;
}

void TerminationSignals::drain() {
  unsigned char buf[16];
  ssize_t n;
  // Reads until the pipe is empty; O_NONBLOCK then makes read() return -1 instead of stalling the
  // GUI thread.
  while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) {
    for (ssize_t i = 0; i < n; ++i) emit received(buf[i]);
  }
}

}  // namespace vexo::ui
