#include "ui/qt_desktop.h"

#include "platform/posix/help_files.h"

#include <signal.h>
#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "ui/help_view.h"
#include "ui/twips.h"
#include "ui/view_binder.h"

namespace vexo::ui {

namespace {

// Whether the desktop's default program for plain text runs in a terminal: started by a
// viewer from a window, it would show nothing.
bool textViewerIsTerminalProgram() {
  QProcess query;
  query.start(QStringLiteral("xdg-mime"),
              {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/plain")});
  if (!query.waitForFinished(2000) || query.exitCode() != 0) return false;
  const QString entry = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
  if (entry.isEmpty()) return false;
  QFile file(QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  while (!file.atEnd())
    if (file.readLine().trimmed() == "Terminal=true") return true;
  return false;
}

// Whether a process of the session (and process group) led by `leader`, itself ended and
// reaped, still runs.
bool sessionLives(qint64 leader) {
  if (leader <= 0) return false;
  return ::kill(-static_cast<pid_t>(leader), 0) == 0 || errno == EPERM;
}

}  // namespace

QtDesktop::QtDesktop(QObject* parent) : QObject(parent) {
  openWithViewer = [this](const QUrl& url) { return startViewer(url); };
  measure();
  auto watch = [this](QScreen* screen) {
    if (screen) connect(screen, &QScreen::geometryChanged, this, [this] { measure(); });
  };
  watch(QGuiApplication::primaryScreen());
  connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this, watch](QScreen* screen) {
    watch(screen);
    measure();
  });
}

QtDesktop::~QtDesktop() {
  delete help_.data();
}

HelpView* QtDesktop::helpView() const {
  return help_.data();
}

void QtDesktop::measure() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;  // keep the last (or the default) size
  double dpi = PrimaryScreenDpi();
  widthTwips_ = PixelsToTwips(screen->size().width(), dpi);
  heightTwips_ = PixelsToTwips(screen->size().height(), dpi);
}

void QtDesktop::beep() {
  QMetaObject::invokeMethod(
      this, [] { QApplication::beep(); }, Qt::QueuedConnection);
}

int QtDesktop::openHelpFile(const std::string& name) {
  return openDocument(posix::HelpFile(name));
}

int QtDesktop::openDocument(const std::string& path) {
  std::error_code ec;
  std::filesystem::path file = std::filesystem::absolute(path, ec);
  if (ec || !std::filesystem::is_regular_file(file, ec)) return ENOENT;
  QString local = QString::fromStdString(file.string());
  QMetaObject::invokeMethod(
      this, [this, local] { show(local); }, Qt::QueuedConnection);
  return 0;
}

bool QtDesktop::startViewer(const QUrl& url) {
  if (viewerCommand.isEmpty() || QStandardPaths::findExecutable(viewerCommand.front()).isEmpty())
    return false;
  if (viewerCommand.front() == QLatin1String("xdg-open") && textViewerIsTerminalProgram())
    return false;
  auto* viewer = new QProcess(this);
  // A session of its own: what the viewer starts stays in it (unless it leaves on purpose),
  // so what it left running can be told apart from the rest of the system. No controlling
  // terminal either: a terminal editor fails at once instead of taking the station's.
  viewer->setChildProcessModifier([] { ::setsid(); });
  const QString path = url.toLocalFile();
  QElapsedTimer clock;
  clock.start();
  connect(viewer, &QProcess::finished, this,
          [this, viewer, path, clock](int code, QProcess::ExitStatus status) {
            viewer->deleteLater();
            if (status != QProcess::NormalExit || code != 0) {
              showInProgram(path);
            } else if (clock.elapsed() < quickExitSeconds * 1000 &&
                       !sessionLives(viewer->property("viewerPid").toLongLong())) {
              showInProgram(path);  // quick, and nothing left to show the file
            }
          });
  connect(viewer, &QProcess::errorOccurred, this, [this, viewer, path](QProcess::ProcessError e) {
    if (e != QProcess::FailedToStart) return;
    viewer->deleteLater();
    showInProgram(path);
  });
  viewer->start(viewerCommand.front(), viewerCommand.mid(1) << path);
  viewer->setProperty("viewerPid", viewer->processId());  // gone once it has finished
  return true;
}

void QtDesktop::show(const QString& path) {
  if (openWithViewer && openWithViewer(QUrl::fromLocalFile(path))) return;
  showInProgram(path);
}

void QtDesktop::showInProgram(const QString& path) {
  if (!help_) help_ = new HelpView;  // top-level: it is read beside the main window
  if (!help_->showFile(path))
    std::fprintf(stderr, "vexodde: cannot show %s\n", path.toLocal8Bit().constData());
}

}  // namespace vexo::ui
