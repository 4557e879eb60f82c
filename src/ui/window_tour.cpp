/*
 * Takes a picture of each window in a fixed list and saves it as a PNG. For each entry next() has
 * the window opened, a timer leads to take(), which grabs, saves and closes it, and another timer
 * leads back to next(). Opening and closing model windows is posted to the engine, while finding
 * and grabbing widgets stays on the GUI thread. Only the delays link the two, as nothing reports
 * that a window is ready. A picture that fails is named on stderr and the tour goes on.
 */
#include "ui/window_tour.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "station/station.h"
#include "ui/engine_host.h"
#include "ui/help_view.h"
#include "ui/qt_desktop.h"

namespace vexo::ui {

namespace {

// An entry takes two of these before the grab and one after it, 2400 ms in all, so the 13 entries
// need about 31 seconds plus the settling time.
constexpr int kDrawMs = 800;  // time for a window to open and be filled from its model

// Both functions run on the engine thread. Either may be null, as for the main window, which is
// already open, and the help window, which next() and take() handle on the GUI thread.
struct Shot {
  const char* file;    // picture name without ".png"
  const char* widget;  // objectName of the window to grab
  std::function<void(station::Station&)> open;
  std::function<void(station::Station&)> close;
};

QWidget* findWindow(QWidget& main, const char* name) {
  // The main window is accepted as it is. Others must be visible, so a hidden window of the same
  // name is not grabbed, and they are sought among the top-level windows before the main window's
  // children.
  if (main.objectName() == QLatin1String(name)) return &main;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
  for (QWidget* w : main.findChildren<QWidget*>(QLatin1String(name)))
    if (w->isVisible()) return w;
  return nullptr;
}

template <class Pick>
Shot window(const char* file, Pick pick) {
  return Shot{file, file, [pick](station::Station& s) { pick(s).show(); },
              [pick](station::Station& s) { pick(s).hide(); }};
}

std::vector<Shot> tour() {
  using S = station::Station;
  std::vector<Shot> shots;
  shots.push_back({"frmMain", "frmMain", nullptr, nullptr});
  // The explicit return type is needed: without it the lambda would return by value, and show()
  // would not act on the station's own window.
  shots.push_back(window("frmDdelink", [](S& s) -> core::Window& { return s.frmDdelink; }));
  shots.push_back(window("frmSats", [](S& s) -> core::Window& { return s.frmSats; }));
  shots.push_back(window("frmRotor", [](S& s) -> core::Window& { return s.frmRotor; }));
  shots.push_back(Shot{"frmRadio", "frmRadio",
                       [](S& s) {
                         s.frmRadio.show();
                         s.frmRadio.RadioIndex.setText("1");
                       },
                       [](S& s) { s.frmRadio.hide(); }});
  // The file name is also a key: next() compares it to decide whether to press the delete button.
  // The widget grabbed is the question box, not the radio window behind it.
  shots.push_back(Shot{"delete-radio-question", "Question",
                       [](S& s) {
                         s.frmRadio.show();
                         s.frmRadio.RadioIndex.setText("1");
                       },
                       [](S& s) { s.frmRadio.hide(); }});
  shots.push_back(window("frmAutoSel", [](S& s) -> core::Window& { return s.frmAutoSel; }));
  shots.push_back(Shot{"frmPorts", "frmPorts",
                       [](S& s) {
                         s.frmMain.MenuSettingsPorts.onClick();  // lists the devices present
                         s.frmPorts.PortsCom.setText("COM1");
                       },
                       [](S& s) { s.frmPorts.hide(); }});
  shots.push_back(
      window("frmRotddesvr", [](S& s) -> core::Window& { return s.servers.frmRotddesvr; }));
  shots.push_back(
      window("frmCatddesvr", [](S& s) -> core::Window& { return s.servers.frmCatddesvr; }));
  shots.push_back(window("frmAbout1", [](S& s) -> core::Window& { return s.frmAbout1; }));
  shots.push_back(Shot{"frmMessage", "frmMessage",
                       [](S& s) {
                         s.frmMessage.ShowMessage(
                             "Error opening Downlink Radio's Port\r\rCOM5: no such device", 10);
                       },
                       [](S& s) { s.frmMessage.hide(); }});
  shots.push_back({"HelpView", "HelpView", nullptr, nullptr});
  return shots;
}

// A child of the main window, so it goes when that does. Its timers use it as their context and
// then no longer fire.
class Tour : public QObject {
 public:
  Tour(EngineHost& host, QWidget& main, QtDesktop& desktop, QString dir, std::function<void()> done)
      : QObject(&main),
        host_(host),
        main_(main),
        desktop_(desktop),
        dir_(std::move(dir)),
        done_(std::move(done)),
        shots_(tour()) {}

  void next() {
    if (index_ >= shots_.size()) {
      done_();
      // Deferred, because this runs inside a call on the object itself.
      deleteLater();
      return;
    }
    const Shot& shot = shots_[index_];
    if (shot.open) host_.post(shot.open);
    if (std::string(shot.file) == "HelpView") desktop_.openHelpFile("readme.txt");
    if (std::string(shot.file) == "delete-radio-question")
      QTimer::singleShot(kDrawMs, this, [this] { pressDelete(); });
    // Started before the delete button is pressed at 800 ms, so the grab at 1600 ms does not wait
    // for that click to return, even if the question runs its own event loop.
    QTimer::singleShot(kDrawMs * 2, this, [this] { take(); });
  }

 private:
  void pressDelete() {
    // Clicks the real button, so the press takes the same path as the operator's, including any
    // intercept set for it.
    if (QWidget* radio = findWindow(main_, "frmRadio"))
      if (auto* b = radio->findChild<QPushButton*>(QStringLiteral("RadioDelete"))) b->click();
  }

  void take() {
    const Shot& shot = shots_[index_];
    QWidget* w = findWindow(main_, shot.widget);
    QString path = QDir(dir_).filePath(QLatin1String(shot.file) + QStringLiteral(".png"));
    // The null test comes first, so a window that was not found and a file that could not be
    // written give the same message. The casts below accept a null pointer.
    if (!w || !w->grab().save(path)) std::fprintf(stderr, "vexodde: no picture of %s\n", shot.file);
    if (auto* box = qobject_cast<QMessageBox*>(w)) box->reject();  // "No": nothing deleted
    if (std::string(shot.file) == "HelpView" && desktop_.helpView()) desktop_.helpView()->hide();
    // Posted even when the picture failed, so that the window does not stay open during the later
    // shots.
    if (shot.close) host_.post(shot.close);
    ++index_;
    QTimer::singleShot(kDrawMs, this, [this] { next(); });
  }

  EngineHost& host_;
  QWidget& main_;
  QtDesktop& desktop_;
  QString dir_;
  std::function<void()> done_;
  std::vector<Shot> shots_;
  size_t index_ = 0;
};

}  // namespace

void StartWindowTour(EngineHost& host, QWidget& mainWindow, QtDesktop& desktop, const QString& dir,
                     int settleMs, std::function<void()> done) {
  QDir().mkpath(dir);
  desktop.openWithViewer = nullptr;  // the help file in the program's own window
  // No owner is kept here: the main window is the parent, and the tour deletes itself after the
  // last entry.
  auto* tour = new Tour(host, mainWindow, desktop, dir, std::move(done));
  QTimer::singleShot(settleMs, tour, [tour] { tour->next(); });
}

}  // namespace vexo::ui
