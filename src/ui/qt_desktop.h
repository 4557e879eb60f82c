// QtDesktop: the platform::Desktop of the GUI program.
//
// The engine calls it on its own thread, where Qt's GUI objects must not be touched, so:
// the screen size (primary screen, in twips at the views' DPI) is measured on the GUI thread
// and kept up to date there, and read from atomics; the beep and opening a document are
// queued to the GUI thread. openDocument resolves the name against the working directory,
// answers ENOENT at once when no such file exists, and otherwise hands the file to the
// desktop's viewer (xdg-open, run directly, never through a shell) and returns 0. The file is
// shown in the program's own help window instead where no viewer can open it: no xdg-open,
// a desktop whose viewer for text is a terminal program (it would open no window), a viewer
// that fails to start or exits with an error, or one that shows nothing. The viewer runs in
// a session of its own; "shows nothing" is: it ended with status 0 within
// quickExitSeconds and left no process of its session running. A launcher that hands the
// file to a program it starts leaves that program running; a viewer that stays open is not
// quick. A viewer that passes the file to a program already running elsewhere (another
// instance, a service) is taken for one that shows nothing: the file is then shown twice
// rather than never.
//
// Created on the GUI thread by main() (after the QApplication) and outlives the engine.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <functional>

#include "platform/desktop.h"

namespace vexo::ui {

class HelpView;

class QtDesktop : public QObject, public platform::Desktop {
  Q_OBJECT

 public:
  explicit QtDesktop(QObject* parent = nullptr);
  ~QtDesktop() override;

  int screenWidthTwips() const override { return widthTwips_.load(); }
  int screenHeightTwips() const override { return heightTwips_.load(); }
  void beep() override;
  int openDocument(const std::string& path) override;
  int openHelpFile(const std::string& name) override;

  // Hands a file to the desktop's viewer; false when none could take it. GUI thread.
  // Replaceable (tests stand for a desktop without a viewer).
  std::function<bool(const QUrl&)> openWithViewer;
  // The viewer the default openWithViewer runs, with its arguments before the file's URL.
  QStringList viewerCommand{QStringLiteral("xdg-open")};
  // How soon a viewer that ends leaving nothing running counts as one that showed nothing.
  double quickExitSeconds = 5;
  // The program's own help window, once it has been needed.
  HelpView* helpView() const;

 private:
  void measure();
  void show(const QString& path);
  void showInProgram(const QString& path);
  bool startViewer(const QUrl& url);

  std::atomic<int> widthTwips_{1920 * 15};
  std::atomic<int> heightTwips_{1080 * 15};
  QPointer<HelpView> help_;
};

}  // namespace vexo::ui
