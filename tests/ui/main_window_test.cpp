// The Qt views against a real engine thread: the main window opens from the model, mirrors
// model changes, and passes the operator's clicks, selections, keys, menu commands and
// window moves to the engine; the message and about boxes follow their models.
#include <signal.h>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <utility>
#include <vector>

#include "on_engine.h"
#include "platform/posix/posix_event_loop.h"
#include "platform/posix/system_clock.h"
#include "sim/memory_settings.h"
#include "sim/null_devices.h"
#include "sim/recording_desktop.h"
#include "station/lifecycle.h"
#include "station/station.h"
#include "ui/about_view.h"
#include "ui/engine_host.h"
#include "ui/frame_box.h"
#include "ui/help_view.h"
#include "ui/key_codes.h"
#include "ui/main_window_view.h"
#include "ui/message_view.h"
#include "ui/qt_desktop.h"
#include "ui/sky_view.h"
#include "ui/status_line.h"
#include "ui/twips.h"

using namespace vexo;

namespace {

// A station on the real clock and loop, with nothing attached, and its three views.
struct Rig {
  explicit Rig(const QString& logDir)
      : host(
            loop,
            [this, dir = logDir.toStdString()] {
              platform::Services os{clock, loop, settings, serial, parallel, dde, desktop};
              return std::make_unique<station::Station>(os, dir);
            },
            [](station::Station& s) { station::StartUp(s, station::CommandLine{}); }),
        view(host),
        message(host, &view),
        about(host, &view) {}

  // Runs f on the engine thread and waits for its result.
  template <class F>
  auto onEngine(F f) {
    return vexo::testing::OnEngine(host, std::move(f));
  }

  posix::SystemClock clock;
  posix::PosixEventLoop loop{clock};
  sim::MemorySettings settings;
  sim::NoSerialPorts serial;
  sim::NoParallelPort parallel;
  sim::NoDde dde;
  sim::RecordingDesktop desktop;
  ui::EngineHost host;
  ui::MainWindowView view;
  ui::MessageView message;
  ui::AboutView about;
};

template <class W>
W* child(QWidget& parent, const char* name) {
  W* w = parent.findChild<W*>(QLatin1String(name));
  if (!w) qFatal("no widget %s", name);
  return w;
}

// Notes the events by which a window re-lays out or repaints, or learns of a changed
// tooltip, palette, state or font ("type on objectName"), while installed on the application.
struct EventTally : QObject {
  QStringList seen;
  bool eventFilter(QObject* o, QEvent* e) override {
    switch (e->type()) {
      case QEvent::Paint:
      case QEvent::UpdateRequest:
      case QEvent::LayoutRequest:
      case QEvent::ToolTipChange:
      case QEvent::PaletteChange:
      case QEvent::EnabledChange:
      case QEvent::FontChange:
        seen << QStringLiteral("%1 on %2").arg(int(e->type())).arg(o->objectName());
        break;
      default:
        break;
    }
    return false;
  }
  bool saw(QEvent::Type type) const {
    return seen.filter(QStringLiteral("%1 on").arg(int(type))).size() > 0;
  }
};

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    rig_ = std::make_unique<Rig>(dir_->path());
    rig_->host.start();
    QTRY_VERIFY(rig_->view.isVisible());
  }
  void cleanup() {
    rig_.reset();
    dir_.reset();
  }

  void opensAtModelGeometryWithDiagnosticsOutsideDefaultArea() {
    ui::MainWindowView& v = rig_->view;
    // The caption carries the build's one version number.
    QCOMPARE(v.windowTitle(), QStringLiteral("Vexo DDE Client V." VEXO_VERSION));
    // Default size 5700 x 6100 twips: wide enough for the caption.
    QCOMPARE(v.width(), ui::TwipsToPixels(5700, v.dpi()));
    QCOMPARE(v.height(), ui::TwipsToPixels(6100, v.dpi()));
    QVERIFY(v.fontMetrics().horizontalAdvance(v.windowTitle()) < v.width() * 2 / 3);
    QCOMPARE(child<QLineEdit>(v, "Satellite")->text(), QStringLiteral("No DDE Link"));
    QCOMPARE(child<QLineEdit>(v, "UplinkFreq")->toolTip(),
             QStringLiteral("Uplink Radio Frequency (MHz)."));
    QCOMPARE(child<QGroupBox>(v, "Frame1")->title(), QStringLiteral("Rotor"));
    QCOMPARE(child<QCheckBox>(v, "RotorAuto")->text(), QStringLiteral("Auto update"));
    // The master-radio boxes are drawn right of their frequencies, as boxes without captions.
    for (const char* name : {"SliderUplink", "SliderDownlink"}) {
      auto* box = child<QCheckBox>(v, name);
      QVERIFY2(box->isVisible() && box->text().isEmpty(), name);
    }
    QCOMPARE(child<QCheckBox>(v, "SliderUplink")->x() >
                 child<QLineEdit>(v, "UplinkFreq")->geometry().right(),
             true);
    // Raw Az and the DDE frequencies lie right of the default width, the raw link text below
    // the default height: they show only in an enlarged window.
    QWidget* area = v.centralWidget();
    for (const char* name : {"AzRaw", "UplinkDDEFreq", "DownlinkDDEFreq", "LabelAzRaw"})
      QVERIFY2(child<QWidget>(v, name)->x() >= area->width(), name);
    for (const char* name : {"DDELabel", "LabelDDE"})
      QVERIFY2(child<QWidget>(v, name)->y() >= area->height(), name);
  }

  void mirrorsModelChanges() {
    rig_->onEngine([](station::Station& s) {
      s.frmMain.Satellite.setText("AO-07");
      s.frmMain.Satellite.setForeColour(core::kBlue);
      s.frmMain.Frame1.setText("Rotor (Flipped)");
      s.frmMain.DDELabel.setText("SN<AO-07> AZ:120");
      s.frmMain.DownlinkRSSI.setValue(200);
    });
    ui::MainWindowView& v = rig_->view;
    auto* satellite = child<QLineEdit>(v, "Satellite");
    QTRY_COMPARE(satellite->text(), QStringLiteral("AO-07"));
    QCOMPARE(satellite->palette().color(QPalette::Text), QColor(0, 0, 255));
    QCOMPARE(child<QGroupBox>(v, "Frame1")->title(), QStringLiteral("Rotor (Flipped)"));
    // Link texts are shown as they are, never as markup.
    QCOMPARE(child<QLabel>(v, "DDELabel")->text(), QStringLiteral("SN<AO-07> AZ:120"));
    QCOMPARE(child<QProgressBar>(v, "DownlinkRSSI")->value(), 200);
  }

  // A control's whole state comes again whenever any part of it changes (a tracked field's
  // text every second): what did not change must cost the window no event, relayout or
  // repaint.
  void unchangedStateCostsTheWindowNothing() {
    ui::MainWindowView& v = rig_->view;
    rig_->onEngine([](station::Station& s) {
      s.frmMain.Satellite.setText("AO-07");
      s.frmMain.Satellite.setForeColour(core::kBlue);
      s.frmMain.at("LabelSatellite").setForeColour(core::kGrey);
      s.frmMain.DDELabel.setText("SN<AO-07> AZ:120");
      s.frmMain.RotorAuto.setEnabled(false);
      s.frmMain.DownlinkRSSI.setValue(90);
    });
    QTRY_COMPARE(child<QProgressBar>(v, "DownlinkRSSI")->value(), 90);
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();  // no cursor blink
    QTest::qWait(50);

    EventTally counter;
    qApp->installEventFilter(&counter);
    // Every control's state again, unchanged; then the caption, which comes after them all.
    rig_->onEngine([](station::Station& s) {
      for (const auto& c : s.frmMain.controls()) c->setToolTip(c->state().toolTip);
      s.frmMain.setCaption("after the controls");
    });
    QTRY_COMPARE(v.windowTitle(), QStringLiteral("after the controls"));
    QTest::qWait(50);  // a repaint would be queued by now
    qApp->removeEventFilter(&counter);
    QVERIFY2(counter.seen.isEmpty(), qPrintable(counter.seen.join(QLatin1String(", "))));

    // The counter does see a change.
    qApp->installEventFilter(&counter);
    rig_->onEngine([](station::Station& s) { s.frmMain.Azimuth.setToolTip("Antenna azimuth."); });
    QTRY_VERIFY(!counter.seen.isEmpty());
    qApp->removeEventFilter(&counter);
  }

  void operatorClicksReachEngine() {
    ui::MainWindowView& v = rig_->view;
    QCOMPARE(rig_->onEngine([](station::Station& s) { return s.frmMain.RotorAuto.value(); }), 1);
    QTest::mouseClick(child<QCheckBox>(v, "RotorAuto"), Qt::LeftButton);
    QTRY_COMPARE(rig_->onEngine([](station::Station& s) { return s.frmMain.RotorAuto.value(); }),
                 0);

    // Selecting the other tracking sense is the model's choice, and the view follows it.
    auto* rev = child<QPushButton>(v, "TrackRev");
    auto* dir = child<QPushButton>(v, "TrackDir");
    QVERIFY(rev->isChecked());
    QTest::mouseClick(dir, Qt::LeftButton);
    QTRY_COMPARE(rig_->onEngine([](station::Station& s) { return s.frmMain.TrackDir.value(); }), 1);
    QTRY_VERIFY(!rev->isChecked());
    // Clicking the button that is on leaves it on: the model refused to clear it, so the
    // button springs back although Qt toggled it.
    QTest::mouseClick(dir, Qt::LeftButton);
    QTRY_VERIFY(dir->isChecked());
    QCOMPARE(rig_->onEngine([](station::Station& s) { return s.frmMain.TrackDir.value(); }), 1);
  }

  void listSelectionPostsTheSelectedText() {
    auto* uplink = child<QComboBox>(rig_->view, "UplinkIndex");
    QTRY_COMPARE(uplink->count(), 2);  // "None" and radio "1"
    uplink->setFocus();
    QTest::keyClick(uplink, Qt::Key_End);
    QCOMPARE(uplink->currentText(), QStringLiteral("1"));
    QTRY_COMPARE(rig_->onEngine([](station::Station& s) { return s.frmMain.UplinkIndex.text(); }),
                 std::string("1"));
  }

  void keyPreviewSendsEachKeyOnceAsVirtualKey() {
    auto keys = std::make_shared<std::vector<std::pair<int, int>>>();
    rig_->onEngine([keys](station::Station& s) {
      s.frmMain.onKeyDown = [keys](int code, int shift) { keys->emplace_back(code, shift); };
    });
    // Sent to a field, the key travels up to the window: it must still be seen once. The
    // modifier keys are keys of their own (Ctrl 17, Shift 16), pressed first.
    auto* field = child<QLineEdit>(rig_->view, "Azimuth");
    field->setFocus();
    QTest::keyClick(field, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(field, Qt::Key_Space);
    std::vector<std::pair<int, int>> expected{{17, ui::kCtrlMask},
                                              {82, ui::kCtrlMask},
                                              {16, ui::kShiftMask},
                                              {37, ui::kShiftMask},
                                              {32, 0}};
    QTRY_COMPARE(rig_->onEngine([keys](station::Station&) { return *keys; }), expected);
    // Space moves the focus to "Update radio".
    QCOMPARE(QApplication::focusWidget(), child<QWidget>(rig_->view, "UpdateRadioButton"));
  }

  void virtualKeyCodes_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("code");
    QTest::newRow("letter") << int(Qt::Key_Q) << int(Qt::ControlModifier) << 81;
    QTest::newRow("digit") << int(Qt::Key_7) << 0 << 55;
    QTest::newRow("shifted digit") << int(Qt::Key_Exclam) << int(Qt::ShiftModifier) << 49;
    QTest::newRow("keypad digit") << int(Qt::Key_7) << int(Qt::KeypadModifier) << 103;
    QTest::newRow("keypad plus") << int(Qt::Key_Plus) << int(Qt::KeypadModifier) << 107;
    QTest::newRow("main plus") << int(Qt::Key_Plus) << int(Qt::ShiftModifier) << 187;
    QTest::newRow("right") << int(Qt::Key_Right) << 0 << 39;
    QTest::newRow("F12") << int(Qt::Key_F12) << 0 << 123;
    QTest::newRow("no classic code") << int(Qt::Key_VolumeUp) << 0 << 0;
  }
  void virtualKeyCodes() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, code);
    QCOMPARE(ui::VirtualKeyCode(key, Qt::KeyboardModifiers(modifiers)), code);
  }

  void movedWindowIsWrittenBackInTwips() {
    ui::MainWindowView& v = rig_->view;
    v.move(100, 80);
    v.resize(300, 420);
    using Geometry = std::vector<int>;
    Geometry expected{ui::PixelsToTwips(100, v.dpi()), ui::PixelsToTwips(80, v.dpi()),
                      ui::PixelsToTwips(300, v.dpi()), ui::PixelsToTwips(420, v.dpi())};
    QTRY_COMPARE(rig_->onEngine([](station::Station& s) {
      return Geometry{s.frmMain.left, s.frmMain.top, s.frmMain.width, s.frmMain.height};
    }),
                 expected);
  }

  void menuCommandsReachEngine() {
    ui::MainWindowView& v = rig_->view;
    child<QAction>(v, "MenuHelpFile")->trigger();
    child<QAction>(v, "MenuHelpFileSpanish")->trigger();
    std::vector<std::string> expected{posix::HelpFile("readme.txt"), posix::HelpFile("leeme.txt")};
    QTRY_COMPARE(rig_->onEngine([this](station::Station&) { return rig_->desktop.opened; }),
                 expected);

    child<QAction>(v, "MenuHelpAbout")->trigger();
    QTRY_VERIFY(rig_->about.isVisible());
    QCOMPARE(rig_->about.windowTitle(), QStringLiteral("About Vexo DDE Client"));
    QCOMPARE(child<QLabel>(rig_->about, "lblVersion")->text(),
             QStringLiteral("Version " VEXO_VERSION));
    QTest::mouseClick(child<QPushButton>(rig_->about, "cmdOK"), Qt::LeftButton);
    QTRY_VERIFY(!rig_->about.isVisible());
    QCOMPARE(rig_->onEngine([](station::Station& s) { return s.frmAbout1.visible(); }), false);
  }

  void messageWindowFollowsModelAndAnswers() {
    rig_->onEngine([](station::Station& s) {
      s.frmMessage.ShowMessage("No answer from radio\r\rRetry?", 10);
    });
    ui::MessageView& m = rig_->message;
    QTRY_VERIFY(m.isVisible());
    QCOMPARE(m.windowTitle(), QStringLiteral("Message"));
    QCOMPARE(child<QLabel>(m, "Label1")->text(), QStringLiteral("No answer from radio\n\nRetry?"));
    QVERIFY(!(m.windowFlags() & Qt::WindowCloseButtonHint));
    // Centred on the main window (to a pixel of rounding).
    QPoint offset = m.frameGeometry().center() - rig_->view.frameGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 2, "message window not centred");
    // One button: both would only close it.
    QVERIFY(!child<QPushButton>(m, "CancelButton")->isVisible());
    QCOMPARE(child<QPushButton>(m, "OKButton")->text(), QStringLiteral("OK"));
    QTest::mouseClick(child<QPushButton>(m, "OKButton"), Qt::LeftButton);
    QTRY_VERIFY(!m.isVisible());
    QCOMPARE(rig_->onEngine([](station::Station& s) { return s.frmMessage.answer(); }),
             std::string("OK"));
    QCOMPARE(rig_->onEngine([this](station::Station&) { return rig_->desktop.beeps; }), 1);
  }

  void ctrlQShutsDownTheEngine() {
    int finished = finishedCounter();
    QTest::keyClick(&rig_->view, Qt::Key_Q, Qt::ControlModifier);
    QTRY_COMPARE(finishes_, finished + 1);
  }

  void closeBoxShutsDownTheEngine() {
    int finished = finishedCounter();
    rig_->view.close();
    QVERIFY(rig_->view.isVisible());  // the engine decides, then the program ends
    QTRY_COMPARE(finishes_, finished + 1);
    rig_->host.join();
    QCOMPARE(rig_->settings.read(core::kAppName, "Config", "Rotor_Auto"),
             std::optional<std::string>("1"));
    QCOMPARE(rig_->settings.read(core::kAppName, "Config", "Track_Rev"),
             std::optional<std::string>("True"));
  }

  void statusLineShowsWhatTheEngineReports() {
    ui::MainWindowView& v = rig_->view;
    auto* line = child<ui::StatusLine>(v, "StatusLine");
    QTRY_COMPARE(line->text(), QStringLiteral("Link: none configured\nRadios: none selected\n"
                                              "Rotor: none"));
    // A rotor that has been sent a position: its type, port and the angles sent.
    rig_->onEngine([](station::Station& s) {
      s.frmRotor.RotorType.setText("GS-232");
      s.frmRotor.RotorPort.setText("COM2");
      s.rotor.Commanded = true;
      s.rotor.CommandedAz = 271.4;
      s.rotor.CommandedEl = 12;
      s.rotor.AskedAz = 91.4;  // a flipped pass: the antenna looks west over the zenith
      s.rotor.AskedEl = 168;
    });
    // New lines repaint the line only: it does not change size, so nothing is laid out anew.
    EventTally events;
    qApp->installEventFilter(&events);
    v.refreshStatus();
    QTRY_VERIFY(line->text().endsWith(
        QStringLiteral("Rotor: GS-232 on COM2, sent az 271\u00b0 el 12\u00b0")));
    QTRY_VERIFY(events.saw(QEvent::Paint));
    qApp->removeEventFilter(&events);
    QVERIFY2(!events.saw(QEvent::LayoutRequest), qPrintable(events.seen.join(QLatin1String(", "))));
    // The sky view marks the rotor where the antenna points in the sky.
    const auto& rotor = v.skyView()->track().rotor();
    QVERIFY(rotor.has_value());
    QCOMPARE(rotor->az, 271.4);
    QCOMPARE(rotor->el, 12.0);
  }

  // At the default width a line too long loses its middle, never its end (the state), and
  // the tooltip keeps it whole.
  void statusLineFitsTheDefaultWidth() {
    ui::MainWindowView& v = rig_->view;
    auto* line = child<ui::StatusLine>(v, "StatusLine");
    const std::string path = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3D4E5-if00-port0";
    rig_->onEngine([path](station::Station& s) {
      s.frmRotor.RotorType.setText("GS-232");
      s.frmRotor.RotorPort.setText(path);
    });
    v.refreshStatus();
    QTRY_VERIFY(line->toolTip().contains(QString::fromStdString(path)));
    const QStringList lines = line->text().split(QLatin1Char('\n'));
    QVERIFY(lines.last().endsWith(QLatin1String("nothing sent yet")));
    QVERIFY(lines.last().contains(QChar(0x2026)));  // the middle of the path gave way
    for (const QString& l : lines)
      QVERIFY2(line->fontMetrics().horizontalAdvance(l) <= line->contentsRect().width(),
               qPrintable(l));
    // Wider, the whole line shows.
    v.resize(v.width() * 3, v.height());
    QTRY_VERIFY(line->text().contains(QString::fromStdString(path)));
  }

  // A pass as the tracking link writes it: the name, then each reading's angles.
  void skyViewFollowsThePassFromTheFields() {
    struct Reading {
      const char *az, *el;
    };
    const Reading pass[] = {{"150.0", "-1.5"}, {"151.2", "0.4"},  {"158,9", "12.7"},
                            {"190.3", "48.0"}, {"250.0", "11.0"}, {"262.5", "-0.2"}};
    auto write = [this](const char* satellite, const Reading& r) {
      rig_->onEngine([satellite, r](station::Station& s) {
        s.frmMain.Satellite.setText(satellite);
        s.frmMain.Azimuth.setText(r.az);
        s.frmMain.Elevation.setText(r.el);
      });
      QTest::qWait(20);  // one reading at a time, as the polls come
    };
    for (const Reading& r : pass) write("AO-07", r);
    std::vector<ui::SkyPoint> expected{{151.2, 0.4}, {158.9, 12.7}, {190.3, 48.0}, {250.0, 11.0}};
    const ui::SkyTrack& track = rig_->view.skyView()->track();
    QTRY_COMPARE(track.points(), expected);
    // The next satellite starts a new track.
    write("FO-29", {"10", "5"});
    expected = {{10, 5}};
    QTRY_COMPARE(track.points(), expected);
  }

  // The sky view repaints only what a reading or a rotor move changes, over pictures of what
  // it drew before: followed reading by reading, a pass must look as when drawn whole.
  void skyViewDrawnPieceByPieceLooksAsDrawnWhole() {
    struct Step {
      double az, el;
      std::optional<ui::SkyPoint> rotor;
    };
    const Step pass[] = {{150, 0.5, std::nullopt},         {155, 10, ui::SkyPoint{150, 5}},
                         {170, 35, ui::SkyPoint{160, 20}}, {210, 60, ui::SkyPoint{200, 55}},
                         {250, 30, std::nullopt},          {262, 4, ui::SkyPoint{262, 4}}};
    auto shown = [](ui::SkyView& v) {
      return v.screen()->grabWindow(v.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    ui::SkyView live;
    live.resize(160, 160);
    live.show();
    QVERIFY(QTest::qWaitForWindowExposed(&live));
    live.setSatellite("AO-07");
    QImage whole;
    for (const Step& s : pass) {
      live.addReading(s.az, s.el);
      live.setRotor(s.rotor);
      QCoreApplication::processEvents();  // the partial repaint

      ui::SkyView fresh;  // the same state, drawn at once
      fresh.resize(live.size());
      fresh.setSatellite("AO-07");
      for (const Step& t : pass) {
        fresh.addReading(t.az, t.el);
        if (&t == &s) break;
      }
      fresh.setRotor(s.rotor);
      fresh.show();
      QVERIFY(QTest::qWaitForWindowExposed(&fresh));
      whole = shown(fresh);
      QCOMPARE(shown(live), whole);
    }
    // A new satellite starts from an empty plot.
    live.setSatellite("FO-29");
    live.setRotor(std::nullopt);
    QCoreApplication::processEvents();
    ui::SkyView empty;
    empty.resize(live.size());
    empty.show();
    QVERIFY(QTest::qWaitForWindowExposed(&empty));
    QCOMPARE(shown(live), shown(empty));
    QVERIFY(shown(empty) != whole);
  }

  // A frame keeps its drawing as a picture while the fields in it change: whatever changes,
  // it must look as a plain group box drawn anew in the same state. Both lie in one window
  // (so they share its activation), in a font of their own, as in the main window.
  void frameDrawnOverAndOverLooksAsDrawnAnew() {
    struct Frame {
      QGroupBox* box;
      QLineEdit* field;
      Frame(QGroupBox* made, int x) : box(made) {
        box->setTitle(QStringLiteral("Rotor"));
        box->setGeometry(x, 5, 190, 110);
        field = new QLineEdit(box);
        field->setGeometry(20, 40, 100, 24);
        field->setFocusPolicy(Qt::NoFocus);  // no cursor: the frames differ in nothing else
        box->show();
      }
    };
    QWidget window;
    window.resize(400, 120);
    QFont compact = window.font();
    compact.setPointSizeF(8);
    window.setFont(compact);
    Frame live(new ui::FrameBox(&window), 5);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto shown = [&window](const Frame& f) {
      return window.screen()->grabWindow(window.winId()).toImage().copy(f.box->geometry());
    };
    const std::function<void(Frame&)> changes[] = {
        [](Frame& f) { f.field->setText(QStringLiteral("151.2")); },
        [](Frame& f) { f.box->setTitle(QStringLiteral("Rotor (Flipped)")); },
        [](Frame& f) { f.box->setEnabled(false); },
        [](Frame& f) { f.box->setFont(QFont(f.box->font().family(), 14)); },
        [](Frame& f) {
          QPalette p = f.box->palette();
          p.setColor(QPalette::WindowText, Qt::red);
          f.box->setPalette(p);
        },
    };
    QImage before = shown(live);
    for (std::size_t i = 0; i < std::size(changes); ++i) {
      changes[i](live);
      QCoreApplication::processEvents();
      const QImage now = shown(live);
      Frame fresh(new QGroupBox(&window), 205);
      for (std::size_t j = 0; j <= i; ++j) changes[j](fresh);
      QCoreApplication::processEvents();
      QCOMPARE(now, shown(fresh));
      QVERIFY2(now != before, qPrintable(QStringLiteral("change %1 shows").arg(i)));
      before = now;
      delete fresh.box;
    }
  }

  void quittingAsksWhileRadiosOrRotorAreActive() {
    ui::MainWindowView& v = rig_->view;
    int finished = finishedCounter();
    rig_->onEngine([](station::Station& s) {
      s.DownlinkChannel.Handle = 1;
      s.DownlinkChannel.Model = "IC-910";
      s.ports.RotorHandle = 2;
      s.frmRotor.RotorType.setText("GS-232");
    });
    v.close();
    QTRY_VERIFY(v.findChild<QMessageBox*>(QStringLiteral("Question")));
    auto* box = v.findChild<QMessageBox*>(QStringLiteral("Question"));
    QVERIFY2(box->text().startsWith(
                 QLatin1String("The downlink radio (IC-910) and the rotor (GS-232) are active.")),
             qPrintable(box->text()));
    // Ctrl+Q and "Close" while the question is open ask nothing more.
    QTest::keyClick(&v, Qt::Key_Q, Qt::ControlModifier);
    child<QAction>(v, "MenuClose")->trigger();
    QTest::qWait(100);
    QCOMPARE(v.findChildren<QMessageBox*>(QStringLiteral("Question")).size(), 1);
    // "No" (also the default): the program goes on.
    box->button(QMessageBox::No)->click();
    QTest::qWait(100);
    QCOMPARE(finishes_, finished);
    QVERIFY(!rig_->host.isFinished());
    // Asked again, "Yes" quits.
    child<QAction>(v, "MenuClose")->trigger();
    QTRY_VERIFY(v.findChild<QMessageBox*>(QStringLiteral("Question")));
    v.findChild<QMessageBox*>(QStringLiteral("Question"))->button(QMessageBox::Yes)->click();
    QTRY_COMPARE(finishes_, finished + 1);
  }

  void returningMessageLeavesTheKeyboardFocusWhereItIs() {
    ui::MainWindowView& v = rig_->view;
    v.activateWindow();
    auto* field = child<QLineEdit>(v, "Azimuth");
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
    rig_->onEngine([](station::Station& s) {
      s.frmMessage.ShowMessage("Error opening Downlink Radio's Port", 10);
    });
    QTRY_VERIFY(rig_->message.isVisible());
    QTest::qWait(50);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
    QCOMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&v));
    // Typing goes on into the field.
    QTest::keyClicks(field, "12");
    QVERIFY(field->text().endsWith(QLatin1String("12")));
  }

  void helpFileOpensInTheProgramWithoutADesktopViewer() {
    ui::QtDesktop desktop;
    QStringList handed;
    desktop.openWithViewer = [&handed](const QUrl& url) {
      handed << url.toLocalFile();
      return false;  // no viewer on this desktop
    };
    QString path = dir_->filePath("leeme.txt");
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("Ayuda de Vexo DDE Client\nA\xc3\xb1o\n");
    }
    QCOMPARE(desktop.openDocument(path.toStdString()), 0);
    QTRY_VERIFY(desktop.helpView() && desktop.helpView()->isVisible());
    QCOMPARE(handed, QStringList{path});  // the desktop's viewer was tried first
    QCOMPARE(desktop.helpView()->text(), QString::fromUtf8("Ayuda de Vexo DDE Client\nA\u00f1o\n"));
    QVERIFY(desktop.helpView()->windowTitle().startsWith(QLatin1String("leeme.txt")));

    // A file that is not UTF-8 shows as Latin-1; a viewer that takes the file leaves the
    // program's window closed.
    desktop.helpView()->hide();
    QString latin = dir_->filePath("readme.txt");
    {
      QFile f(latin);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("Caf\xe9\n");
    }
    QCOMPARE(desktop.openDocument(latin.toStdString()), 0);
    QTRY_COMPARE(desktop.helpView()->text(), QString::fromUtf8("Caf\u00e9\n"));
    desktop.helpView()->hide();
    desktop.openWithViewer = [](const QUrl&) { return true; };
    QCOMPARE(desktop.openDocument(path.toStdString()), 0);
    QTest::qWait(50);
    QVERIFY(!desktop.helpView()->isVisible());
  }

  // The program's own help window shows the file when the desktop's viewer shows nothing: it
  // fails to start, exits with an error (a terminal editor started without a terminal), or
  // ends at once with status 0 leaving nothing running. A launcher that leaves the program it
  // started running, or a viewer that stays open a while, shows the file itself.
  void helpFileFallsBackWhenTheViewerShowsNothing() {
    QString path = dir_->filePath("readme.txt");
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("Help\n");
    }
    const QString started = dir_->filePath("started.pid");
    struct Case {
      const char* name;
      QStringList viewer;  // the file's path comes last
      bool fallsBack;
    };
    const QString sh = QStringLiteral("/bin/sh"), c = QStringLiteral("-c");
    const Case cases[] = {
        {"fails to start", {QStringLiteral("no-such-viewer-program")}, true},
        {"exits with an error", {sh, c, QStringLiteral("exit 3"), sh}, true},
        {"exits 0 at once, nothing left", {sh, c, QStringLiteral("exit 0"), sh}, true},
        {"exits 0 at once, its program left running",
         {sh, c,
          QStringLiteral("sleep 5 </dev/null >/dev/null 2>&1 & echo $! >'%1'; exit 0").arg(started),
          sh},
         false},
        {"exits 0 after staying open", {sh, c, QStringLiteral("sleep 2"), sh}, false},
    };
    for (const Case& k : cases) {
      ui::QtDesktop desktop;
      desktop.viewerCommand = k.viewer;
      desktop.quickExitSeconds = 1.5;
      QCOMPARE(desktop.openDocument(path.toStdString()), 0);
      if (k.fallsBack) {
        QTRY_VERIFY2(desktop.helpView() && desktop.helpView()->isVisible(), k.name);
        QCOMPARE(desktop.helpView()->text(), QStringLiteral("Help\n"));
      } else {
        QTest::qWait(2500);  // past the viewer's end
        QVERIFY2(!desktop.helpView(), k.name);
      }
      QFile pid(started);
      if (pid.open(QIODevice::ReadOnly)) {
        ::kill(pid.readAll().trimmed().toInt(), SIGTERM);
        pid.remove();
      }
    }
  }

  void qtDesktopMeasuresScreenAndRefusesMissingDocuments() {
    ui::QtDesktop desktop;
    QScreen* screen = QGuiApplication::primaryScreen();
    double dpi = screen->logicalDotsPerInchX();
    QCOMPARE(desktop.screenWidthTwips(), ui::PixelsToTwips(screen->size().width(), dpi));
    QCOMPARE(desktop.screenHeightTwips(), ui::PixelsToTwips(screen->size().height(), dpi));
    QCOMPARE(desktop.openDocument(dir_->filePath("absent.txt").toStdString()), ENOENT);
  }

 private:
  // Counts the engine's end on this (the GUI) thread: the signal comes from the engine thread,
  // and a queued connection hands it over without a race. Returns the count so far.
  int finishedCounter() {
    connect(
        &rig_->host, &ui::EngineHost::finished, this, [this] { ++finishes_; },
        Qt::QueuedConnection);
    return finishes_;
  }

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<Rig> rig_;
  int finishes_ = 0;
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
