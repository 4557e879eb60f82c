/*
 * Runs the main window as a mirror of the engine's model. Changes arrive through two callbacks of
 * the bridge: showControl() updates a widget and feeds the sky view, applyWindow() sets the
 * caption, the visibility and the first position. What the operator does travels the other way, as
 * functions that receive the model object as an argument when they run. A one-second timer asks
 * for the station status, and the ways to quit meet in requestQuit(). The constructor builds the
 * widgets first, sets the callbacks next and attaches the bridge last.
 */
#include "ui/main_window_view.h"

#include <QFont>
#include <optional>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>

#include "core/frm_main.h"
#include "station/station.h"
#include "ui/engine_host.h"
#include "ui/key_codes.h"
#include "ui/operator_prompts.h"
#include "ui/qt_text.h"
#include "ui/sky_view.h"
#include "ui/station_status.h"
#include "ui/status_line.h"
#include "ui/twips.h"

namespace vexo::ui {

namespace {

// Columns and sizes of the layout, in twips. The default window is 5700 x 6100 twips: the
// frames on the left, the sky view on the right, the status line at the bottom.
constexpr int kMargin = 60;
constexpr int kRow = 315;      // height of a field
constexpr int kLabelH = 255;   // height of a fixed label
constexpr int kButtonH = 375;  // height of a button
constexpr int kFrameW = 3300;  // both frames
constexpr int kSkyX = 3480;    // the sky view, right of the frames
constexpr int kSkySize = 2100;
constexpr int kOutsideX = 5800;  // left of the diagnostic fields beyond the default width
constexpr int kBelowY = 5400;    // top of the raw link text below the default height
constexpr int kStatusLines = 4;  // link, two radios, rotor

// A unit written next to a field; part of the layout, not of the field's value.
QLabel* unit(QWidget* parent, const ViewBinder& binder, const char* text, Twips at) {
  // The text is read as Latin-1, so the single byte "\xb0" passed for the angle fields becomes a
  // degree sign.
  auto* l = new QLabel(QLatin1String(text), parent);
  l->setObjectName(QStringLiteral("Unit"));
  binder.place(l, at);
  return l;
}

// A tracking angle as shown in a field (either decimal separator), or nothing.
std::optional<double> angleOf(const QString& text) {
  // "12,5" and "12.5" both give 12.5. Empty text, or text with two separators such as "1,234.5",
  // does not parse and gives nothing, so no false zero reaches the sky view.
  QString t = text.trimmed();
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  double v = t.toDouble(&ok);
  return ok ? std::optional<double>(v) : std::nullopt;
}

}  // namespace

// binder_ is made from bridge_ and dpi_, so both must stay declared before it in the class. The
// bridge is attached at the very end because its callbacks use the widgets that build() creates,
// among them the sky view, without testing for null.
MainWindowView::MainWindowView(EngineHost& host, QWidget* parent)
    : QMainWindow(parent),
      host_(host),
      dpi_(PrimaryScreenDpi()),
      bridge_(host, [](station::Station& s) -> core::Window& { return s.frmMain; }),
      binder_(bridge_, dpi_) {
  setObjectName(QStringLiteral("frmMain"));
  build();
  bridge_.onControl = [this](const std::string& name, const core::ControlState& state) {
    showControl(name, state);
  };
  // With an interval of 0 the timer fires once control is back in the event loop. An azimuth and
  // an elevation delivered in the same turn therefore make one reading, not two with a
  // half-updated pair between them.
  readingTimer_.setSingleShot(true);
  readingTimer_.setInterval(0);
  connect(&readingTimer_, &QTimer::timeout, this, [this] { takeReading(); });
  statusTimer_.setInterval(1000);
  connect(&statusTimer_, &QTimer::timeout, this, [this] { refreshStatus(); });
  statusTimer_.start();
  bridge_.onWindow = [this](const WindowSnapshot& w) { applyWindow(w); };
  // The filter sits on the application, so it sees key presses whichever widget has the focus. It
  // also sees those of other windows, which previewKey() has to sort out.
  qApp->installEventFilter(this);
  bridge_.attach();
}

MainWindowView::~MainWindowView() {
  // The filter goes first, so no key press is previewed by a window that is partly destroyed.
  qApp->removeEventFilter(this);
  // The widgets go after the bridge: none may report an action while they are destroyed.
  for (QObject* child : findChildren<QObject*>()) child->blockSignals(true);
  statusTimer_.stop();
}

void MainWindowView::build() {
  auto* area = new QWidget(this);
  area->setObjectName(QStringLiteral("area"));
  // The layout is drawn in twips for a compact 8-point dialog font; the desktop's larger
  // default would clip the labels of a window this narrow.
  QFont compact = area->font();
  compact.setPointSizeF(8);
  area->setFont(compact);
  // Must come before buildStatus(), which takes the status line's font from the central widget.
  setCentralWidget(area);
  buildMenus();

  binder_.label(area, "LabelSatellite", {kMargin, 90, 900, kLabelH});
  binder_.textBox(area, "Satellite", {960, 60, 2400, kRow});
  buildRotorFrame(area);
  buildRadioFrame(area);
  buildSky(area);
  buildOutside(area);
  buildStatus();
}

void MainWindowView::buildSky(QWidget* area) {
  sky_ = new SkyView(area);
  sky_->setObjectName(QStringLiteral("SkyView"));
  binder_.place(sky_, {kSkyX, 120, kSkySize, kSkySize});
}

void MainWindowView::buildStatus() {
  statusLine_ = new StatusLine(kStatusLines, this);
  statusLine_->setObjectName(QStringLiteral("StatusLine"));
  statusLine_->setFont(centralWidget()->font());
  statusBar()->addWidget(statusLine_, 1);
  statusBar()->setSizeGripEnabled(false);
}

// Receives the changes of all the controls. The widget is updated first; the satellite's name and
// the two angles then go on to the sky view as well.
void MainWindowView::showControl(const std::string& name, const core::ControlState& state) {
  if (name == "SliderUplink" || name == "SliderDownlink") {
    // The master-radio boxes are drawn as boxes only: their captions are not for the operator.
    core::ControlState box = state;
    box.text.clear();
    binder_.apply(name, box);
    return;
  }
  binder_.apply(name, state);
  if (name == "Satellite") {
    sky_->setSatellite(state.text);
  } else if (name == "Azimuth" || name == "Elevation") {
    (name == "Azimuth" ? azimuth_ : elevation_) = ToQt(state.text);
    // Starting a timer that is already waiting restarts it, so the second angle of a pair adds no
    // second reading. If one angle changes alone, it is paired with the last text of the other.
    readingTimer_.start();
  }
}

void MainWindowView::takeReading() {
  // Needs both angles: until each field has held a number, no point is added.
  std::optional<double> az = angleOf(azimuth_), el = angleOf(elevation_);
  if (az && el) sky_->addReading(*az, *el);
}

// Works in two steps. The outer function reads the station into a snapshot; the function it
// returns owns that copy and shows it, so the widgets are filled without touching the station.
void MainWindowView::refreshStatus() {
  if (statusPending_) return;  // the engine is busy: one snapshot in the queue is enough
  // Set before the request goes out and cleared when its answer runs. If the engine is busy for
  // five seconds, the ticks in between return at once and do not pile up five requests.
  statusPending_ = true;
  bridge_.request([this](station::Station& s) -> std::function<void()> {
    return [this, status = ReadStationStatus(s)] {
      statusPending_ = false;
      showStatus(status);
    };
  });
}

void MainWindowView::showStatus(const StationStatus& status) {
  QStringList lines;
  for (const std::string& l : StatusLines(status)) lines << ToQt(l);
  statusLine_->setLines(lines);
  std::optional<SkyPoint> rotor;
  // The rotor has a place in the sky only when both angles are known. Otherwise the empty value is
  // passed on, so the sky view is told that too.
  if (status.rotor.skyAz && status.rotor.skyEl)
    rotor = SkyPoint{*status.rotor.skyAz, *status.rotor.skyEl};
  sky_->setRotor(rotor);
}

// Asks the engine first, because the station's state decides whether a question is needed.
// quitQuestion_ is a QPointer: it turns null when the box deletes itself, so after a "No" the next
// request starts afresh. While a box is open, a new request just brings it forward.
void MainWindowView::requestQuit() {
  if (quitQuestion_) {
    quitQuestion_->raise();
    quitQuestion_->activateWindow();
    return;
  }
  // Captures nothing and gets the station as an argument, so it can be copied into the later steps
  // and run at once or after the answer.
  auto quit = [](station::Station& s) {
    if (s.frmMain.onClose) s.frmMain.onClose();
  };
  bridge_.request([this, quit](station::Station& s) -> std::function<void()> {
    std::string question = QuitQuestion(s);
    if (question.empty()) {
      quit(s);
      // Nothing was active, so the shut-down has been started here and the view has nothing left
      // to do.
      return {};
    }
    return [this, quit, question] {
      // Two requests can be under way before the first answer arrives, for example after a double
      // Ctrl+Q. The second answer finds the box open and adds no other.
      if (quitQuestion_) return;
      quitQuestion_ =
          AskOperator(this, windowTitle(), ToQt(question), [this, quit] { host_.post(quit); });
    };
  });
}

void MainWindowView::buildMenus() {
  QMenuBar* bar = menuBar();
  binder_.menuBarItem(bar, "MenuClose");
  // Takes the menu command to the same question as the close box and Ctrl+Q.
  binder_.intercept("MenuClose", [this] { requestQuit(); });
  QMenu* settings = binder_.menu(bar, "MenuSettings");
  binder_.menuItem(settings, "MenuSettingsRotor");
  binder_.menuItem(settings, "MenuSettingsRadio");
  binder_.menuItem(settings, "MenuSettingsDdeLink");
  binder_.menuItem(settings, "MenuSettingsPorts");
  QMenu* help = binder_.menu(bar, "MenuHelp");
  binder_.menuItem(help, "MenuHelpFile");
  binder_.menuItem(help, "MenuHelpFileSpanish");
  help->addSeparator();
  binder_.menuItem(help, "MenuHelpAbout");
}

void MainWindowView::buildRotorFrame(QWidget* area) {
  // The controls below are children of the frame, so their positions count from the frame's corner
  // and not from the window's.
  QGroupBox* f = binder_.frame(area, "Frame1", {kMargin, 450, kFrameW, 1150});
  binder_.label(f, "LabelAzimuth", {120, 330, 900, kLabelH});
  binder_.textBox(f, "Azimuth", {1020, 300, 720, kRow});
  unit(f, binder_, "\xb0", {1770, 330, 180, kLabelH});
  binder_.label(f, "LabelElevation", {120, 730, 900, kLabelH});
  binder_.textBox(f, "Elevation", {1020, 700, 720, kRow});
  unit(f, binder_, "\xb0", {1770, 730, 180, kLabelH});
  binder_.checkBox(f, "RotorAuto", {1980, 300, 1300, kRow});
  binder_.button(f, "UpdateRotorButton", {2000, 670, 1250, kButtonH});
}

void MainWindowView::buildRadioFrame(QWidget* area) {
  QGroupBox* f = binder_.frame(area, "Frame2", {kMargin, 1680, kFrameW, 3050});
  // Holds the names of one direction's controls and the top of its block, so that one loop lays
  // out both directions alike.
  struct Direction {
    const char *label, *freq, *modeLabel, *mode, *indexLabel, *index, *master;
    int y;
  };
  const Direction rows[] = {
      {"LabelUplink", "UplinkFreq", "LabelUplinkMode", "UplinkMode", "LabelUplinkIndex",
       "UplinkIndex", "SliderUplink", 300},
      {"LabelDownlink", "DownlinkFreq", "LabelDownlinkMode", "DownlinkMode", "LabelDownlinkIndex",
       "DownlinkIndex", "SliderDownlink", 1050},
  };
  // Each block has two rows, the second 360 twips below the first. The uplink block ends at 300 +
  // 360 + 315 = 975, clear of the downlink block at 1050, which ends at 1725, above the buttons at
  // 1800. A taller row needs these offsets changed together.
  for (const Direction& d : rows) {
    QLabel* label = binder_.label(f, d.label, {120, d.y + 30, 1000, kLabelH});
    // As its buddy, the field gets the focus when the label's mnemonic key is pressed.
    label->setBuddy(binder_.textBox(f, d.freq, {1100, d.y, 1400, kRow}));
    unit(f, binder_, "MHz", {2540, d.y + 30, 440, kLabelH});
    binder_.checkBox(f, d.master, {3000, d.y, 260, kRow});
    binder_.label(f, d.modeLabel, {120, d.y + 390, 500, kLabelH});
    binder_.textBox(f, d.mode, {620, d.y + 360, 540, kRow});
    binder_.label(f, d.indexLabel, {1210, d.y + 390, 1330, kLabelH});
    binder_.comboBox(f, d.index, {2560, d.y + 360, 680, kRow});
  }
  binder_.optionButton(f, "TrackRev", {120, 1800, 700, kButtonH});
  binder_.optionButton(f, "TrackDir", {860, 1800, 700, kButtonH});
  binder_.button(f, "UpdateRadioButton", {1640, 1800, 1600, kButtonH});
  binder_.button(f, "Minus10KHzButton", {120, 2280, 450, kButtonH});
  binder_.slider(f, "Slider", {620, 2280, 2060, kButtonH});
  binder_.button(f, "Plus10KHzButton", {2740, 2280, 450, kButtonH});
  binder_.label(f, "LabelRSSI", {120, 2720, 600, kLabelH});
  binder_.progressBar(f, "DownlinkRSSI", {720, 2740, 2470, 200});
}

void MainWindowView::buildOutside(QWidget* area) {
  binder_.label(area, "LabelAzRaw", {kOutsideX, 750, 1400, kLabelH});
  binder_.textBox(area, "AzRaw", {kOutsideX, 1000, 1400, kRow});
  binder_.label(area, "LabelUplinkDDEFreq", {kOutsideX, 1950, 1400, kLabelH});
  binder_.textBox(area, "UplinkDDEFreq", {kOutsideX, 2200, 1400, kRow});
  unit(area, binder_, "MHz", {kOutsideX + 1440, 2230, 440, kLabelH});
  binder_.label(area, "LabelDownlinkDDEFreq", {kOutsideX, 2700, 1400, kLabelH});
  binder_.textBox(area, "DownlinkDDEFreq", {kOutsideX, 2950, 1400, kRow});
  unit(area, binder_, "MHz", {kOutsideX + 1440, 2980, 440, kLabelH});
  binder_.label(area, "LabelDDE", {kMargin, kBelowY, 1800, kLabelH});
  QLabel* raw = binder_.label(area, "DDELabel", {kMargin, kBelowY + 270, 4900, 500});
  raw->setFrameShape(QFrame::Box);
  // Long link text breaks into lines within the box; the label's place is fixed and does not grow
  // with it.
  raw->setWordWrap(true);
}

// The model's position and size are taken once, from the first visible snapshot. After that the
// operator's window leads: later snapshots change the caption and can show a hidden window, but do
// not move it.
void MainWindowView::applyWindow(const WindowSnapshot& w) {
  setWindowTitle(QString::fromLatin1(w.caption.data(), static_cast<qsizetype>(w.caption.size())));
  if (!w.visible) return;  // the main window is only hidden when the program ends
  if (!placed_) {
    QRect r(TwipsToPixels(w.left, dpi_), TwipsToPixels(w.top, dpi_), TwipsToPixels(w.width, dpi_),
            TwipsToPixels(w.height, dpi_));
    // Remembers what was asked for. placed_ is still false during the move and resize, so their
    // events report nothing; the call after showNormal() then compares the real geometry with this
    // one.
    applied_ = r;
    move(r.topLeft());
    resize(r.size());
    placed_ = true;
    showNormal();
    reportGeometry();  // the toolkit may not have granted what was asked
  } else if (!isVisible()) {
    showNormal();
  }
}

// Sends the geometry to the model when it differs in pixels from the last one known. Comparing
// pixels keeps rounding out of the model: at 96 dpi a pixel is 15 twips, so a stored width of 5705
// shows as 380 pixels and would come back as 5700 though nobody resized the window.
void MainWindowView::reportGeometry() {
  if (!placed_) return;
  // pos() includes the window frame and size() does not, which matches the move() and resize()
  // used to restore them.
  QRect now(pos(), size());
  if (now == applied_) return;
  applied_ = now;
  int left = PixelsToTwips(now.x(), dpi_), top = PixelsToTwips(now.y(), dpi_);
  int width = PixelsToTwips(now.width(), dpi_), height = PixelsToTwips(now.height(), dpi_);
  bridge_.actOnWindow([left, top, width, height](core::Window& w) {
    w.left = left;
    w.top = top;
    w.width = width;
    w.height = height;
  });
}

void MainWindowView::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  reportGeometry();
}

void MainWindowView::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  reportGeometry();
}

void MainWindowView::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Spontaneous show events come from the window system, as when a minimised window is restored,
  // and do not count as the first showing.
  if (!announced_ && !event->spontaneous()) {
    announced_ = true;
    emit firstShown();
  }
}

void MainWindowView::closeEvent(QCloseEvent* event) {
  // The engine decides: shut-down runs there and then ends the application.
  event->ignore();
  requestQuit();
}

bool MainWindowView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) previewKey(watched, event);
  // The preview does not swallow the key: the event goes on to its widget, so a letter typed in a
  // field reaches both the engine and the field.
  return QMainWindow::eventFilter(watched, event);
}

// Handles a key press once, for this window only. Qt offers an event that a widget ignores to its
// parent, and the application's filter sees each of these deliveries.
void MainWindowView::previewKey(QObject* watched, QEvent* event) {
  if (!watched->isWidgetType()) return;
  auto* widget = static_cast<QWidget*>(watched);
  if (widget->window() != this) return;
  // The address alone is not proof, since a later event may be created at the same place. It
  // counts as the same key press only when it has moved from the last receiver to one of its
  // ancestors; the same widget again means a new press.
  bool propagated = event == lastKey_ && lastKeyReceiver_ && widget != lastKeyReceiver_ &&
                    widget->isAncestorOf(lastKeyReceiver_);
  // Noted even for a repeated delivery, so the next parent up is compared with this widget. The
  // event pointer is only compared, never followed, as the event may be gone by then.
  lastKey_ = event;
  lastKeyReceiver_ = widget;
  if (propagated) return;
  auto* key = static_cast<QKeyEvent*>(event);
  int code = VirtualKeyCode(key->key(), key->modifiers());
  if (code == 0) return;
  int shift = ShiftState(key->modifiers());
  if (code == 'Q' && (shift & kCtrlMask)) {
    requestQuit();  // Ctrl+Q quits as "Close" does, asking first while the station is active
    return;
  }
  // The handler runs in the engine's turn, while the focus moves at once without waiting for it.
  host_.post([code, shift](station::Station& s) { s.frmMain.keyDown(code, shift); });
  moveFocusFor(code, shift);
}

// The key handler's focus moves: the model has no focus, so the view makes them.
void MainWindowView::moveFocusFor(int code, int shift) {
  const char* target = nullptr;
  // The codes are those of VirtualKeyCode(): Space is 32 with or without modifiers, while S moves
  // the focus only with Ctrl, so typing an "s" in a field leaves it there.
  if (code == ' ')
    target = "UpdateRadioButton";
  else if (code == 'S' && (shift & kCtrlMask))
    target = "Slider";
  if (!target) return;
  if (auto* w = findChild<QWidget*>(QLatin1String(target))) w->setFocus(Qt::ShortcutFocusReason);
}

}  // namespace vexo::ui
