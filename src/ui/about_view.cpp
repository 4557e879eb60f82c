/*
 * Lays out three labels and a button through the binder, then links them to the model's window
 * through the bridge. State comes in by two callbacks, one for controls and one for the window;
 * closing goes out as a hide request.
 */
#include "ui/about_view.h"

#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "station/station.h"
#include "ui/engine_host.h"
#include "ui/message_view.h"
#include "ui/qt_text.h"

namespace vexo::ui {

AboutView::AboutView(EngineHost& host, QWidget* mainWindow)
    : QDialog(mainWindow),
      bridge_(host, [](station::Station& s) -> core::Window& { return s.frmAbout1; }),
      binder_(bridge_, PrimaryScreenDpi()) {
  setObjectName(QStringLiteral("frmAbout1"));
  setModal(false);

  QLabel* title = binder_.label(this, "lblTitle", {240, 240, 4800, 480});
  QFont big = title->font();
  big.setPointSizeF(big.pointSizeF() * 1.5);
  big.setBold(true);
  title->setFont(big);
  binder_.label(this, "lblVersion", {240, 780, 4800, 300});
  QLabel* description = binder_.label(this, "lblDescription", {240, 1200, 4800, 900});
  description->setWordWrap(true);
  QPushButton* ok = binder_.button(this, "cmdOK", {3840, 2280, 1200, 375});
  ok->setDefault(true);
  setFixedSize(binder_.pixels(5280), binder_.pixels(2900));

  bridge_.onControl = [this](const std::string& name, const core::ControlState& state) {
    binder_.apply(name, state);
  };
  bridge_.onWindow = [this](const WindowSnapshot& w) {
    setWindowTitle(ToQt(w.caption));
    FollowVisible(*this, w.visible);
  };
  // Attached last, so that both callbacks are set and the widgets exist before any state can
  // arrive.
  bridge_.attach();
}

// Escape in a QDialog ends here too. The base reject() is not called, so the dialog stays up until
// a window snapshot reports the model hidden.
void AboutView::reject() {
  bridge_.actOnWindow([](core::Window& w) { w.hide(); });
}

void AboutView::closeEvent(QCloseEvent* event) {
  event->ignore();  // the model hides the window, and the view follows
  reject();
}

}  // namespace vexo::ui
