// MainWindowView: the Qt view of frmMain, the station's main window.
//
// Mirrors every control of the model with its caption, tooltip and colour, lays them out in
// twips (fields for diagnosis lie right of and below the default size and show when the
// operator enlarges the window), and passes the operator's actions to the engine: clicks,
// edits, list selections, menu commands, every key press first (key preview, as classic
// virtual-key codes) and the window's position and size (in twips, so shut-down saves them).
// Closing the window asks the engine to close the program; the window stays until the
// engine has shut down and the application quits.
//
// Window geometry: left/top are the window's outer position; width/height are the size of
// the window's inside, so what is saved is exactly what is restored next time.
//
// Beside the model's controls the view adds what the operator reads at a glance: units next
// to the angle and frequency fields, a sky view of the current pass and the rotor's position,
// and a status line (link, selected radios, rotor) refreshed every second from a snapshot the
// engine takes (ReadStationStatus). Quitting from the window (close box, "Close", Ctrl+Q)
// asks first while radios or the rotor are active.
//
// Created by main() and the view tests on the GUI thread; needs the EngineHost to outlive it.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <memory>

#include "ui/view_binder.h"
#include "ui/window_bridge.h"

namespace vexo::ui {

class EngineHost;
class SkyView;
class StatusLine;
struct StationStatus;

class MainWindowView : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindowView(EngineHost& host, QWidget* parent = nullptr);
  ~MainWindowView() override;

  double dpi() const { return dpi_; }
  SkyView* skyView() const { return sky_; }
  // Takes a new status snapshot now (it is also taken every second).
  void refreshStatus();
  // Quits at once when nothing is active, else asks the operator first.
  void requestQuit();

 signals:
  // The window was shown for the first time (start-up is complete).
  void firstShown();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void buildMenus();
  void buildRotorFrame(QWidget* area);
  void buildRadioFrame(QWidget* area);
  void buildOutside(QWidget* area);
  void applyWindow(const WindowSnapshot& w);
  void reportGeometry();
  void previewKey(QObject* watched, QEvent* event);
  void moveFocusFor(int code, int shift);
  void buildSky(QWidget* area);
  void buildStatus();
  void showControl(const std::string& name, const core::ControlState& state);
  void showStatus(const StationStatus& status);
  void takeReading();

  EngineHost& host_;
  double dpi_;
  WindowBridge bridge_;
  ViewBinder binder_;
  bool placed_ = false;     // the model's geometry has been applied once
  bool announced_ = false;  // firstShown() has been emitted
  QRect applied_;           // pixels last applied from or reported to the model
  // A key event travels from the focus widget up to its parents: preview it once only.
  const QEvent* lastKey_ = nullptr;
  QPointer<QWidget> lastKeyReceiver_;
  SkyView* sky_ = nullptr;
  QTimer statusTimer_;
  QTimer readingTimer_;  // gathers an azimuth and elevation written together into one point
  QString azimuth_, elevation_;
  QPointer<QWidget> quitQuestion_;
  bool statusPending_ = false;  // a snapshot has been asked for and not yet shown
  StatusLine* statusLine_ = nullptr;
};

}  // namespace vexo::ui
