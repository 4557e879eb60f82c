// The radio settings window and the auto-selection window.
#include <gtest/gtest.h>

#include "radio/frm_autosel.h"
#include "radio/frm_radio.h"
#include "radio/radio_fixture.h"

namespace vexo::testing {
namespace {

using V = std::vector<std::string>;

class RadioWindow : public RadioFixture {
 protected:
  radio::FrmRadio& win() { return station().frmRadio; }
  void load() { radio::FrmRadio_Load(station()); }
  void rig(int n, const std::string& model) {
    put("Rig" + std::to_string(n), "Radio_model", model);
  }
};

TEST_F(RadioWindow, LoadListsRadiosAsTextPlusOneFreeNumber) {
  for (int n = 1; n <= 10; ++n) rig(n, "IC-821");
  put("Config", "Radio_log_commands", "1");
  load();
  EXPECT_EQ((V{"1", "10", "11", "2", "3", "4", "5", "6", "7", "8", "9"}), win().RadioIndex.items());
  EXPECT_EQ(21, win().RadioPort.listCount());
  EXPECT_EQ("None", win().RadioModel.items().front());
  const V& models = win().RadioModel.items();
#ifdef VEXO_WITH_HAMLIB
  ASSERT_GE(models.size(), 2u);
  EXPECT_EQ("Hamlib", models.back());  // the library's radios follow our own drivers'
  EXPECT_EQ("TrakBox", models[models.size() - 2]);
#else
  EXPECT_EQ("TrakBox", models.back());
#endif
  EXPECT_EQ(1, win().CheckLogCom.value());
  EXPECT_FALSE(win().CheckLogCom.enabled());
  EXPECT_FALSE(win().RadioEnable.checked());
  EXPECT_FALSE(win().RadioModel.enabled());
}

TEST_F(RadioWindow, FreeNumberShowsWindowDefaults) {
  rig(1, "IC-821");
  rig(2, "FT-847");
  load();
  win().RadioIndex.setText("3");
  EXPECT_EQ("None", win().RadioModel.text());
  EXPECT_EQ("9600", win().RadioBaud.text());
  EXPECT_EQ("None", win().RadioPort.text());
  EXPECT_EQ("500", win().RadioDelay.text());
  EXPECT_EQ("200", win().RadioControlDelay.text());
  EXPECT_EQ("1000", win().RadioReplyTime.text());
  EXPECT_EQ(1, win().RadioSatON.value());
  EXPECT_FALSE(win().RadioModel.enabled());
  EXPECT_FALSE(win().RadioSplit.enabled());
  EXPECT_TRUE(win().RadioReplyTime.enabled());
  EXPECT_EQ("Radio number 3 Auto-Selection Configuration", station().frmAutoSel.caption());
}

TEST_F(RadioWindow, EnablingRulesFollowTheModel) {
  load();
  win().RadioIndex.setText("1");
  win().RadioEnable.click();
  struct Case {
    const char* model;
    bool address, bidirEnabled;
    int bidir;  // -1: as it was
    bool filters, volume, splitEnabled, logCom;
    const char* baud;         // the model's usual (or only) rate, filled in when it is chosen
    const char* addressText;  // the usual CI-V address; others leave the field as it was
  } cases[] = {
      {"IC-910", true, true, -1, false, false, true, false, "9600", "60"},
      {"FT-817", false, false, 1, false, false, true, true, "4800", "1F"},
      {"TS-2000", false, false, 1, false, false, false, false, "9600", "1F"},
      {"TS-790", false, true, -1, false, false, false, false, "4800", "1F"},
      {"AR-5000", false, false, 0, true, false, false, false, "9600", "1F"},
      {"PCR-1000", false, false, 1, true, true, false, false, "9600", "1F"},
      {"FRG-9600", false, false, 0, false, false, false, false, "4800", "1F"},
      {"IC-R8500", true, true, -1, false, false, true, false, "9600", "4A"},
      {"VR-5000", false, false, 0, true, false, false, false, "19200", "1F"},  // no usual rate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    win().RadioBaud.setText("19200");
    win().RadioAddress.setText("1F");
    win().RadioModel.setText(c.model);
    EXPECT_EQ(c.addressText, win().RadioAddress.text());
    EXPECT_EQ(c.address, win().RadioAddress.enabled());
    EXPECT_EQ(c.address, win().LabelAddress.enabled());
    EXPECT_EQ(c.bidirEnabled, win().RadioBidir.enabled());
    if (c.bidir >= 0) {
      EXPECT_EQ(c.bidir, win().RadioBidir.value());
    }
    EXPECT_EQ(c.filters, win().RadioFilters.enabled());
    EXPECT_EQ(c.filters, win().RadioFMWFilter.enabled());
    EXPECT_EQ(c.volume, win().RadioVolume.enabled());
    EXPECT_EQ(c.splitEnabled, win().RadioSplit.enabled());
    EXPECT_EQ(c.logCom, win().CheckLogCom.enabled());
    EXPECT_EQ(c.baud, win().RadioBaud.text());
  }
  // Unchecking "Enable Radio" greys out everything model-dependent.
  win().RadioEnable.click();
  EXPECT_FALSE(win().RadioModel.enabled());
  EXPECT_FALSE(win().RadioVolume.enabled());
  EXPECT_FALSE(win().RadioFilters.enabled());
  EXPECT_TRUE(win().CheckLog.enabled());
}

// Choosing a model fills in what its family's radios need: the pause after a command, the
// wait for a reply, and a bidirectional interface where the radio can answer. The operator
// can change them; a stored radio keeps its own values.
TEST_F(RadioWindow, ChoosingAModelFillsItsFamilysDelaysAndDirection) {
  load();
  win().RadioIndex.setText("1");
  win().RadioEnable.click();
  struct Case {
    const char* model;
    const char* commandDelay;
    const char* replyTimeout;
    int bidir;
  } cases[] = {
      {"IC-910", "20", "1000", 1},    // Icom CI-V: answers, the operator may untick it
      {"IC-R7000", "20", "1000", 1},  // the CI-V receivers answer too
      {"PCR-1000", "20", "400", 1},   // PCR
      {"FT-847", "300", "1000", 1},   // Yaesu: each model its own pacing
      {"FT-817", "10", "1000", 1},
      {"FT-897", "25", "500", 1},
      {"VR-5000", "560", "1000", 0},  // one-way by its rules
      {"AR-8000", "20", "500", 1},    // AOR
      {"TS-790", "20", "1000", 1},    // Kenwood: answers, the operator may untick it
      {"TS-2000", "20", "500", 1},
      {"TrakBox", "200", "1000", 1},  // no published figures: the general defaults
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    win().RadioModel.setText("None");
    win().RadioBidir.setValue(0);
    win().RadioControlDelay.setText("7");
    win().RadioReplyTime.setText("7");
    win().RadioModel.setText(c.model);
    EXPECT_EQ(c.commandDelay, win().RadioControlDelay.text());
    EXPECT_EQ(c.replyTimeout, win().RadioReplyTime.text());
    EXPECT_EQ(c.bidir, win().RadioBidir.value());
  }

  // Stored radios load their own values; keys never stored read as they always did.
  put("Rig2", "Radio_model", "IC-910");
  put("Rig2", "Radio_bidir", "0");
  put("Rig2", "Radio_Control_delay", "150");
  rig(3, "IC-910");
  load();
  win().RadioIndex.setText("2");
  EXPECT_EQ(0, win().RadioBidir.value());
  EXPECT_EQ("150", win().RadioControlDelay.text());
  win().RadioIndex.setText("3");
  EXPECT_EQ(0, win().RadioBidir.value());
  EXPECT_EQ("200", win().RadioControlDelay.text());
  EXPECT_EQ("1000", win().RadioReplyTime.text());
}

// "Close" drops what was not saved: the next opening shows what the station uses.
TEST_F(RadioWindow, CloseDropsTheEditsNotSaved) {
  rig(1, "IC-910");
  put("Rig1", "Radio_delay", "750");
  load();
  win().show();
  win().RadioIndex.setText("1");
  win().RadioDelay.setText("100");
  win().RadioModel.setText("FT-817");
  win().CheckLog.setValue(1);
  win().RadioFinish.click();
  EXPECT_FALSE(win().visible());
  EXPECT_EQ("750", win().RadioDelay.text());
  EXPECT_EQ("IC-910", win().RadioModel.text());
  EXPECT_EQ(0, win().CheckLog.value());
  EXPECT_EQ("IC-910", get("Rig1", "Radio_model"));  // and nothing was written
  EXPECT_EQ("750", get("Rig1", "Radio_delay"));
}

TEST_F(RadioWindow, SaveWritesTheProfileAndRebuildsTheMainLists) {
  load();
  win().RadioIndex.setText("1");
  win().RadioEnable.click();
  win().RadioModel.setText("PCR-1000");
  win().RadioPort.setText("COM4");
  win().RadioVolume.setText("30");
  win().RadioControlDelay.setText("150");
  win().CheckLog.setValue(1);
  win().RadioSave.click();
  EXPECT_EQ("PCR-1000", get("Rig1", "Radio_model"));
  EXPECT_EQ("9600", get("Rig1", "Radio_baud"));
  EXPECT_EQ("COM4", get("Rig1", "Radio_port"));
  EXPECT_EQ("30", get("Rig1", "Radio_Volume"));
  EXPECT_EQ("150", get("Rig1", "Radio_Control_Delay"));
  EXPECT_EQ("1", get("Rig1", "Radio_enable"));
  EXPECT_EQ("1", get("Config", "Radio_log"));
  EXPECT_EQ((V{"None", "1"}), station().frmMain.DownlinkIndex.items());
  // The number after the new radio is offered at once, radio 1 still chosen.
  EXPECT_EQ((V{"1", "2"}), win().RadioIndex.items());
  EXPECT_EQ("1", win().RadioIndex.text());

  win().RadioIndex.setText("2");
  win().RadioEnable.click();
  win().RadioModel.setText("IC-706");
  win().RadioVolume.setText("40");
  win().RadioSave.click();
  EXPECT_EQ("<absent>", get("Rig2", "Radio_Volume"));  // only while the field is enabled
  EXPECT_EQ((V{"None", "1", "2"}), station().frmMain.UplinkIndex.items());
}

TEST_F(RadioWindow, SaveWithoutARadioWritesOnlyTheLogSwitches) {
  load();
  int before = sim_.settings.writes;
  win().RadioSave.click();
  EXPECT_EQ(before + 2, sim_.settings.writes);
  EXPECT_EQ("0", get("Config", "Radio_log_commands"));
}

TEST_F(RadioWindow, DeleteRemovesTheHighestRadioWhicheverIsSelected) {
  for (int n = 1; n <= 3; ++n) rig(n, "IC-821");
  load();
  win().RadioIndex.setListIndex(3);  // "4", the free number
  win().RadioDelete.click();
  EXPECT_EQ("<absent>", get("Rig3", "Radio_model"));
  EXPECT_EQ("IC-821", get("Rig2", "Radio_model"));
  EXPECT_EQ((V{"1", "2", "3"}), win().RadioIndex.items());
  EXPECT_EQ("3", win().RadioIndex.text());  // the position is gone: the last entry
  win().RadioDelete.click();
  win().RadioDelete.click();
  win().RadioDelete.click();  // nothing left to delete
  EXPECT_EQ("<absent>", get("Rig1", "Radio_model"));
  EXPECT_EQ((V{"1"}), win().RadioIndex.items());
}

class AutoSelWindow : public RadioWindow {
 protected:
  radio::FrmAutoSel& sel() { return station().frmAutoSel; }
};

TEST_F(AutoSelWindow, ShowsTheStoredValuesOfTheRadioChosenInTheRadioWindow) {
  rig(1, "IC-821");
  put("Rig2", "Radio_AutoSelSats", "AO-51");
  put("Rig2", "Radio_AutoSelAccPortEnable", "1");
  put("Rig2", "Radio_AutoSelAccPortPort", "3BC");
  load();
  win().RadioIndex.setText("2");
  win().RadioAutoSelConfig.click();
  EXPECT_TRUE(sel().visible());
  EXPECT_EQ("Conditions to select Radio number 2", sel().Frame1.text());
  EXPECT_EQ("AO-51", sel().AutoSelSatellites.text());
  EXPECT_EQ((V{"378 (LPT1)", "278", "3BC"}), sel().AutoSelAccPortPort.items());
  EXPECT_TRUE(sel().AutoSelAccPortValue.enabled());

  // Samples are not stored: a new activation shows the stored values again.
  sel().AutoSelReset.click();
  EXPECT_EQ("UO-22 KO-23 KO-25 AO-16 UO-36", sel().AutoSelSatellites.text());
  EXPECT_EQ("278", sel().AutoSelAccPortPort.text());
  EXPECT_FALSE(sel().AutoSelAccPortValue.enabled());
  sel().AutoSelFinish.click();
  win().RadioAutoSelConfig.click();
  EXPECT_EQ("AO-51", sel().AutoSelSatellites.text());

  sel().AutoSelModes.setText("FM");
  sel().AutoSelDownlink.setValue(1);
  sel().AutoSelSave.click();
  EXPECT_EQ("FM", get("Rig2", "Radio_AutoSelModes"));
  EXPECT_EQ("1", get("Rig2", "Radio_AutoSelDownlink"));
  // Radio 2 has no model yet: a new radio starts chosen for both directions.
  EXPECT_EQ("1", get("Rig2", "Radio_AutoSelUplink"));
  EXPECT_EQ("3BC", get("Rig2", "Radio_AutoSelAccPortPort"));

  // A radio saved before keeps what it stored: absent conditions choose it nowhere.
  win().RadioIndex.setText("1");
  win().RadioAutoSelConfig.click();
  EXPECT_FALSE(sel().AutoSelUplink.checked());
  EXPECT_FALSE(sel().AutoSelDownlink.checked());
  EXPECT_EQ("", sel().AutoSelSatellites.text());
}

TEST_F(AutoSelWindow, TestTogglesTheAccessoryByte) {
  load();
  win().RadioIndex.setText("1");
  struct Case {
    const char *port, *value;
    int address, byte;
  } cases[] = {{"378 (LPT1)", "16", 0x378, 16}, {"2F8", "3", 0x2F8, 3}};
  for (const Case& c : cases) {
    parallel_.clear();
    sel().AutoSelAccPortPort.setText(c.port);
    sel().AutoSelAccPortValue.setText(c.value);
    sel().AutoSelAccPortTest.click();
    EXPECT_EQ("TESTING", sel().AutoSelAccPortTest.text());
    EXPECT_FALSE(sel().AutoSelAccPortPort.enabled());
    sel().AutoSelAccPortTest.click();
    EXPECT_EQ("Test", sel().AutoSelAccPortTest.text());
    EXPECT_TRUE(sel().AutoSelAccPortValue.enabled());
    EXPECT_EQ((std::vector<sim::ParallelWrite>{
                  {static_cast<std::uint16_t>(c.address), static_cast<std::uint8_t>(c.byte)},
                  {static_cast<std::uint16_t>(c.address), 0}}),
              parallel_.writes());
  }
}

TEST_F(AutoSelWindow, TestRefusesWhatIsNotAByte) {
  load();
  win().RadioIndex.setText("1");
  for (const char* value : {"256", "-1", ""}) {
    SCOPED_TRACE(value);
    sel().AutoSelAccPortPort.setText("378");
    sel().AutoSelAccPortValue.setText(value);
    sel().AutoSelAccPortTest.click();
    EXPECT_EQ("Test", sel().AutoSelAccPortTest.text());
  }
  EXPECT_TRUE(parallel_.writes().empty());
}

}  // namespace
}  // namespace vexo::testing
