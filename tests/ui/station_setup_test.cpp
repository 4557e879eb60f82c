// Setting a station up from its windows, against a real engine thread: the "Serial ports"
// window over a fake device folder, port lists that say which device each COM number is,
// a rotor on a typed device path, open errors that name the device and the reason, a new
// radio's defaults, and a radio Save that applies while a satellite is tracked.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "core/settings_store.h"
#include "on_engine.h"
#include "platform/posix/port_map.h"
#include "platform/posix/posix_event_loop.h"
#include "platform/posix/system_clock.h"
#include "sim/device_sim.h"
#include "sim/memory_settings.h"
#include "sim/null_devices.h"
#include "sim/pty_device.h"
#include "sim/recording_desktop.h"
#include "station/lifecycle.h"
#include "station/station.h"
#include "ui/engine_host.h"
#include "ui/main_window_view.h"
#include "ui/settings_window_view.h"
#include "ui/status_line.h"

using namespace vexo;

namespace {

const char* const kApp = core::kAppName;
// Used both to create the link's file and to build the paths the tests expect, so the two cannot
// drift apart.
const char* const kById = "usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0";

// A device folder as a computer with one FTDI adapter, an ACM modem and one real UART shows it.
void MakeFakeDevices(const QString& root) {
  // mkpath creates the missing parents too, so "dev" exists before the files below are opened in
  // it. QFile::open makes a file but no folder.
  QDir(root).mkpath(QStringLiteral("dev/serial/by-id"));
  for (const char* f : {"ttyUSB0", "ttyACM0", "ttyS0", "ttyS1", "tty0", "null"}) {
    // Opening for writing is enough to create an empty file, and the temporary QFile closes it at
    // once. These are plain files, fit for being listed but not for talking to a device.
    QFile(root + "/dev/" + QLatin1String(f)).open(QIODevice::WriteOnly);
  }
  QFile(root + "/dev/serial/by-id/" + QLatin1String(kById)).open(QIODevice::WriteOnly);
  // Both UARTs have a file in "dev"; their "type" files tell them apart. The ports window test
  // expects ttyS0, with "4", in the list and ttyS1, with "0", left out.
  for (auto [uart, type] : {std::pair{"ttyS0", "4"}, std::pair{"ttyS1", "0"}}) {
    QDir(root).mkpath(QStringLiteral("sys/class/tty/") + QLatin1String(uart));
    QFile f(root + "/sys/class/tty/" + QLatin1String(uart) + "/type");
    f.open(QIODevice::WriteOnly);
    f.write(type);
  }
}

// A station on the real clock whose serial ports come from the port map, with simulated
// devices on pseudo-terminals for "sim:" entries and the fake device folder.
struct Rig {
  // The constructor starts nothing, so the caller can still write settings before host.start().
  // The simulator callback uses sims through this, which works because sims is declared, and so
  // constructed, before serial.
  Rig(const QString& logDir, const QString& root)
      : serial(
            settings, clock, [this](int com, const std::string& model) { return sims(com, model); },
            {"GS-232", "IC-910"},
            posix::DeviceFolders{(root + "/dev").toStdString(), (root + "/sys").toStdString()}),
        host(
            loop,
            [this, dir = logDir.toStdString()] {
              platform::Services os{clock, loop, settings, serial, parallel, dde, desktop};
              // dir is captured as a string of its own because logDir refers to a temporary of the
              // caller, which may be gone when this factory runs.
              return std::make_unique<station::Station>(os, dir);
            },
            [](station::Station& s) { station::StartUp(s, station::CommandLine{}); }),
        main(host),
        views(ui::CreateSettingsViews(host, &main)) {}

  template <class F>
  auto onEngine(F f) {
    // Blocks the GUI thread without running its event loop, so f may capture the caller's locals
    // by reference, but no view can update during the call. Checks on widgets after it therefore
    // poll with QTRY. A task that has not finished within 5 s ends the program.
    return vexo::testing::OnEngine(host, std::move(f));
  }
  ui::SettingsWindowView& view(const char* window) {
    for (auto& v : views)
      if (v->objectName() == QLatin1String(window)) return *v;
    qFatal("no view of %s", window);
  }
  // Text of the station's message window, read on the engine thread. Lines are separated by "\r",
  // and an empty string is what the tests take as "no error reported".
  std::string message() {
    return onEngine([](station::Station& s) { return s.frmMessage.Label1.text(); });
  }

  // The order of these members matters: they are built from top to bottom and destroyed from
  // bottom to top. The loop needs the clock, serial needs settings, sims and clock, and the host's
  // factory uses everything above it. The views and the main window go before the host they were
  // given.
  posix::SystemClock clock;
  posix::PosixEventLoop loop{clock};
  sim::MemorySettings settings;
  sim::PtySimFactory sims{clock};
  posix::PortMapSerialProvider serial;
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
  // Ends the run with the missing name. A null pointer returned here would crash later in a test,
  // with no hint of which widget was meant.
  if (!w) qFatal("no widget %s", name);
  return w;
}

// The entries of a list as the operator sees them.
QStringList shown(QComboBox* list) {
  // Collects the visible labels, which can differ from the model's items: "COM2" may be shown with
  // its device behind it. To choose an entry, pick() searches the item data instead.
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->itemText(i);
  return out;
}

// The operator picks the entry that stands for model item `item`.
void pick(QComboBox* list, const QString& item) {
  // Matches the item data, not the label, so "COM2" finds the entry whatever device its label
  // currently names.
  int index = list->findData(item);
  if (index < 0) qFatal("no item %s", qPrintable(item));
  list->setCurrentIndex(index);
  // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so it is
  // emitted by hand. It comes second so that a handler already sees the new current entry.
  emit list->activated(index);
}

const QString kDash = QString::fromUtf8(" \u2014 ");

}  // namespace

// QtTest runs each test slot between init() and cleanup(), so every test has its own folder and
// station. init() makes only the fake devices; each test calls start() itself, because the
// settings it needs must be stored before the engine starts.
class StationSetupTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    MakeFakeDevices(dir_->path());
  }
  void cleanup() {
    // The station goes first, since its log folder is the temporary folder that dir_ deletes.
    rig_.reset();
    dir_.reset();
  }

  void portsWindowListsTheDevicesPresentAndSavesTheMapForThePortLists() {
    start([](sim::MemorySettings& s) { s.write(kApp, "Ports", "COM2", "sim:IC-910"); });
    ui::SettingsWindowView& v = rig_->view("frmPorts");
    child<QAction>(rig_->main, "MenuSettingsPorts")->trigger();
    QTRY_VERIFY(v.isVisible());
    QCOMPARE(v.windowTitle(), QStringLiteral("Serial ports"));

    const QString dev = dir_->path() + "/dev/";
    auto* device = child<QComboBox>(v, "PortsDevice");
    // The link and ttyUSB0 are listed separately, the link first. ttyS1, tty0 and null exist in
    // the folder but must not appear, and the simulated entries come last, from the model list
    // given to the port map in Rig.
    QTRY_COMPARE(shown(device),
                 (QStringList{"None", dev + "serial/by-id/" + kById, dev + "ttyUSB0",
                              dev + "ttyACM0", dev + "ttyS0", "sim:GS-232", "sim:IC-910"}));
    auto* com = child<QComboBox>(v, "PortsCom");
    QCOMPARE(com->itemText(0), "COM1" + kDash + "/dev/ttyS0");
    QCOMPARE(com->itemText(1), "COM2" + kDash + "simulated IC-910");
    QCOMPARE(device->currentText(), QStringLiteral("/dev/ttyS0"));  // COM1 by default

    pick(com, QStringLiteral("COM3"));
    // COM3 has no stored entry, so it shows a default: COM1 gives /dev/ttyS0 and COM3 gives
    // /dev/ttyS2. Defaults name the real /dev, not the fake folder, and need not be among the
    // devices listed.
    QTRY_COMPARE(device->currentText(), QStringLiteral("/dev/ttyS2"));
    pick(device, dev + "serial/by-id/" + kById);
    // Moving on to COM2 before saving checks that the edit of COM3 is kept: one Save must store
    // both.
    pick(com, QStringLiteral("COM2"));
    pick(device, QStringLiteral("None"));
    QTRY_VERIFY(child<QLabel>(v, "PortsMap")->text().contains(QStringLiteral("COM2 = None")));
    QTest::mouseClick(child<QPushButton>(v, "PortsSave"), Qt::LeftButton);

    const std::string byId = (dev + "serial/by-id/" + kById).toStdString();
    // Polled, because the click is handled on the GUI thread while the map is stored on the engine
    // thread.
    QTRY_COMPARE(
        rig_->onEngine([](station::Station& s) { return s.store.read("Ports", "COM3", ""); }),
        byId);
    // An emptied port is stored as the word "None", so it stays distinct from a port with no
    // entry, which would read as "" here.
    QCOMPARE(rig_->onEngine([](station::Station& s) { return s.store.read("Ports", "COM2", ""); }),
             std::string("None"));

    // Both windows where a port is chosen now show the new devices.
    child<QAction>(rig_->main, "MenuSettingsRadio")->trigger();
    auto* radioPort = child<QComboBox>(rig_->view("frmRadio"), "RadioPort");
    // Entry 0 is "None", so an entry's position equals its COM number as far as the COM ports go.
    QTRY_COMPARE(radioPort->itemText(3), "COM3" + kDash + QString::fromStdString(byId));
    QCOMPARE(radioPort->itemText(2), "COM2" + kDash + "no device");
    QCOMPARE(radioPort->itemText(0), QStringLiteral("None"));
    child<QAction>(rig_->main, "MenuSettingsRotor")->trigger();
    auto* rotorPort = child<QComboBox>(rig_->view("frmRotor"), "RotorPort");
    QTRY_COMPARE(rotorPort->itemText(3), "COM3" + kDash + QString::fromStdString(byId));
    // The parallel port follows the COM entries. It is at position 5 here, with COM1 to COM4
    // before it; mapping COM5 and COM6 puts those at 5 and 6, as the new operator's test shows.
    QCOMPARE(rotorPort->itemText(5), QStringLiteral("LPT1 (378)"));
    // Picking a labelled entry gives the model the COM number alone.
    pick(rotorPort, QStringLiteral("COM2"));
    QTRY_COMPARE(rig_->onEngine([](station::Station& s) { return s.frmRotor.RotorPort.text(); }),
                 std::string("COM2"));
  }

  // The radio in use on COM3 goes where the new map says at once; with no device left there,
  // the message names the port and why.
  void savingTheMapReopensThePortInUseAndTellsWhyItCannot() {
    start([](sim::MemorySettings& s) {
      s.write(kApp, "Ports", "COM3", "sim:IC-910");
      radio(s, 1, "IC-910", "COM3");
    });
    // Selecting radio 1 for the downlink opens its port, and a Handle other than 0 shows that it
    // is open. Without that the test could not tell a reopening from a first opening.
    rig_->onEngine([](station::Station& s) { s.frmMain.DownlinkIndex.setText("1"); });
    QVERIFY(rig_->onEngine([](station::Station& s) { return s.DownlinkChannel.Handle; }) != 0);

    child<QAction>(rig_->main, "MenuSettingsPorts")->trigger();
    ui::SettingsWindowView& v = rig_->view("frmPorts");
    QTRY_VERIFY(v.isVisible());
    pick(child<QComboBox>(v, "PortsCom"), QStringLiteral("COM3"));
    QLineEdit* typed = child<QComboBox>(v, "PortsDevice")->lineEdit();
    // The stored device must have arrived before the typing starts; otherwise selectAll could miss
    // it and the late update could overwrite the typed path.
    QTRY_COMPARE(typed->text(), QStringLiteral("sim:IC-910"));
    typed->selectAll();
    QTest::keyClicks(typed, "/no/such/ttyUSB9");
    // Waits until the whole path is in the model, so that Save does not act on a half-typed one.
    QTRY_COMPARE(rig_->onEngine([](station::Station& s) { return s.frmPorts.PortsDevice.text(); }),
                 std::string("/no/such/ttyUSB9"));
    QTest::mouseClick(child<QPushButton>(v, "PortsSave"), Qt::LeftButton);
    // Back to 0: the simulated radio's port was closed although the new device could not be
    // opened.
    QTRY_COMPARE(rig_->onEngine([](station::Station& s) { return s.DownlinkChannel.Handle; }), 0);
    QCOMPARE(rig_->message(), std::string("Error opening\rDownlink Radio's Port COM3 "
                                          "(/no/such/ttyUSB9): No such file or directory"));
    // A failed opening leaves the radio selected for the downlink.
    QCOMPARE(rig_->onEngine([](station::Station& s) { return s.frmMain.DownlinkIndex.text(); }),
             std::string("1"));
  }

  void aRadioOnAComNumberWithoutDeviceSaysSo() {
    start([](sim::MemorySettings& s) {
      // An explicit "None" is needed: a COM number without an entry gets a default device path, as
      // COM1 and COM3 do in the ports window test.
      s.write(kApp, "Ports", "COM4", "None");
      radio(s, 1, "IC-910", "COM4");
    });
    rig_->onEngine([](station::Station& s) { s.frmMain.UplinkIndex.setText("1"); });
    QCOMPARE(rig_->message(), std::string("Error opening\rUplink Radio's Port COM4: no device is "
                                          "assigned to it (Settings, Serial ports)"));
  }

  // A device path typed into the rotor's Port field is opened like a COM number.
  void rotorOpensADevicePathTypedIntoItsPortField() {
    int error = 0;
    // This simulated rotor belongs to the test, not to the port map, so the station can reach it
    // only through the path of its pseudo-terminal.
    auto gs232 = sim::PtyDevice::start(sim::MakeDevice("GS-232"), 9600, error);
    QVERIFY2(gs232, "no pseudo-terminal");
    start([](sim::MemorySettings&) {});
    ui::SettingsWindowView& v = rig_->view("frmRotor");
    child<QAction>(rig_->main, "MenuSettingsRotor")->trigger();
    QTRY_VERIFY(v.isVisible());
    pick(child<QComboBox>(v, "RotorType"), QStringLiteral("GS-232"));
    pick(child<QComboBox>(v, "RotorBaud"), QStringLiteral("9600"));
    QTest::keyClicks(child<QComboBox>(v, "RotorPort")->lineEdit(),
                     QString::fromStdString(gs232->path()));
    // Compares the whole text, so it also shows that the field was empty before the typing and
    // that no character was lost.
    QTRY_COMPARE(rig_->onEngine([](station::Station& s) { return s.frmRotor.RotorPort.text(); }),
                 gs232->path());
    rig_->onEngine([](station::Station& s) {
      s.frmMain.Azimuth.setText("123");
      s.frmMain.Elevation.setText("45");
    });
    QTest::mouseClick(child<QPushButton>(rig_->main, "UpdateRotorButton"), Qt::LeftButton);
    // Azimuth 123 and elevation 45 must arrive as "W123 045", the elevation padded to three
    // digits. Searching all that was received allows for other commands before or after it.
    QTRY_VERIFY(
        gs232->withDevice([](sim::SimDevice& d) { return d.received(); }).find("W123 045") !=
        std::string::npos);
    QCOMPARE(rig_->message(), std::string());
  }

  void aNewRadioStartsWithItsModelsUsualSettingsAndIsChosenEverywhere() {
    // With radio 1 stored, 2 is the free number, and choosing it begins a new radio.
    start([](sim::MemorySettings& s) { radio(s, 1, "FT-817", "COM4"); });
    ui::SettingsWindowView& v = rig_->view("frmRadio");
    child<QAction>(rig_->main, "MenuSettingsRadio")->trigger();
    QTRY_VERIFY(v.isVisible());
    pick(child<QComboBox>(v, "RadioIndex"), QStringLiteral("2"));  // the free number
    child<QCheckBox>(v, "RadioEnable")->click();

    struct Case {
      const char* model;
      const char* address;
      const char* baud;
    };
    // The order matters. FT-847 brings a baud rate but leaves the address alone, so the "4C"
    // expected for it is what IC-821 put there just before.
    for (const Case& c : {Case{"IC-910", "60", "9600"}, Case{"IC-821", "4C", "9600"},
                          Case{"FT-847", "4C", "57600"}}) {  // FT-847: no address of its own
      pick(child<QComboBox>(v, "RadioModel"), QLatin1String(c.model));
      QTRY_COMPARE(child<QComboBox>(v, "RadioBaud")->currentText(), QLatin1String(c.baud));
      QTRY_COMPARE(child<QLineEdit>(v, "RadioAddress")->text(), QLatin1String(c.address));
    }
    pick(child<QComboBox>(v, "RadioModel"), QStringLiteral("IC-910"));
    QTRY_COMPARE(child<QLineEdit>(v, "RadioAddress")->text(), QStringLiteral("60"));
    // Two backspaces remove the "60" waited for above, then "62" is typed. Without that wait the
    // model's default could arrive later and replace it.
    QTest::keyClicks(child<QLineEdit>(v, "RadioAddress"), "\b\b62");  // the operator's own
    QTRY_COMPARE(rig_->onEngine([](station::Station& s) { return s.frmRadio.RadioAddress.text(); }),
                 std::string("62"));

    ui::SettingsWindowView& autoSel = rig_->view("frmAutoSel");
    QTest::mouseClick(child<QPushButton>(v, "RadioAutoSelConfig"), Qt::LeftButton);
    QTRY_VERIFY(autoSel.isVisible());
    QVERIFY(child<QCheckBox>(autoSel, "AutoSelUplink")->isChecked());
    QVERIFY(child<QCheckBox>(autoSel, "AutoSelDownlink")->isChecked());
    for (const char* field : {"AutoSelSatellites", "AutoSelModes", "AutoSelFreqs"})
      QCOMPARE(child<QLineEdit>(autoSel, field)->text(), QStringLiteral("ALL"));

    QTest::mouseClick(child<QPushButton>(v, "RadioSave"), Qt::LeftButton);
    auto stored = [this](const char* key) {
      // "-" is returned when the key is absent, which tells a key that was not written from one
      // stored empty.
      return rig_->onEngine([key](station::Station& s) { return s.store.read("Rig2", key, "-"); });
    };
    QTRY_COMPARE(stored("Radio_address"), std::string("62"));
    QCOMPARE(stored("Radio_enable"), std::string("1"));
    // The conditions shown in the auto-selection window are stored by the radio window's Save,
    // along with the radio's other settings.
    QCOMPARE(stored("Radio_AutoSelDownlink"), std::string("1"));
    QCOMPARE(stored("Radio_AutoSelUplink"), std::string("1"));
    QCOMPARE(stored("Radio_AutoSelSats"), std::string("ALL"));
    // A radio saved before keeps what it had: no conditions, never chosen.
    QCOMPARE(rig_->onEngine([](station::Station& s) {
      // radio() writes no auto-selection keys, and saving radio 2 must not add any to radio 1.
      return s.store.read("Rig1", "Radio_AutoSelDownlink", "-");
    }),
             std::string("-"));
  }

  // While a satellite is tracked, a Save chooses the radios again: the new radio takes over
  // at once, and a Save that changes nothing leaves the radios alone.
  void aRadioSavedWhileTrackingIsChosenAtOnce() {
    start([](sim::MemorySettings& s) {
      s.write(kApp, "Ports", "COM5", "sim:IC-910");
      radio(s, 1, "FT-817", "COM4");
    });
    // The satellite is set last, when the frequencies and modes are already in place.
    rig_->onEngine([](station::Station& s) {
      s.frmMain.DownlinkDDEFreq.setText(" 145.9");
      s.frmMain.UplinkDDEFreq.setText(" 435.1");
      s.frmMain.DownlinkMode.setText("USB");
      s.frmMain.UplinkMode.setText("LSB");
      s.frmMain.Satellite.setText("AO-07");
    });
    // Radio 1 has no auto-selection conditions, so tracking selects no radio yet. That makes the
    // later "2" the effect of the Save alone.
    QCOMPARE(rig_->onEngine([](station::Station& s) { return s.frmMain.DownlinkIndex.text(); }),
             std::string());

    ui::SettingsWindowView& v = rig_->view("frmRadio");
    child<QAction>(rig_->main, "MenuSettingsRadio")->trigger();
    QTRY_VERIFY(v.isVisible());
    pick(child<QComboBox>(v, "RadioIndex"), QStringLiteral("2"));
    child<QCheckBox>(v, "RadioEnable")->click();
    pick(child<QComboBox>(v, "RadioModel"), QStringLiteral("IC-910"));
    pick(child<QComboBox>(v, "RadioPort"), QStringLiteral("COM5"));
    QTest::mouseClick(child<QPushButton>(v, "RadioSave"), Qt::LeftButton);

    QTRY_COMPARE(rig_->onEngine([](station::Station& s) { return s.frmMain.DownlinkIndex.text(); }),
                 std::string("2"));
    QCOMPARE(rig_->onEngine([](station::Station& s) { return s.frmMain.UplinkIndex.text(); }),
             std::string("2"));
    // Kept for the comparison at the end: the same handle after the second Save shows that the
    // port in use was left open.
    const int handle = rig_->onEngine([](station::Station& s) { return s.DownlinkChannel.Handle; });
    QVERIFY(handle != 0);

    // Saving radio 1, which neither direction uses and whose choice changes nothing.
    rig_->onEngine([](station::Station& s) {
      // Works on the model directly, in one engine task. The checks below run as later tasks, so
      // they need no polling.
      s.frmRadio.RadioIndex.setText("1");
      s.frmRadio.RadioSave.click();
    });
    QCOMPARE(rig_->onEngine([](station::Station& s) { return s.frmMain.DownlinkIndex.text(); }),
             std::string("2"));
    QCOMPARE(rig_->onEngine([](station::Station& s) { return s.DownlinkChannel.Handle; }), handle);
  }

  // A new operator's first hour, from the windows only: two simulated devices mapped, a radio
  // set up with its model's defaults, the free number offered at once, the rotor window filled
  // in so its first Save goes through, and a status line that names the devices as the port
  // lists do.
  void aNewOperatorSetsUpARadioAndTheRotorFromTheWindows() {
    start([](sim::MemorySettings& s) {
      s.write(kApp, "Ports", "COM5", "sim:IC-910");
      s.write(kApp, "Ports", "COM6", "sim:GS-232");
    });
    ui::SettingsWindowView& radioView = rig_->view("frmRadio");
    child<QAction>(rig_->main, "MenuSettingsRadio")->trigger();
    QTRY_VERIFY(radioView.isVisible());
    auto* index = child<QComboBox>(radioView, "RadioIndex");
    // With no radio stored the list holds just the free number, 1.
    QTRY_COMPARE(shown(index), QStringList{"1"});
    pick(index, QStringLiteral("1"));
    child<QCheckBox>(radioView, "RadioEnable")->click();
    pick(child<QComboBox>(radioView, "RadioModel"), QStringLiteral("IC-910"));
    QTRY_VERIFY(child<QCheckBox>(radioView, "RadioBidir")->isChecked());
    QCOMPARE(child<QLineEdit>(radioView, "RadioControlDelay")->text(), QStringLiteral("20"));
    QCOMPARE(child<QLineEdit>(radioView, "RadioReplyTime")->text(), QStringLiteral("1000"));
    pick(child<QComboBox>(radioView, "RadioPort"), QStringLiteral("COM5"));
    QTest::mouseClick(child<QPushButton>(radioView, "RadioSave"), Qt::LeftButton);
    QTRY_COMPARE(shown(index), (QStringList{"1", "2"}));  // the next number, without a restart
    // The list has grown from one entry to two, and the selection must survive that.
    QCOMPARE(index->currentText(), QStringLiteral("1"));
    QCOMPARE(
        rig_->onEngine([](station::Station& s) { return s.store.read("Rig1", "Radio_bidir", ""); }),
        std::string("1"));

    ui::SettingsWindowView& rotorView = rig_->view("frmRotor");
    child<QAction>(rig_->main, "MenuSettingsRotor")->trigger();
    QTRY_VERIFY(rotorView.isVisible());
    auto* port = child<QComboBox>(rotorView, "RotorPort");
    // COM5 and COM6 are in the list because the map has entries for them.
    QCOMPARE(port->itemText(5), "COM5" + kDash + "simulated IC-910");
    QCOMPARE(port->itemText(6), "COM6" + kDash + "simulated GS-232");
    // These fields are filled in before the operator touches them. Save refuses a number field
    // left blank, so the first Save depends on it.
    QCOMPARE(child<QLineEdit>(rotorView, "RotorStep")->text(), QStringLiteral("1"));
    QCOMPARE(child<QLineEdit>(rotorView, "RotorAzPark")->text(), QStringLiteral("0"));
    pick(child<QComboBox>(rotorView, "RotorType"), QStringLiteral("GS-232"));
    pick(port, QStringLiteral("COM6"));
    QTest::mouseClick(child<QPushButton>(rotorView, "Save"), Qt::LeftButton);
    QTRY_COMPARE(
        rig_->onEngine([](station::Station& s) { return s.store.read("Config", "Rotor_com", ""); }),
        std::string("COM6"));
    // Searches for a message box of any name. It is checked after the stored port has arrived,
    // when a refusal would already have shown.
    QVERIFY(!rotorView.findChild<QMessageBox*>());  // no field refused
    // The operator did not pick a baud rate; 9600 was stored without that.
    QCOMPARE(rig_->onEngine(
                 [](station::Station& s) { return s.store.read("Config", "Rotor_baud", ""); }),
             std::string("9600"));

    // Tracking on radio 1: the status line names its device as the lists do, and it answers.
    rig_->onEngine([](station::Station& s) { s.frmMain.DownlinkIndex.setText("1"); });
    rig_->main.refreshStatus();
    auto* status = child<ui::StatusLine>(rig_->main, "StatusLine");
    // "answering" needs a reply from the simulated radio, so the text is polled. The second
    // argument prints the actual tooltip if the wait fails.
    QTRY_VERIFY2(status->toolTip().contains(QStringLiteral(
                     "Downlink radio 1: IC-910 on COM5 (simulated IC-910), answering")),
                 qPrintable(status->toolTip()));
  }

  // The map window's buttons stay where they are however long the map grows.
  void portsWindowButtonsStayPutAsTheMapGrows() {
    start([](sim::MemorySettings&) {});
    ui::SettingsWindowView& v = rig_->view("frmPorts");
    child<QAction>(rig_->main, "MenuSettingsPorts")->trigger();
    QTRY_VERIFY(v.isVisible());
    auto* save = child<QPushButton>(v, "PortsSave");
    // Measured relative to the window, so neither nested layouts nor the window's place on the
    // screen affect the comparison.
    const QPoint before = save->mapTo(&v, QPoint(0, 0));
    const QSize size = v.size();
    // Goes through COM1 to COM12 so that the map text gets long enough to push the buttons down if
    // the layout let it.
    for (int n = 1; n <= 12; ++n) {
      pick(child<QComboBox>(v, "PortsCom"), QStringLiteral("COM%1").arg(n));
      pick(child<QComboBox>(v, "PortsDevice"), QStringLiteral("sim:GS-232"));
    }
    // The last line must be on show before the positions are compared; earlier the map might not
    // have grown yet and the check would prove nothing.
    QTRY_VERIFY(
        child<QLabel>(v, "PortsMap")->text().contains(QStringLiteral("COM12 = sim:GS-232")));
    QCOMPARE(save->mapTo(&v, QPoint(0, 0)), before);
    QCOMPARE(v.size(), size);

    // Save says that it happened.
    QTest::mouseClick(save, Qt::LeftButton);
    QTRY_VERIFY(savedMark(v).startsWith(QLatin1String("Saved ")));
  }

 private:
  // The "Saved hh:mm:ss" beside a window's buttons, or "".
  static QString savedMark(QWidget& v) {
    // The mark is recognised by its missing object name, which sets it apart from labels that
    // stand for a model's control and carry that control's name.
    for (QLabel* l : v.findChildren<QLabel*>())
      if (l->objectName().isEmpty() && l->text().startsWith(QLatin1String("Saved")))
        return l->text();
    return {};
  }

  // Stores radio n before the engine starts, so n = 1 fills section "Rig1". It leaves out the
  // auto-selection keys, so such a radio is not chosen by itself when a satellite is tracked.
  static void radio(sim::MemorySettings& s, int n, const char* model, const char* port) {
    const std::string rig = "Rig" + std::to_string(n);
    s.write(kApp, rig, "Radio_enable", "1");
    s.write(kApp, rig, "Radio_model", model);
    s.write(kApp, rig, "Radio_port", port);
    s.write(kApp, rig, "Radio_baud", "9600");
    s.write(kApp, rig, "Radio_address", "60");
    s.write(kApp, rig, "Radio_Reply_Timeout", "200");
  }

  template <class F>
  void start(F store) {
    // The order is fixed: build the station's parts, store the test's settings, then start the
    // engine, whose start-up works from them. One folder serves as both log folder and root of the
    // fake devices.
    rig_ = std::make_unique<Rig>(dir_->path(), dir_->path());
    // Safe to call on the GUI thread because the engine has not been started; afterwards the tests
    // go through onEngine().
    store(rig_->settings);
    rig_->host.start();
    // The tests trigger menus of the main window right after this, so it has to be up first.
    QTRY_VERIFY(rig_->main.isVisible());
  }

  // Declared before rig_, so that it is destroyed after it, the same order as in cleanup().
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<Rig> rig_;
};

QTEST_MAIN(StationSetupTest)
#include "station_setup_test.moc"
