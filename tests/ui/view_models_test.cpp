// What the main window and the settings windows compute before they draw: the number rules
// of the settings fields, the status line's text, and the sky view's track and plot.
#include <QtTest>
#include <limits>
#include <string>
#include <vector>

#include "station/device_status.h"
#include "ui/field_checks.h"
#include "ui/sky_view.h"
#include "ui/station_status.h"

using namespace vexo;
using ui::NumberRule;

// Qt Test runs the private slots below as tests: a slot ending in _data fills a table, and the
// slot of the same name then runs once per row, fetching the columns by name. The number rules,
// rotor angles and plot points are checked that way, while the status lines, device states and sky
// track build their input in the test body. Each test makes its own objects, so none depends on
// another having run. The declaration here lets a NumberRule be a table column; it must stand at
// global scope, ahead of the first addColumn for that type.
Q_DECLARE_METATYPE(ui::NumberRule)

class ViewModelsTest : public QObject {
  Q_OBJECT

 private slots:
  // The column names must match the QFETCH names in numberRules. An empty fault means the text is
  // accepted.
  void numberRules_data() {
    QTest::addColumn<NumberRule>("rule");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decimal");
    QTest::addColumn<QString>("fault");
    using K = NumberRule::Kind;
    const NumberRule step{.kind = K::Decimal, .min = 0, .max = 90};
    const NumberRule offset{.kind = K::Decimal, .min = -360, .max = 360};
    // With no upper limit set, the fault for a value too low is "must not be negative" instead of
    // a from-to range.
    const NumberRule lo{.kind = K::Decimal, .optional = true, .min = 0};
    const NumberRule ms{.kind = K::Integer, .min = 0, .max = 65535};
    const NumberRule address{.kind = K::Hex, .min = 0, .max = 255};
    // The blanks around the number are part of the case: they must not make it a fault.
    QTest::newRow("plain") << step << " 2.5 "
                           << "."
                           << "";
    QTest::newRow("blank is refused") << step << "  "
                                      << "."
                                      << "is empty";
    QTest::newRow("blank allowed") << lo << ""
                                   << "."
                                   << "";
    QTest::newRow("comma separator") << step << "2,5"
                                     << ","
                                     << "";
    // The rule is one-sided: a point is accepted even where the separator is a comma, but a comma
    // is refused where it is a point.
    QTest::newRow("point with comma separator") << step << "2.5"
                                                << ","
                                                << "";
    QTest::newRow("comma with point separator") << step << "2,5"
                                                << "."
                                                << "is not a number";
    QTest::newRow("letters") << step << "ten"
                             << "."
                             << "is not a number";
    // 1e1 would be 10, inside 0 to 90, so the refusal is for the notation and not for the range.
    QTest::newRow("exponent") << step << "1e1"
                              << "."
                              << "is not a number";
    QTest::newRow("two points") << step << "1.2.3"
                                << "."
                                << "is not a number";
    QTest::newRow("sign only") << offset << "-"
                               << "."
                               << "is not a number";
    QTest::newRow("negative offset") << offset << "-12.5"
                                     << "."
                                     << "";
    QTest::newRow("over range") << step << "91"
                                << "."
                                << "must be from 0 to 90";
    QTest::newRow("negative LO") << lo << "-1"
                                 << "."
                                 << "must not be negative";
    QTest::newRow("fraction of ms") << ms << "20.5"
                                    << "."
                                    << "is not a whole number";
    QTest::newRow("hex address") << address << "5e"
                                 << "."
                                 << "";
    // Hexadecimal 100 is 256, one past the limit; the fault states the limits in decimal.
    QTest::newRow("hex too big") << address << "100"
                                 << "."
                                 << "must be from 0 to 255";
    // 0x60 would be 96 and in range, so it is the prefix that is refused.
    QTest::newRow("not hex") << address << "0x60"
                             << "."
                             << "is not a hexadecimal number";
  }
  void numberRules() {
    QFETCH(NumberRule, rule);
    QFETCH(QString, text);
    QFETCH(QString, decimal);
    QFETCH(QString, fault);
    // Only the first character of the decimal column is used, so each row must give a non-empty
    // one.
    QCOMPARE(
        QString::fromStdString(ui::CheckNumber(rule, text.toStdString(), decimal.toLatin1().at(0))),
        fault);
  }

  void statusLinesNameLinkRadiosAndRotor() {
    ui::StationStatus st;
    st.link = {"SatPC32", "SatPC32|SatPcDdeConv", true};
    st.radios = {{"Downlink", "1", "IC-910", "COM3 (/dev/ttyUSB0)", ui::DeviceState::Open},
                 {"Uplink", "2", "FT-817", "COM4", ui::DeviceState::Closed}};
    st.rotor.type = "GS-232";
    st.rotor.device = "COM2 (sim:GS-232)";
    st.rotor.az = 123.4;
    st.rotor.el = 45.6;
    // Angles are shown in whole degrees, rounded: 123.4 gives 123 and 45.6 gives 46. The degree
    // sign is the single Latin-1 byte b0, not UTF-8.
    std::vector<std::string> expected{
        "Link: connected to SatPC32|SatPcDdeConv (SatPC32)",
        "Downlink radio 1: IC-910 on COM3 (/dev/ttyUSB0), port open",
        "Uplink radio 2: FT-817 on COM4, port not open",
        "Rotor: GS-232 on COM2 (sim:GS-232), sent az 123\xb0 el 46\xb0",
    };
    QCOMPARE(ui::StatusLines(st), expected);

    // A one-way radio cannot be known to answer: the line says it is not checked.
    st.radios[0].state = ui::DeviceState::OneWay;
    // The link line comes first, so index 1 is the first radio.
    QCOMPARE(ui::StatusLines(st)[1],
             std::string("Downlink radio 1: IC-910 on COM3 (/dev/ttyUSB0), one-way, not checked"));

    // Nothing configured, nothing selected, nothing sent.
    ui::StationStatus idle;
    idle.rotor.type = "None";
    expected = {"Link: none configured", "Radios: none selected", "Rotor: none"};
    QCOMPARE(ui::StatusLines(idle), expected);
    idle.link = {"Orbitron", "Orbitron|Tracking", false};
    idle.rotor.type = "EASYCOMM-I";
    idle.rotor.device = "COM5";
    QCOMPARE(ui::StatusLines(idle).front(),
             std::string("Link: not connected to Orbitron|Tracking (Orbitron)"));
    // No angles were set on this rotor, which gives "nothing sent yet" in place of az and el.
    QCOMPARE(ui::StatusLines(idle).back(),
             std::string("Rotor: EASYCOMM-I on COM5, nothing sent yet"));

    // A rotor whose device is gone or silent says so; a working one does not.
    idle.rotor.state = ui::DeviceState::Gone;
    QCOMPARE(ui::StatusLines(idle).back(),
             std::string("Rotor: EASYCOMM-I on COM5, gone (unplugged?), reopened when it is back, "
                         "nothing sent yet"));
  }

  // The station's view of a device and the port's being open give the status line's word;
  // a one-way interface can never claim to answer.
  void deviceStatesFromTheStation() {
    using S = station::DeviceState;
    using V = ui::DeviceState;
    // The station's word wins where it has one, except that Answering without canAnswer becomes
    // OneWay. With None, the open port alone decides between Open and Closed.
    struct Row {
      S state;
      bool canAnswer, portOpen;
      V shown;
    } rows[] = {
        {S::Answering, true, true, V::Answering},
        {S::Answering, false, true, V::OneWay},
        {S::NotAnswering, true, true, V::NotAnswering},
        {S::Gone, true, false, V::Gone},
        {S::Transmitting, true, true, V::Transmitting},
        {S::None, false, true, V::Open},
        {S::None, false, false, V::Closed},
    };
    for (const Row& r : rows) {
      station::DeviceStatus d;
      d.state = r.state;
      d.canAnswer = r.canAnswer;
      // The casts let a failure print both states as numbers.
      QCOMPARE(static_cast<int>(ui::ViewDeviceState(d, r.portOpen)), static_cast<int>(r.shown));
    }
  }

  void rotorAnglesBecomeSkyDirections_data() {
    QTest::addColumn<double>("az");
    QTest::addColumn<double>("el");
    QTest::addColumn<double>("skyAz");
    QTest::addColumn<double>("skyEl");
    QTest::newRow("as is") << 120.0 << 30.0 << 120.0 << 30.0;
    // An elevation past 90 means the rotor leans over backwards: 180 - 100 = 80, and the azimuth
    // turns by 180, from 10 to 190.
    QTest::newRow("flipped") << 10.0 << 100.0 << 190.0 << 80.0;
    // 300 + 180 = 480, which wraps to 120; the elevation is 180 - 150 = 30.
    QTest::newRow("flipped past north") << 300.0 << 150.0 << 120.0 << 30.0;
    QTest::newRow("450-degree rotor") << 400.0 << 10.0 << 40.0 << 10.0;
    QTest::newRow("negative azimuth") << -10.0 << 5.0 << 350.0 << 5.0;
  }
  void rotorAnglesBecomeSkyDirections() {
    QFETCH(double, az);
    QFETCH(double, el);
    QFETCH(double, skyAz);
    QFETCH(double, skyEl);
    // Both arguments are changed in place, so the comparisons below read the results from az and
    // el.
    ui::ToSkyDirection(az, el);
    QCOMPARE(az, skyAz);
    QCOMPARE(el, skyEl);
  }

  void skyTrackKeepsThePassAboveTheHorizon() {
    ui::SkyTrack t;
    t.setSatellite("AO-07");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The order of the readings matters, as each goes to the same track; added is what addReading
    // must return.
    struct Reading {
      double az, el;
      bool added;
    } readings[] = {
        {150, -2, false},  // still below the horizon
        {152, 0, true},    // rises
        {152, 0, false},   // the same reading again (a poll without news)
        {160, 20.5, true}, {200, 88, true}, {nan, 10, false},  // unreadable
        {-40, 30, true},   // a negative azimuth is a bearing too
        {300, 95, false},  // no elevation beyond the zenith
        {330, -1, false},  // set
    };
    for (const Reading& r : readings) QCOMPARE(t.addReading(r.az, r.el), r.added);
    // The azimuth -40 is stored as 320, and the points stay after the satellite has set.
    std::vector<ui::SkyPoint> expected{{152, 0}, {160, 20.5}, {200, 88}, {320, 30}};
    QCOMPARE(t.points(), expected);

    t.setSatellite("AO-07");  // the same pass goes on
    // The cast gives both sides the same type, which QCOMPARE needs.
    QCOMPARE(t.points().size(), size_t(4));
    t.setSatellite("FO-29");  // a new pass starts empty
    QVERIFY(t.points().empty());
  }

  void skyPlotPutsNorthUpEastRightZenithInTheCentre_data() {
    QTest::addColumn<double>("az");
    QTest::addColumn<double>("el");
    QTest::addColumn<QPointF>("at");
    // Plot of radius 100 around (200, 100).
    QTest::newRow("zenith") << 0.0 << 90.0 << QPointF(200, 100);
    // Screen y grows downwards, so north is at 100 - 100 = 0.
    QTest::newRow("north horizon") << 0.0 << 0.0 << QPointF(200, 0);
    QTest::newRow("east horizon") << 90.0 << 0.0 << QPointF(300, 100);
    // Distance from the centre is proportional to 90 minus the elevation: 45 / 90 of 100 is 50, so
    // y is 150.
    QTest::newRow("south at 45") << 180.0 << 45.0 << QPointF(200, 150);
    // 30 / 90 of the radius is 33.3, taken to the left of the centre.
    QTest::newRow("west at 60") << 270.0 << 60.0 << QPointF(200 - 100.0 / 3, 100);
    // The elevation counts as 0 here; -10 taken as it is would land outside the circle, at 111.
    QTest::newRow("below horizon on the rim") << 90.0 << -10.0 << QPointF(300, 100);
  }
  void skyPlotPutsNorthUpEastRightZenithInTheCentre() {
    QFETCH(double, az);
    QFETCH(double, el);
    QFETCH(QPointF, at);
    // The points are compared with a tolerance because the plot's arithmetic is in floating point,
    // and 100 / 3 has no exact value.
    QPointF p = ui::SkyPlotPoint({az, el}, QPointF(200, 100), 100);
    QVERIFY2(std::abs(p.x() - at.x()) < 1e-9 && std::abs(p.y() - at.y()) < 1e-9,
             qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
  }
};

// The test class is declared in a .cpp file, so the moc output has to be included below it for
// Q_OBJECT to link.
QTEST_MAIN(ViewModelsTest)
#include "view_models_test.moc"
