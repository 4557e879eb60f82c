// TerminationSignals: SIGTERM and SIGINT as a Qt signal on the GUI thread.
//
// A signal handler may do almost nothing, so it only writes the signal number into a pipe;
// a socket notifier on the GUI thread reads it and emits received(). main() connects that to
// the engine's shut-down, so a terminated program saves its settings like a closed one.
// One instance per process; it restores the previous handlers when destroyed.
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

 signals:
  void received(int signalNumber);

 private:
  void drain();

  QSocketNotifier* notifier_ = nullptr;
  struct sigaction oldTerm_ {};
  struct sigaction oldInt_ {};
};

}  // namespace vexo::ui
