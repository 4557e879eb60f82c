// The settings window views against a real engine thread: each view stands for every control
// of its model, opens and closes with the model, passes the operator's edits and selections
// to the model, and shows what the model's rules make of them.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/settings_store.h"
#include "on_engine.h"
#include "platform/posix/posix_event_loop.h"
#include "platform/posix/system_clock.h"
#include "rotor/rotor_library.h"
#include "sim/memory_settings.h"
#include "sim/null_devices.h"
#include "sim/recording_desktop.h"
#include "station/lifecycle.h"
#include "station/station.h"
#include "ui/engine_host.h"
#include "ui/main_window_view.h"
#include "ui/settings_layout.h"
#include "ui/settings_window_view.h"

using namespace vexo;

namespace {

// Two stored radios: an Icom on COM3 and an FT-817 (the one model that logs commands).
void StoreRadios(sim::MemorySettings& settings) {
  const char* app = core::kAppName;
  settings.write(app, "Rig1", "Radio_enable", "1");
  settings.write(app, "Rig1", "Radio_model", "IC-910");
  settings.write(app, "Rig1", "Radio_port", "COM3");
  settings.write(app, "Rig1", "Radio_address", "60");
  settings.write(app, "Rig1", "Radio_delay", "750");
  settings.write(app, "Rig1", "Radio_AutoSelSats", "AO-07 FO-29");
  settings.write(app, "Rig2", "Radio_enable", "1");
  settings.write(app, "Rig2", "Radio_model", "FT-817");
  settings.write(app, "Rig2", "Radio_port", "COM4");
}

// A station on the real clock and loop with nothing attached, its main window and the
// settings views.
struct Rig {
  explicit Rig(const QString& logDir)
      : host(
            loop,
            [this, dir = logDir.toStdString()] {
              platform::Services os{clock, loop, settings, serial, parallel, dde, desktop};
              return std::make_unique<station::Station>(os, dir);
            },
            [](station::Station& s) { station::StartUp(s, station::CommandLine{}); }),
        main(host),
        views(ui::CreateSettingsViews(host, &main)) {
    StoreRadios(settings);
  }

  // Runs f on the engine thread and waits for its result.
  template <class F>
  auto onEngine(F f) {
    return vexo::testing::OnEngine(host, std::move(f));
  }
  // A stored setting, read on the engine thread (which writes the settings).
  std::optional<std::string> stored(const char* section, const char* key) {
    return onEngine([this, section, key](station::Station&) {
      return settings.read(core::kAppName, section, key);
    });
  }

  ui::SettingsWindowView& view(const char* window) {
    for (auto& v : views)
      if (v->objectName() == QLatin1String(window)) return *v;
    qFatal("no view of %s", window);
  }

  posix::SystemClock clock;
  posix::PosixEventLoop loop{clock};
  sim::MemorySettings settings;
  sim::NoSerialPorts serial;
  sim::NoParallelPort parallel;
  sim::NoDde dde;
  sim::RecordingDesktop desktop;
  ui::EngineHost host;
  ui::MainWindowView main;
  std::vector<std::unique_ptr<ui::SettingsWindowView>> views;
};

template <class W>
W* child(QWidget& parent, const char* name) {
  W* w = parent.findChild<W*>(QLatin1String(name));
  if (!w) qFatal("no widget %s", name);
  return w;
}

// The operator picks `text` from a list.
void pick(QComboBox* list, const char* text) {
  int index = list->findText(QLatin1String(text));
  if (index < 0) qFatal("no item %s", text);
  list->setCurrentIndex(index);
  emit list->activated(index);
}

}  // namespace

class SettingsViewsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    rig_ = std::make_unique<Rig>(dir_->path());
    rig_->host.start();
    QTRY_VERIFY(rig_->main.isVisible());
  }
  void cleanup() {
    rig_.reset();
    dir_.reset();
  }

  // A control missing from a layout would be out of the operator's reach; a misspelt name
  // would give a widget that never changes.
  void everyViewStandsForExactlyItsModelsControls() {
    QCOMPARE(rig_->views.size(), ui::SettingsLayouts().size());
    for (const ui::SettingsLayout& layout : ui::SettingsLayouts()) {
      auto names = rig_->onEngine([&layout](station::Station& s) {
        std::set<QString> n;
        for (const auto& c : layout.select(s).controls())
          n.insert(QString::fromStdString(c->name()));
        return n;
      });
      std::set<QString> shown;
      for (QWidget* w : rig_->view(layout.window).findChildren<QWidget*>())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
          shown.insert(w->objectName());
      QCOMPARE(shown, names);
    }
  }

  void rotorViewOpensFromMenuWithListsAndFollowsTheModel() {
    ui::SettingsWindowView& v = rig_->view("frmRotor");
    QVERIFY(!v.isVisible());
    child<QAction>(rig_->main, "MenuSettingsRotor")->trigger();
    QTRY_VERIFY(v.isVisible());
    QCOMPARE(v.windowTitle(), QStringLiteral("Rotor Settings"));
    QVERIFY(!v.isModal());
    auto* type = child<QComboBox>(v, "RotorType");
    QStringList types;
    for (int i = 0; i < type->count(); ++i) types << type->itemText(i);
    QStringList expected{"None", "GS-232", "FODTrack", "CI-V", "IF-100", "TrakBox", "EASYCOMM-I"};
    if (rotor::LibraryRotorAvailable()) expected << "Hamlib";
    QCOMPARE(types, expected);
    QCOMPARE(child<QComboBox>(v, "RotorPort")->count(), 8);
    QCOMPARE(child<QComboBox>(v, "RotorBaud")->itemText(3), QStringLiteral("9600"));
    QCOMPARE(child<QLabel>(v, "RotorPaceDelayLabel")->text(), QStringLiteral("Pace delay (s):"));

    // The model hides: the view closes. Shown again, then the close box runs "Close".
    rig_->onEngine([](station::Station& s) { s.frmRotor.hide(); });
    QTRY_VERIFY(!v.isVisible());
    rig_->onEngine([](station::Station& s) { s.frmRotor.show(); });
    QTRY_VERIFY(v.isVisible());
    v.close();
    QTRY_VERIFY(!v.isVisible());
    QCOMPARE(rig_->onEngine([](station::Station& s) { return s.frmRotor.visible(); }), false);
  }

  // One Escape closes any settings window, also with the keyboard in an editable list; the
  // edits not saved go with it.
  void escapeClosesEveryWindowFromAnEditableList() {
    for (const ui::SettingsLayout& layout : ui::SettingsLayouts()) {
      if (!layout.closeButton) continue;  // the endpoint windows: no list to type in
      ui::SettingsWindowView& v = rig_->view(layout.window);
      rig_->onEngine([&layout](station::Station& s) { layout.select(s).show(); });
      QTRY_VERIFY2(v.isVisible(), layout.window);
      // The first list that takes typing now (else a text field: the window has no such list).
      QWidget* field = nullptr;
      for (QComboBox* list : v.findChildren<QComboBox*>())
        if (!field && list->isEnabled() && list->isEditable()) field = list->lineEdit();
      for (QLineEdit* edit : v.findChildren<QLineEdit*>())
        if (!field && edit->isEnabled()) field = edit;
      QVERIFY2(field, layout.window);
      field->setFocus();
      QTest::keyClick(field, Qt::Key_Escape);
      QTRY_VERIFY2(!v.isVisible(), layout.window);
      QCOMPARE(
          rig_->onEngine([&layout](station::Station& s) { return layout.select(s).visible(); }),
          false);
    }

    // The radio window shows the stored radio again after an edit left unsaved.
    ui::SettingsWindowView& radio = rig_->view("frmRadio");
    rig_->onEngine([](station::Station& s) {
      s.frmRadio.show();
      s.frmRadio.RadioIndex.setText("1");
    });
    QTRY_VERIFY(radio.isVisible());
    auto* delay = child<QLineEdit>(radio, "RadioDelay");
    QTRY_COMPARE(delay->text(), QStringLiteral("750"));
    delay->selectAll();
    QTest::keyClicks(delay, "100");
    QTRY_COMPARE(rig_->onEngine([](station::Station& s) { return s.frmRadio.RadioDelay.text(); }),
                 std::string("100"));
    QTest::keyClick(delay, Qt::Key_Escape);
    QTRY_VERIFY(!radio.isVisible());
    rig_->onEngine([](station::Station& s) { s.frmRadio.show(); });
    QTRY_VERIFY(radio.isVisible());
    QTRY_COMPARE(delay->text(), QStringLiteral("750"));
  }

  // A Save that went through says so beside the buttons; a refused one does not.
  void saveShowsThatItHappened() {
    ui::SettingsWindowView& v = rig_->view("frmRotor");
    rig_->onEngine([](station::Station& s) { s.frmRotor.show(); });
    QTRY_VERIFY(v.isVisible());
    auto mark = [&v] {
      for (QLabel* l : v.findChildren<QLabel*>())
        if (l->objectName().isEmpty() && l->text().startsWith(QLatin1String("Saved"))) return true;
      return false;
    };
    rig_->onEngine([](station::Station& s) { s.frmRotor.RotorStep.setText("x"); });
    child<QPushButton>(v, "Save")->click();
    QTRY_VERIFY(v.findChild<QMessageBox*>(QStringLiteral("Notice")));
    QVERIFY(!mark());
    rig_->onEngine([](station::Station& s) { s.frmRotor.RotorStep.setText("1"); });
    child<QPushButton>(v, "Save")->click();
    QTRY_VERIFY(mark());
    QCOMPARE(rig_->stored("Config", "Rotor_step"), std::optional<std::string>("1"));
  }

  void linkViewOffersHamlibNetWithItsPortsAndTheirState() {
    ui::SettingsWindowView& v = rig_->view("frmDdelink");
    rig_->onEngine([](station::Station& s) { s.frmDdelink.show(); });
    QTRY_VERIFY(v.isVisible());
    QCOMPARE(child<QLineEdit>(v, "HamlibAddress")->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(child<QLineEdit>(v, "HamlibRigPort")->text(), QStringLiteral("4532"));
    QCOMPARE(child<QLineEdit>(v, "HamlibRotPort")->text(), QStringLiteral("4533"));
    QCOMPARE(child<QLabel>(v, "HamlibRigState")->text(), QStringLiteral("off"));

    // This station has no TCP facility: choosing the format shows why the ports stay closed.
    pick(child<QComboBox>(v, "DDEFormat"), "Hamlib NET");
    QTRY_COMPARE(child<QLabel>(v, "HamlibRigState")->text(), QStringLiteral("no network"));
    QCOMPARE(child<QLabel>(v, "HamlibRotState")->text(), QStringLiteral("no network"));
    QTest::keyClicks(child<QLineEdit>(v, "HamlibRotPort"), "9");
    QTRY_COMPARE(
        rig_->onEngine([](station::Station& s) { return s.frmDdelink.HamlibRotPort.text(); }),
        std::string("45339"));
    pick(child<QComboBox>(v, "DDEFormat"), "Orbitron");
    QTRY_COMPARE(child<QLabel>(v, "HamlibRigState")->text(), QStringLiteral("off"));
  }

  void endpointViewWithoutCloseButtonHidesTheModel() {
    ui::SettingsWindowView& v = rig_->view("frmCatddesvr");
    rig_->onEngine([](station::Station& s) {
      s.servers.frmCatddesvr.Label1.setText("SF145900 435800");
      s.servers.frmCatddesvr.show();
    });
    QTRY_VERIFY(v.isVisible());
    QCOMPARE(v.windowTitle(), QStringLiteral("Cat DDE Server"));
    QCOMPARE(child<QLabel>(v, "Label1")->text(), QStringLiteral("SF145900 435800"));
    QTest::keyClick(&v, Qt::Key_Escape);
    QTRY_VERIFY(!v.isVisible());
    QCOMPARE(rig_->onEngine([](station::Station& s) { return s.servers.frmCatddesvr.visible(); }),
             false);
  }

  void rotorEditsReachTheModelAndItsTypeRulesShow() {
    ui::SettingsWindowView& v = rig_->view("frmRotor");
    rig_->onEngine([](station::Station& s) { s.frmRotor.show(); });
    QTRY_VERIFY(v.isVisible());

    auto* step = child<QLineEdit>(v, "RotorStep");
    step->selectAll();  // over the step a new window starts with
    QTest::keyClicks(step, "2.5");
    QTRY_COMPARE(rig_->onEngine([](station::Station& s) { return s.frmRotor.RotorStep.text(); }),
                 std::string("2.5"));

    auto* bidir = child<QCheckBox>(v, "RotorBidir");
    auto* flip = child<QCheckBox>(v, "RotorAutoFlip");
    auto* pace = child<QLineEdit>(v, "RotorPaceDelay");
    auto* paceLabel = child<QLabel>(v, "RotorPaceDelayLabel");
    pick(child<QComboBox>(v, "RotorType"), "TrakBox");
    QTRY_VERIFY(bidir->isChecked() && !bidir->isEnabled());
    QVERIFY(!flip->isChecked() && !flip->isEnabled());
    QVERIFY(pace->isEnabled() && paceLabel->isEnabled());
    pace->selectAll();
    QTest::keyClicks(pace, "0.1");
    QTRY_COMPARE(
        rig_->onEngine([](station::Station& s) { return s.frmRotor.RotorPaceDelay.text(); }),
        std::string("0.1"));

    pick(child<QComboBox>(v, "RotorType"), "GS-232");
    QTRY_VERIFY(!pace->isEnabled());
    QCOMPARE(pace->text(), QString());
    QVERIFY(!paceLabel->isEnabled());
    QVERIFY(bidir->isEnabled() && bidir->isChecked());
    QVERIFY(flip->isEnabled());
  }

  // A port that is not one of the items (typed, or stored so) must still show.
  void listsTakeAndShowTextsOutsideTheirItems() {
    ui::SettingsWindowView& v = rig_->view("frmRotor");
    auto* port = child<QComboBox>(v, "RotorPort");
    QTRY_COMPARE(port->count(), 8);
    QTest::keyClicks(port->lineEdit(), "COM7");
    QTRY_COMPARE(rig_->onEngine([](station::Station& s) { return s.frmRotor.RotorPort.text(); }),
                 std::string("COM7"));
    QCOMPARE(port->count(), 8);  // typing adds no item

    rig_->onEngine([](station::Station& s) { s.frmRotor.RotorPort.setText("COM12"); });
    QTRY_COMPARE(port->currentText(), QStringLiteral("COM12"));
    rig_->onEngine([](station::Station& s) { s.frmRotor.RotorPort.setText("LPT1 (378)"); });
    QTRY_COMPARE(port->currentIndex(), 5);
  }

  void radioIndexSelectionLoadsTheProfileIntoTheView() {
    ui::SettingsWindowView& v = rig_->view("frmRadio");
    child<QAction>(rig_->main, "MenuSettingsRadio")->trigger();
    QTRY_VERIFY(v.isVisible());
    auto* index = child<QComboBox>(v, "RadioIndex");
    QTRY_COMPARE(index->count(), 3);  // two radios and a free number
    auto* model = child<QComboBox>(v, "RadioModel");
    auto* address = child<QLineEdit>(v, "RadioAddress");
    QVERIFY(!model->isEnabled());  // no radio chosen yet

    struct Case {
      const char* number;
      const char* model;
      const char* port;
      bool addressEnabled, logCommandsEnabled;
    };
    const Case cases[] = {
        {"3", "None", "None", false, false},  // the free number: nothing to enable
        {"1", "IC-910", "COM3", true, false},
        {"2", "FT-817", "COM4", false, true},
    };
    for (const Case& c : cases) {
      pick(index, c.number);
      QTRY_COMPARE(model->currentText(), QLatin1String(c.model));
      // The port is loaded after the model and its rules: once it shows, so do they.
      QTRY_COMPARE(child<QComboBox>(v, "RadioPort")->currentText(), QLatin1String(c.port));
      QCOMPARE(address->isEnabled(), c.addressEnabled);
      QCOMPARE(child<QLabel>(v, "LabelAddress")->isEnabled(), c.addressEnabled);
      QCOMPARE(child<QCheckBox>(v, "CheckLogCom")->isEnabled(), c.logCommandsEnabled);
    }
    // Back to the Icom: its own address and loop delay, not the free number's defaults.
    pick(index, "1");
    QTRY_COMPARE(address->text(), QStringLiteral("60"));
    QCOMPARE(child<QLineEdit>(v, "RadioDelay")->text(), QStringLiteral("750"));
    QVERIFY(child<QCheckBox>(v, "RadioEnable")->isChecked());
    QVERIFY(!child<QGroupBox>(v, "RadioFilters")->isEnabled());

    // Its auto-selection window opens from the radio window, captioned with its number.
    ui::SettingsWindowView& autoSel = rig_->view("frmAutoSel");
    QTest::mouseClick(child<QPushButton>(v, "RadioAutoSelConfig"), Qt::LeftButton);
    QTRY_VERIFY(autoSel.isVisible());
    QCOMPARE(autoSel.windowTitle(), QStringLiteral("Radio number 1 Auto-Selection Configuration"));
    QCOMPARE(child<QGroupBox>(autoSel, "Frame1")->title(),
             QStringLiteral("Conditions to select Radio number 1"));
    QCOMPARE(child<QLineEdit>(autoSel, "AutoSelSatellites")->text(), QStringLiteral("AO-07 FO-29"));
    // The enabling box sits outside the frame it enables, so it can enable it again.
    auto* enable = child<QCheckBox>(autoSel, "AutoSelAccPortEnable");
    auto* port = child<QGroupBox>(autoSel, "AutoSelAccPort");
    QVERIFY(!port->isEnabled());
    const QPoint indicator(8, enable->height() / 2);  // the box, not the empty row beside it
    QTest::mouseClick(enable, Qt::LeftButton, {}, indicator);
    QTRY_VERIFY(port->isEnabled());
    QVERIFY(child<QComboBox>(autoSel, "AutoSelAccPortPort")->isEnabled());
    QTest::mouseClick(enable, Qt::LeftButton, {}, indicator);
    QTRY_VERIFY(!port->isEnabled());
    QVERIFY(enable->isEnabled());
  }

  // "Delete last radio" names the radio it deletes and asks; with no radio selected it does
  // nothing at all.
  void deletingARadioAsksFirstNamingIt() {
    ui::SettingsWindowView& v = rig_->view("frmRadio");
    rig_->onEngine([](station::Station& s) { s.frmRadio.show(); });
    QTRY_VERIFY(v.isVisible());
    auto rig2 = [this] { return rig_->stored("Rig2", "Radio_model"); };
    auto* del = child<QPushButton>(v, "RadioDelete");

    del->click();  // nothing selected
    QTest::qWait(100);
    QVERIFY(!v.findChild<QMessageBox*>(QStringLiteral("Question")));
    QCOMPARE(rig2(), std::optional<std::string>("FT-817"));

    pick(child<QComboBox>(v, "RadioIndex"), "1");
    del->click();
    QTRY_VERIFY(v.findChild<QMessageBox*>(QStringLiteral("Question")));
    auto* box = v.findChild<QMessageBox*>(QStringLiteral("Question"));
    QCOMPARE(box->text(), QStringLiteral("Delete radio 2 (FT-817 on COM4) and all its settings?\n\n"
                                         "This button always deletes the highest-numbered radio, "
                                         "not the selected radio 1."));
    QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
    box->button(QMessageBox::No)->click();
    QTest::qWait(100);
    QCOMPARE(rig2(), std::optional<std::string>("FT-817"));

    del->click();
    QTRY_VERIFY(v.findChild<QMessageBox*>(QStringLiteral("Question")));
    v.findChild<QMessageBox*>(QStringLiteral("Question"))->button(QMessageBox::Yes)->click();
    QTRY_COMPARE(rig2(), std::optional<std::string>());
    QCOMPARE(rig_->stored("Rig1", "Radio_model"), std::optional<std::string>("IC-910"));
  }

  // The radio number names the settings section: it takes digits only, and Save refuses a
  // number outside the list.
  void radioNumberTakesNumbersOnly() {
    ui::SettingsWindowView& v = rig_->view("frmRadio");
    rig_->onEngine([](station::Station& s) { s.frmRadio.show(); });
    QTRY_VERIFY(v.isVisible());
    auto* index = child<QComboBox>(v, "RadioIndex");
    QTest::keyClicks(index->lineEdit(), "COM1");
    QCOMPARE(index->currentText(), QStringLiteral("1"));
    QTRY_COMPARE(rig_->onEngine([](station::Station& s) { return s.frmRadio.RadioIndex.text(); }),
                 std::string("1"));

    struct Case {
      const char* number;
      const char* fault;  // "" when Save may go on to the fields
    } cases[] = {
        {"COM1", "Radio number \"COM1\" is not a number: pick one from the list."},
        {"7",
         "Radio number 7 is not in the list: the radios are numbered 1 to 3 (the last one "
         "is a new radio)."},
        {"0",
         "Radio number 0 is not in the list: the radios are numbered 1 to 3 (the last one "
         "is a new radio)."},
        {"", ""},  // no radio: only the log switches are saved
    };
    for (const Case& c : cases) {
      std::string fault = rig_->onEngine([&c](station::Station& s) {
        s.frmRadio.RadioIndex.setText(c.number);
        return ui::CheckRadioSave(s);
      });
      QCOMPARE(QString::fromStdString(fault), QLatin1String(c.fault));
    }
  }

  // Save with a blank or wrong number field says which field and why, and saves nothing.
  void saveRefusesBlankOrWrongNumbers() {
    ui::SettingsWindowView& rotor = rig_->view("frmRotor");
    rig_->onEngine([](station::Station& s) {
      s.frmRotor.show();
      s.frmRotor.RotorType.setText("GS-232");
      for (core::Control* c :
           {&s.frmRotor.RotorAzOffset, &s.frmRotor.RotorElOffset, &s.frmRotor.RotorAzPark,
            &s.frmRotor.RotorElPark, &s.frmRotor.RotorTimeOutDelay})
        c->setText("");
      s.frmRotor.RotorStep.setText("x");
    });
    QTRY_VERIFY(rotor.isVisible());
    child<QPushButton>(rotor, "Save")->click();
    QTRY_VERIFY(rotor.findChild<QMessageBox*>(QStringLiteral("Notice")));
    QCOMPARE(rotor.findChild<QMessageBox*>(QStringLiteral("Notice"))->text(),
             QStringLiteral("Step (\u00b0) is not a number.\n"
                            "Offset, Azimuth is empty.\nOffset, Elevation is empty.\n"
                            "Park, Azimuth is empty.\nPark, Elevation is empty.\n"
                            "Time-out (s) is empty."));
    QCOMPARE(rig_->stored("Config", "Rotor_mode"), std::nullopt);

    rig_->onEngine([](station::Station& s) {
      for (core::Control* c :
           {&s.frmRotor.RotorStep, &s.frmRotor.RotorAzOffset, &s.frmRotor.RotorElOffset,
            &s.frmRotor.RotorAzPark, &s.frmRotor.RotorElPark, &s.frmRotor.RotorTimeOutDelay})
        c->setText("0");
      s.frmRotor.RotorAzPark.setText("451");
    });
    child<QPushButton>(rotor, "Save")->click();
    QTRY_COMPARE(rotor.findChildren<QMessageBox*>(QStringLiteral("Notice")).size(), 2);
    QCOMPARE(rotor.findChildren<QMessageBox*>(QStringLiteral("Notice")).last()->text(),
             QStringLiteral("Park, Azimuth must be from 0 to 450."));
    rig_->onEngine([](station::Station& s) { s.frmRotor.RotorAzPark.setText("180"); });
    child<QPushButton>(rotor, "Save")->click();
    QTRY_COMPARE(rig_->stored("Config", "Rotor_AzPark"), std::optional<std::string>("180"));

    // The radio window checks only what applies to the model: an FT-817 has no address.
    ui::SettingsWindowView& radio = rig_->view("frmRadio");
    rig_->onEngine([](station::Station& s) {
      s.frmRadio.show();
      s.frmRadio.RadioIndex.setText("2");
      s.frmRadio.RadioAddress.setText("");
      s.frmRadio.RadioReplyTime.setText("");
      s.frmRadio.RadioDelay.setText("1,5");
    });
    QTRY_VERIFY(radio.isVisible());
    child<QPushButton>(radio, "RadioSave")->click();
    QTRY_VERIFY(radio.findChild<QMessageBox*>(QStringLiteral("Notice")));
    QCOMPARE(radio.findChild<QMessageBox*>(QStringLiteral("Notice"))->text(),
             QStringLiteral("Reply timeout (ms) is empty.\nLoop delay (ms) is not a whole "
                            "number."));
    QCOMPARE(rig_->stored("Rig2", "Radio_delay"), std::nullopt);
  }

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<Rig> rig_;
};

QTEST_MAIN(SettingsViewsTest)
#include "settings_views_test.moc"
