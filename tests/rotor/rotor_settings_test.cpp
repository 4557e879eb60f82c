// The rotor settings window's controls as the typed settings the rotor reads: how each kind
// of text is read, and that an edit, a new decimal separator and Close take effect at once.
#include "rotor/frm_rotor.h"

#include <gtest/gtest.h>

#include "rotor_fixture.h"

namespace vexo::rotor {
namespace {

TEST(ReadRotorSettings, TypeNamesAreMatchedExactlyAndKept) {
  const std::pair<const char*, RotorInterface> cases[] = {
      {"", RotorInterface::Unset},          {"None", RotorInterface::None},
      {"GS-232", RotorInterface::Gs232},    {"FODTrack", RotorInterface::FodTrack},
      {"CI-V", RotorInterface::CiV},        {"IF-100", RotorInterface::If100},
      {"TrakBox", RotorInterface::TrakBox}, {"EASYCOMM-I", RotorInterface::Easycomm1},
      {"Hamlib", RotorInterface::Library},  {"gs-232", RotorInterface::Other},
      {"GS-232 ", RotorInterface::Other},
  };
  FrmRotor f;
  for (const auto& [name, type] : cases) {
    f.RotorType.setText(name);
    const RotorSettings s = ReadRotorSettings(f, ".");
    EXPECT_EQ(type, s.type) << '"' << name << '"';
    EXPECT_EQ(name, s.typeName);
  }
}

// The serial line takes whole numbers only; the library's model is the entry's leading number.
TEST(ReadRotorSettings, BaudAndLibraryModel) {
  const std::pair<const char*, long> bauds[] = {
      {"9600", 9600}, {"57600", 57600}, {"", 0},       {"9600.5", 0},
      {" 4800", 0},   {"fast", 0},      {"9600,E", 0}, {"1234567890", 0},
  };
  FrmRotor f;
  for (const auto& [text, baud] : bauds) {
    f.RotorBaud.setText(text);
    EXPECT_EQ(baud, ReadRotorSettings(f, ",").baud) << '"' << text << '"';
  }
  const std::pair<const char*, int> models[] = {
      {"601 Yaesu GS-232A", 601}, {"  2", 2}, {"", 0}, {"rotctld", 0}, {"1234567890", 123456789}};
  for (const auto& [text, model] : models) {
    f.RotorHamlibModel.setText(text);
    const RotorSettings s = ReadRotorSettings(f, ".");
    EXPECT_EQ(model, s.hamlibModel) << '"' << text << '"';
    EXPECT_EQ(text, s.hamlibModelEntry);
  }
}

// Numbers are read as the station reads them everywhere: the live separator, a blank or
// unreadable box 0; a park angle left blank is none, its text as written kept for the display.
TEST(ReadRotorSettings, NumbersWithTheLiveSeparator) {
  struct Case {
    const char* control;
    const char* text;
    const char* separator;
    double RotorSettings::*field;
    double expected;
  };
  const Case cases[] = {
      {"RotorStep", "2,5", ",", &RotorSettings::stepDegrees, 2.5},
      {"RotorStep", "2,5", ".", &RotorSettings::stepDegrees, 2},
      {"RotorStep", "", ".", &RotorSettings::stepDegrees, 0},
      {"RotorAzOffset", "-3.5", ".", &RotorSettings::azOffsetDegrees, -3.5},
      {"RotorAzOffset", "east", ".", &RotorSettings::azOffsetDegrees, 0},
      {"RotorElOffset", "1,25", ",", &RotorSettings::elOffsetDegrees, 1.25},
      {"RotorPaceDelay", "0,05", ",", &RotorSettings::paceDelaySeconds, 0.05},
      {"RotorPaceDelay", "", ",", &RotorSettings::paceDelaySeconds, 0},
      {"RotorTimeOutDelay", "3", ",", &RotorSettings::timeOutSeconds, 3},
      {"RotorTimeOutDelay", "", ".", &RotorSettings::timeOutSeconds, 0},
  };
  for (const Case& c : cases) {
    FrmRotor f;
    f.at(c.control).setText(c.text);
    EXPECT_DOUBLE_EQ(c.expected, ReadRotorSettings(f, c.separator).*c.field)
        << c.control << " \"" << c.text << "\" with \"" << c.separator << '"';
  }

  FrmRotor f;
  f.RotorAzPark.setText("");
  f.RotorElPark.setText("12,5");
  RotorSettings s = ReadRotorSettings(f, ",");
  EXPECT_FALSE(s.azPark);
  ASSERT_TRUE(s.elPark);
  EXPECT_DOUBLE_EQ(12.5, s.elPark->value);
  EXPECT_EQ("12,5", s.elParkWritten);
  f.RotorAzPark.setText("north");  // unreadable but not blank: 0°
  s = ReadRotorSettings(f, ",");
  ASSERT_TRUE(s.azPark);
  EXPECT_EQ(0, s.azPark->value);
}

class RotorSettingsBindingTest : public testing::RotorFixture {};

// Every way the window changes reaches the settings at once: the operator's edit (a box, a
// check, the type rules it runs), the link window's separator, and Close restoring the store.
TEST_F(RotorSettingsBindingTest, EveryChangeTakesEffectAtOnce) {
  put("Config", "Rotor_mode", "GS-232");
  put("Config", "Rotor_AzOf", "2,5");
  FrmRotor_Load(st());
  const RotorSettings& s = st().rotor.settings;
  FrmRotor& f = st().frmRotor;
  EXPECT_EQ(RotorInterface::Gs232, s.type);
  EXPECT_EQ(1, s.stepDegrees);  // the working value of a key never stored

  st().frmDdelink.Decimal.setText(",");
  EXPECT_DOUBLE_EQ(2.5, s.azOffsetDegrees);
  st().frmDdelink.Decimal.setText(".");
  EXPECT_DOUBLE_EQ(2, s.azOffsetDegrees);

  f.Rotor450Deg.setValue(1);
  EXPECT_TRUE(s.azimuth450);
  f.RotorAutoFlip.setValue(1);
  EXPECT_TRUE(s.autoFlip);
  f.RotorType.setText("TrakBox");  // its rules clear the flip detection
  EXPECT_EQ(RotorInterface::TrakBox, s.type);
  EXPECT_FALSE(s.autoFlip);
  f.RotorPaceDelay.setText("0.05");
  EXPECT_DOUBLE_EQ(0.05, s.paceDelaySeconds);
  f.RotorType.setText("FODTrack");  // its rules clear the pace
  EXPECT_EQ(0, s.paceDelaySeconds);

  f.Finish.click();
  EXPECT_EQ(RotorInterface::Gs232, s.type);
  EXPECT_FALSE(s.azimuth450);
  EXPECT_DOUBLE_EQ(2, s.azOffsetDegrees);
}

}  // namespace
}  // namespace vexo::rotor
