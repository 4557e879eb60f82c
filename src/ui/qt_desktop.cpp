#include "ui/qt_desktop.h"

#include "platform/posix/help_files.h"

#include <QApplication>
#include <QDesktopServices>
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

QtDesktop::QtDesktop(QObject* parent) : QObject(parent) {
  openWithViewer = [](const QUrl& url) {
    return !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty() &&
           QDesktopServices::openUrl(url);
  };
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

void QtDesktop::show(const QString& path) {
  if (openWithViewer && openWithViewer(QUrl::fromLocalFile(path))) return;
  if (!help_) help_ = new HelpView;  // top-level: it is read beside the main window
  if (!help_->showFile(path))
    std::fprintf(stderr, "vexodde: cannot show %s\n", path.toLocal8Bit().constData());
}

}  // namespace vexo::ui
