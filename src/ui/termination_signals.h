// TerminationSignals: SIGTERM and SIGINT as a Qt signal on the GUI thread.
//
// A signal handler may do almost nothing, so it only writes the signal number into a pipe;
// a socket notifier on the GUI thread reads it and emits received(). main() connects that to
// the engine's shut-down, so a terminated program saves its settings like a closed one.
// One instance per process; it restores the previous handlers when destroyed.
//
// A signal that comes before the instance exists (the program is still building its windows)
// must not end the program with the default action: main() calls Hold() first thing, which
// blocks both signals (threads started from then on inherit the mask); the constructor
// unblocks them on its own thread, so a held signal is delivered to the handler at once and
// shuts the program down like a later one. Also unblocked when the program was started with
// them blocked. Hold() again once the engine has ended keeps a late signal from killing the
// program while it tears down.
#pragma once

#include <QObject>
#include <csignal>

class QSocketNotifier;

namespace vexo::ui {

class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;
  bool ok() const { return notifier_ != nullptr; }
  // Blocks SIGTERM and SIGINT in the calling thread (and the threads it starts later).
  static void Hold();

 signals:
  void received(int signalNumber);

 private:
  void drain();

  QSocketNotifier* notifier_ = nullptr;
  struct sigaction oldTerm_ {};
  struct sigaction oldInt_ {};
};

}  // namespace vexo::ui
