// AboutView: the Qt view of frmAbout1, the about box.
//
// Shows the model's caption ("About Vexo DDE Client"), title, version and description with
// an "OK" button; modeless, centred on the main window when it opens. "OK" and the close box
// both hide the model's window, and the view follows.
//
// Created by main() and the view tests on the GUI thread, with the main window as parent.
#pragma once

#include <QDialog>

#include "ui/view_binder.h"
#include "ui/window_bridge.h"

namespace vexo::ui {

class EngineHost;

class AboutView : public QDialog {
  Q_OBJECT

 public:
  AboutView(EngineHost& host, QWidget* mainWindow);

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  WindowBridge bridge_;
  ViewBinder binder_;
};

}  // namespace vexo::ui
