// MessageView: the Qt view of frmMessage, the operator message window.
//
// A small fixed dialog captioned "Message" with a warning picture, the message text and
// its buttons ("OK" alone for a message; for a question both, captioned with what they do). It has
// no close box and no taskbar entry, is modeless and opens centred on the main window. It shows and
// hides as the model says (the model closes itself after 10 s and beeps through the Desktop); the
// buttons are passed to the model, and Escape counts as "Cancel" where the window has the keyboard
// focus. It never takes the keyboard focus: a message that comes back every few seconds must not
// steal the keys the operator is typing.
//
// Created by main() and the view tests on the GUI thread, with the main window as parent.
#pragma once

#include <QDialog>
#include <QPointer>

#include "core/message_window.h"

#include "ui/view_binder.h"
#include "ui/window_bridge.h"

namespace vexo::ui {

class EngineHost;

class MessageView : public QDialog {
  Q_OBJECT

 public:
  MessageView(EngineHost& host, QWidget* mainWindow);
  // Also sets `latch` at the moment "OK" is clicked (see FrmMessage::setOkLatch).
  void setOkLatch(core::FrmMessage::OkLatch latch);

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void follow(bool visible);

  WindowBridge bridge_;
  ViewBinder binder_;
  // Where the keyboard was when the message appeared: a platform that activates the message
  // anyway hands the activation straight back.
  QPointer<QWidget> returnWindow_, returnFocus_;
};

// Shows or hides a model-driven dialog, centring it on its parent when it appears.
void FollowVisible(QDialog& dialog, bool visible);

}  // namespace vexo::ui
