/*
 * Shows the model's message window without disturbing the operator's typing. The bridge brings
 * captions, texts and visibility in, and follow() shows or hides the dialog to match. Before
 * showing it, follow() notes the active window and focus widget, which changeEvent() uses to give
 * the activation back. Clicks and Escape go to the model, and the dialog stays up until the model
 * hides it.
 */
#include "ui/message_view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include "station/station.h"
#include "ui/engine_host.h"
#include "ui/qt_text.h"

namespace vexo::ui {

void FollowVisible(QDialog& dialog, bool visible) {
  // A snapshot that changes only the caption ends here, so a dialog the operator has moved is not
  // centred again.
  if (visible == dialog.isVisible()) return;
  if (!visible) {
    dialog.hide();
    return;
  }
  if (QWidget* owner = dialog.parentWidget()) {
    // For an owner centred at x = 400 and a dialog 320 pixels wide, the left edge goes to 400 -
    // 160 = 240.
    QRect area = owner->frameGeometry();
    QSize size = dialog.size();
    dialog.move(area.center() - QPoint(size.width() / 2, size.height() / 2));
  }
  dialog.show();
}

MessageView::MessageView(EngineHost& host, QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowDoesNotAcceptFocus),
      bridge_(host, [](station::Station& s) -> core::Window& { return s.frmMessage; }),
      binder_(bridge_, PrimaryScreenDpi()) {
  setObjectName(QStringLiteral("frmMessage"));
  setModal(false);
  // The message comes back while the operator types elsewhere: it never takes the keyboard
  // focus (its buttons answer the mouse; it closes itself after 10 s anyway).
  setAttribute(Qt::WA_ShowWithoutActivating);

  auto* image = new QLabel(this);
  image->setObjectName(QStringLiteral("Image1"));
  binder_.place(image, {240, 240, 480, 480});
  image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(binder_.pixels(480)));

  QLabel* text = binder_.label(this, "Label1", {960, 240, 3600, 1000});
  text->setWordWrap(true);
  QPushButton* ok = binder_.button(this, "OKButton", {960, 1440, 1200, 375});
  ok->setDefault(true);
  binder_.button(this, "CancelButton", {2400, 1440, 1200, 375});
  setFixedSize(binder_.pixels(4800), binder_.pixels(2100));

  bridge_.onControl = [this](const std::string& name, const core::ControlState& state) {
    binder_.apply(name, state);
  };
  bridge_.onWindow = [this](const WindowSnapshot& w) {
    setWindowTitle(ToQt(w.caption));
    follow(w.visible);
  };
  bridge_.attach();
}

void MessageView::follow(bool visible) {
  // Noted only when the dialog is about to appear; later snapshots of a visible message must not
  // replace the window to return to.
  if (visible && !isVisible()) {
    returnWindow_ = QApplication::activeWindow();
    returnFocus_ = QApplication::focusWidget();
    // After half a second an activation is taken as the operator's own, such as a click on the
    // message, and is left alone.
    QTimer::singleShot(500, this, [this] { returnWindow_ = nullptr; });
  }
  FollowVisible(*this, visible);
}

void MessageView::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() != QEvent::ActivationChange || !isActiveWindow() || !returnWindow_) return;
  QWidget* window = returnWindow_;
  QPointer<QWidget> focus = returnFocus_;
  // Cleared before the other window is activated, so the activation is handed back once and the
  // two windows cannot pass it to and fro.
  returnWindow_ = nullptr;
  window->activateWindow();
  if (focus) focus->setFocus(Qt::ActiveWindowFocusReason);
}

void MessageView::setOkLatch(core::FrmMessage::OkLatch latch) {
  auto* ok = findChild<QPushButton*>(QStringLiteral("OKButton"));
  // Without a button or a latch nothing is connected. The connection keeps its own copy of the
  // latch, and a further call adds a connection beside the earlier one.
  if (!ok || !latch) return;
  connect(ok, &QPushButton::clicked, this, [latch] { latch->store(true); });
}

// QDialog calls this for Escape. The base version is not called, so the dialog does not hide by
// itself but waits for the model.
void MessageView::reject() {
  bridge_.act("CancelButton", [](core::Control& c) { c.click(); });
}

void MessageView::closeEvent(QCloseEvent* event) {
  event->ignore();  // no close box: the window goes by its buttons or its timer
}

}  // namespace vexo::ui
