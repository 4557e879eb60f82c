// The rotor settings window: lists, load order, type rules and Save.
#include "rotor/frm_rotor.h"
#include "rotor/rotor_library.h"

#include <gtest/gtest.h>

#include "rotor_fixture.h"

namespace vexo::rotor {
namespace {

using testing::RotorFixture;

class FrmRotorTest : public RotorFixture {};

// A new operator's first Save goes through: everything but the type and port is filled in.
TEST_F(FrmRotorTest, FreshStoreShowsWorkingValuesAndTheLists) {
  FrmRotor_Load(st());
  FrmRotor& f = st().frmRotor;
  EXPECT_EQ(8, f.RotorPort.listCount());
  std::vector<std::string> types{"None",   "GS-232",  "FODTrack",  "CI-V",
                                 "IF-100", "TrakBox", "EASYCOMM-I"};
  if (LibraryRotorAvailable()) types.push_back("Hamlib");  // the library's rotators come last
  EXPECT_EQ(types, f.RotorType.items());
  EXPECT_EQ("57600", f.RotorBaud.items().back());
  const std::pair<core::Control*, const char*> shown[] = {
      {&f.RotorType, ""},         {&f.RotorPort, ""},      {&f.RotorBaud, "9600"},
      {&f.RotorStep, "1"},        {&f.RotorAzOffset, "0"}, {&f.RotorElOffset, "0"},
      {&f.RotorAzPark, "0"},      {&f.RotorElPark, "0"},   {&f.RotorPaceDelay, "0"},
      {&f.RotorTimeOutDelay, "1"}};
  for (const auto& [c, text] : shown) EXPECT_EQ(text, c->text()) << c->name();
  for (core::Control* c : {&f.RotorAutoFlip, &f.RotorBidir, &f.RotorSouth, &f.Rotor450Deg})
    EXPECT_EQ(0, c->value()) << c->name();
  EXPECT_FALSE(f.CheckLog.enabled());
}

struct RuleCase {
  const char* type;
  bool bidirEnabled, flipEnabled, paceEnabled;
  int bidir, flip;
  const char* pace;
};

TEST_F(FrmRotorTest, TypeRulesForceOrReleaseTheDependentControls) {
  FrmRotor& f = st().frmRotor;
  f.RotorBidir.setValue(0);
  f.RotorAutoFlip.setValue(1);
  f.RotorPaceDelay.setText("0.05");
  // Applied in this order: each row starts from what the previous one left.
  const RuleCase cases[] = {
      {"TrakBox", false, false, true, 1, 0, "0.05"},
      {"None", false, false, true, 1, 0, "0.05"},  // unchanged
      {"EASYCOMM-I", true, true, true, 1, 0, "0.05"},
      {"TrakBox", false, false, true, 1, 0, "0.05"},
      {"GS-232", true, true, false, 1, 0, ""},  // states kept, pace cleared
      {"FODTrack", true, true, false, 1, 0, ""},
      {"", true, true, false, 1, 0, ""},
  };
  for (const auto& c : cases) {
    f.RotorType.setText(c.type);
    EXPECT_EQ(c.bidirEnabled, f.RotorBidir.enabled()) << c.type;
    EXPECT_EQ(c.flipEnabled, f.RotorAutoFlip.enabled()) << c.type;
    EXPECT_EQ(c.paceEnabled, f.RotorPaceDelay.enabled()) << c.type;
    EXPECT_EQ(c.paceEnabled, f.RotorPaceDelayLabel.enabled()) << c.type;
    EXPECT_EQ(c.bidir, f.RotorBidir.value()) << c.type;
    EXPECT_EQ(c.flip, f.RotorAutoFlip.value()) << c.type;
    EXPECT_EQ(c.pace, f.RotorPaceDelay.text()) << c.type;
  }
}

TEST_F(FrmRotorTest, LoadedBoxesShowStoredValuesEvenWhereTheTypeWouldForceThem) {
  put("Config", "Rotor_mode", "TrakBox");
  put("Config", "Rotor_flip", "1");
  put("Config", "Rotor_bidir", "0");
  put("Config", "Rotor_PaceDelay", "0.02");
  put("Config", "Rotor_450Deg", "junk");  // unreadable: stays unchecked
  FrmRotor_Load(st());
  FrmRotor& f = st().frmRotor;
  EXPECT_EQ(1, f.RotorAutoFlip.value());
  EXPECT_EQ(0, f.RotorBidir.value());
  EXPECT_FALSE(f.RotorAutoFlip.enabled());  // the rules ran when the type loaded
  EXPECT_EQ("0.02", f.RotorPaceDelay.text());
  EXPECT_EQ(0, f.Rotor450Deg.value());
}

TEST_F(FrmRotorTest, SaveWritesTheFourteenKeysInOrderAndLoadReadsThemBack) {
  FrmRotor_Load(st());
  FrmRotor& f = st().frmRotor;
  f.RotorPort.setText("COM3");
  f.RotorType.setText("EASYCOMM-I");
  f.RotorBaud.setText("4800");
  f.RotorStep.setText("2,5");  // stored as typed
  f.RotorAutoFlip.setValue(1);
  f.RotorSouth.setValue(1);
  f.RotorAzOffset.setText("-3");
  f.RotorElPark.setText("10");
  f.RotorPaceDelay.setText("0.01");
  f.RotorTimeOutDelay.setText("0.3");
  f.Save.click();

  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Rotor_mode", "EASYCOMM-I"}, {"Rotor_com", "COM3"},        {"Rotor_baud", "4800"},
      {"Rotor_step", "2,5"},        {"Rotor_flip", "1"},          {"Rotor_stop", "1"},
      {"Rotor_bidir", "0"},         {"Rotor_AzOf", "-3"},         {"Rotor_ElOf", "0"},
      {"Rotor_AzPark", "0"},        {"Rotor_ElPark", "10"},       {"Rotor_450Deg", "0"},
      {"Rotor_PaceDelay", "0.01"},  {"Rotor_TimeOutDelay", "0.3"}};
  EXPECT_EQ(expected, sim_.settings.list("Vexo_DDE_Client", "Config"));

  // A second station on the same store loads what was saved.
  station::Station again(sim_.services(), dir_);
  FrmRotor_Load(again);
  EXPECT_EQ("EASYCOMM-I", again.frmRotor.RotorType.text());
  EXPECT_EQ("COM3", again.frmRotor.RotorPort.text());
  EXPECT_EQ(1, again.frmRotor.RotorSouth.value());
  EXPECT_EQ("-3", again.frmRotor.RotorAzOffset.text());
  EXPECT_EQ("0.3", again.frmRotor.RotorTimeOutDelay.text());
}

// Choosing a serial interface sets its usual line speed; loading a stored one keeps the
// stored speed.
TEST_F(FrmRotorTest, ChoosingATypeSetsItsUsualBaud) {
  put("Config", "Rotor_mode", "GS-232");
  put("Config", "Rotor_baud", "1200");
  FrmRotor_Load(st());
  FrmRotor& f = st().frmRotor;
  EXPECT_EQ("1200", f.RotorBaud.text());
  const std::pair<const char*, const char*> cases[] = {
      {"EASYCOMM-I", "9600"}, {"FODTrack", "4800"}, {"TrakBox", "9600"}, {"IF-100", "4800"}};
  for (const auto& [type, baud] : cases) {
    f.RotorBaud.setText("4800");
    f.RotorType.setText(type);
    EXPECT_EQ(baud, f.RotorBaud.text()) << type;  // a parallel interface leaves it
  }
}

// Every COM number the port map gives a device is offered, in order, before the parallel
// ports; a port map saved later brings its new numbers into the list.
TEST_F(FrmRotorTest, PortListOffersEveryMappedComNumber) {
  put("Ports", "COM7", "sim:GS-232");
  put("Ports", "COM2", "/dev/ttyUSB0");
  put("Ports", "COM9", "None");  // no device: not offered
  FrmRotor_Load(st());
  const std::vector<std::string> expected{"None", "COM1",       "COM2",       "COM3",      "COM4",
                                          "COM7", "LPT1 (378)", "LPT2 (278)", "LPT3 (3BC)"};
  EXPECT_EQ(expected, st().frmRotor.RotorPort.items());

  st().frmRotor.RotorPort.setText("COM7");
  put("Ports", "COM12", "/dev/ttyACM0");
  FillRotorPortList(st());
  EXPECT_EQ("COM12", st().frmRotor.RotorPort.items()[6]);
  EXPECT_EQ("COM7", st().frmRotor.RotorPort.text());  // the choice stays
}

TEST_F(FrmRotorTest, CloseHidesAndDropsTheEditsNotSaved) {
  put("Config", "Rotor_mode", "GS-232");
  put("Config", "Rotor_AzOf", "5");
  FrmRotor_Load(st());
  st().frmMain.MenuSettingsRotor.click();
  EXPECT_TRUE(st().frmRotor.visible());
  st().frmRotor.RotorAzOffset.setText("-20");
  st().frmRotor.RotorType.setText("EASYCOMM-I");
  st().frmRotor.Finish.click();
  EXPECT_FALSE(st().frmRotor.visible());
  EXPECT_EQ("5", st().frmRotor.RotorAzOffset.text());  // the station uses the stored offset
  EXPECT_EQ("GS-232", st().frmRotor.RotorType.text());
}

}  // namespace
}  // namespace vexo::rotor
