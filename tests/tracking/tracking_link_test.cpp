// The tracking link and its poll cycle on the virtual clock with the in-process transport,
// start-up of the link and the link window's handlers.
#include <gtest/gtest.h>

#include "tracking_fixture.h"

namespace vexo::testing {
namespace {

class LinkTest : public TrackingFixture {
 protected:
  // The satellite change belongs to the radio engine; here only the written text matters.
  station::Station& quietStation() {
    station::Station& st = station();
    st.state.satelliteChanged = nullptr;
    st.frmMain.RotorAuto.setValue(1);
    return st;
  }
};

TEST_F(LinkTest, ManualModeLosesAndRegainsTheProgram) {
  startProgram("GSC", "Tracking");
  publish("Tracking", "SNAO-10 AZ10 EL20 UP435795000");
  quietStation();
  station::Station& st = startWithFormat("Vexo", "1");
  EXPECT_TRUE(main().DDEPollTimer.enabled());
  EXPECT_EQ(main().DDEPollTimer.interval(), 1000);
  EXPECT_EQ(st.link.LinkTopic, "GSC|Tracking");
  EXPECT_EQ(st.link.mode, tracking::LinkMode::Manual);
  EXPECT_EQ(main().Satellite.text(), "");  // no poll at start-up in manual mode

  sim_.loop.runFor(1.0);
  EXPECT_EQ(main().Satellite.text(), "AO-10");
  EXPECT_EQ(main().Azimuth.text(), "10");
  EXPECT_EQ(main().DDELabel.text(), "SNAO-10 AZ10 EL20 UP435795000");

  sim_.dde.vanish("GSC");
  sim_.loop.runFor(1.0);
  EXPECT_EQ(main().Satellite.text(), "No DDE Link");
  EXPECT_EQ(main().Satellite.foreColour(), core::kGrey);
  sim_.loop.runFor(5.0);  // keeps trying without harm
  EXPECT_EQ(main().Satellite.text(), "No DDE Link");

  startProgram("GSC", "Tracking");
  publish("Tracking", "SNFO-29 AZ200");
  sim_.loop.runFor(1.0);
  EXPECT_EQ(main().Satellite.text(), "FO-29");
  EXPECT_EQ(main().Satellite.foreColour(), core::kBlue);
  EXPECT_EQ(main().Azimuth.text(), "200");
}

TEST_F(LinkTest, ProgramExitingBetweenPollsShowsAtTheNextTick) {
  startProgram("GSC", "Tracking");
  publish("Tracking", "SNAO-10");
  quietStation();
  startWithFormat("Vexo", "1");
  sim_.loop.runFor(1.0);
  ASSERT_EQ(main().Satellite.text(), "AO-10");
  program_.reset();  // a clean exit of the tracking program
  sim_.loop.runFor(1.0);
  EXPECT_EQ(main().Satellite.text(), "No DDE Link");
}

// A program that stops answering: one time-out keeps the values; the next poll's connect
// times out too and shows "No DDE Link" (the rotor parks); its first answer restores the link.
TEST_F(LinkTest, HangingProgramIsWeatheredOnceThenShownAsLost) {
  startProgram("GSC", "Tracking");
  publish("Tracking", "SNAO-10 AZ10");
  quietStation();
  startWithFormat("Vexo", "3");
  sim_.loop.runFor(3.0);
  ASSERT_EQ(main().Satellite.text(), "AO-10");
  sim_.dde.setHanging("GSC", true);
  publish("Tracking", "SNAO-99 AZ99");
  sim_.loop.runFor(3.0);  // one tick: the request times out
  EXPECT_EQ(main().Satellite.text(), "AO-10");
  EXPECT_EQ(main().Azimuth.text(), "10");
  sim_.loop.runFor(6.0);
  EXPECT_EQ(main().Satellite.text(), "No DDE Link");
  EXPECT_EQ(main().Azimuth.text(), "10");
  sim_.dde.setHanging("GSC", false);
  publish("Tracking", "SNAO-10 AZ11");
  sim_.loop.runFor(6.0);
  EXPECT_EQ(main().Satellite.text(), "AO-10");
  EXPECT_EQ(main().Azimuth.text(), "11");
}

// A program that answers but gives no reading (here it forgot the item; through the Wine
// bridge a hung program looks the same, each request refused after the bridge's time-out):
// kMissedReadingsForNoLink polls in a row without a reading show "No DDE Link"; one reading
// restores the link and starts the count again.
TEST_F(LinkTest, PollsWithoutAReadingShowTheProgramAsLost) {
  startProgram("GSC", "Tracking");
  publish("Tracking", "SNAO-10 AZ10");
  quietStation();
  startWithFormat("Vexo", "1");
  sim_.loop.runFor(1.0);
  ASSERT_EQ(main().Satellite.text(), "AO-10");
  auto forget = [&] {
    program_->withdrawTopic("Tracking");
    program_->offerTopic("Tracking", {});
  };
  forget();
  sim_.loop.runFor(1.0 * (tracking::kMissedReadingsForNoLink - 1));
  EXPECT_EQ(main().Satellite.text(), "AO-10");
  EXPECT_EQ(main().Azimuth.text(), "10");
  sim_.loop.runFor(1.0);
  EXPECT_EQ(main().Satellite.text(), "No DDE Link");
  EXPECT_EQ(main().Satellite.foreColour(), core::kGrey);
  sim_.loop.runFor(3.0);  // keeps asking without harm
  EXPECT_EQ(main().Satellite.text(), "No DDE Link");

  publish("Tracking", "SNAO-10 AZ11");
  sim_.loop.runFor(1.0);
  EXPECT_EQ(main().Satellite.text(), "AO-10");
  EXPECT_EQ(main().Azimuth.text(), "11");
  forget();  // the count starts again after a reading
  sim_.loop.runFor(1.0 * (tracking::kMissedReadingsForNoLink - 1));
  EXPECT_EQ(main().Satellite.text(), "AO-10");
}

TEST_F(LinkTest, NotifyModePollsOnceAtStartUpThenOnEachChange) {
  startProgram("GSC", "Tracking");
  publish("Tracking", "SNAO-10 AZ10");
  quietStation();
  station::Station& st = startWithFormat("Vexo", "0");
  EXPECT_FALSE(main().DDEPollTimer.enabled());
  EXPECT_EQ(st.link.mode, tracking::LinkMode::Notify);
  // The start-up poll ran (label and angle), then start-up cleared the name.
  EXPECT_EQ(main().DDELabel.text(), "SNAO-10 AZ10");
  EXPECT_EQ(main().Azimuth.text(), "10");
  EXPECT_EQ(main().Satellite.text(), "");

  // A program that never notifies: nothing more happens.
  main().DDELabel.setText("marker");
  sim_.loop.runFor(60.0);
  EXPECT_EQ(main().DDELabel.text(), "marker");

  publish("Tracking", "SNAO-10 AZ12");
  sim_.loop.runFor(0.1);
  EXPECT_EQ(main().Azimuth.text(), "12");
  EXPECT_EQ(main().Satellite.text(), "AO-10");
}

// Notify mode finds a tracking program that starts after the station (or is offered later
// through a bridge), and one that comes back after it went away.
TEST_F(LinkTest, NotifyModeFindsAProgramThatComesLater) {
  quietStation();
  station::Station& st = startWithFormat("Vexo", "0");
  st.DeviceWatchTimer.setEnabled(true);  // as start-up does
  ASSERT_EQ(st.link.mode, tracking::LinkMode::None);
  sim_.loop.runFor(10.0);

  startProgram("GSC", "Tracking");
  publish("Tracking", "SNAO-10 AZ10");
  sim_.loop.runFor(tracking::kNotifyRetrySeconds + 1);
  EXPECT_EQ(st.link.mode, tracking::LinkMode::Notify);
  EXPECT_EQ(main().Azimuth.text(), "10");  // the first reading is taken at once
  publish("Tracking", "SNAO-10 AZ12");
  sim_.loop.runFor(0.1);
  EXPECT_EQ(main().Azimuth.text(), "12");  // then each change is told

  ASSERT_EQ(main().Satellite.text(), "AO-10");

  // The program exits: no poll would notice, the once-a-second look does. It is started
  // again and found at the next attempt, at most kNotifyRetrySeconds later.
  program_.reset();
  sim_.loop.runFor(1.0);
  EXPECT_EQ(main().Satellite.text(), "No DDE Link");
  EXPECT_EQ(st.link.mode, tracking::LinkMode::None);
  sim_.loop.runFor(1.0);
  startProgram("GSC", "Tracking");
  publish("Tracking", "SNAO-10 AZ20");
  sim_.loop.runFor(tracking::kNotifyRetrySeconds - 1);
  EXPECT_EQ(main().Satellite.text(), "AO-10");
  EXPECT_EQ(main().Azimuth.text(), "20");
}

TEST_F(LinkTest, NoSatelliteTextEndsTheCycle) {
  startProgram("GSC", "Tracking");
  publish("Tracking", "AO-10 NO SATELLITE AZ99");
  quietStation();
  startWithFormat("Vexo", "1");
  main().Satellite.setForeColour(core::kBlue);
  main().Azimuth.setText("old");
  sim_.loop.runFor(1.0);
  EXPECT_EQ(main().Satellite.text(), "AO-10 NO SATELLITE AZ99");
  EXPECT_EQ(main().Satellite.foreColour(), core::kGrey);
  EXPECT_EQ(main().Azimuth.text(), "old");
}

TEST_F(LinkTest, AnglesGoToTheRotorOnlyAfterAReading) {
  // The rotor pipeline counts its flip countdown down once per reading handed to it.
  struct Case {
    const char* text;
    const char* rotorType;
    int countdownAfter;
  } cases[] = {
      {"SNAO-10 AZ10 EL20", "GS-232", 4},
      {"SNAO-10 AZ10 EL20", "None", 4},  // any type text, "None" included
      {"SNAO-10 AZ10 EL20", "", 5},      // no rotor type: no hand-off
      {"AO-10 NO SATELLITE", "GS-232", 5},
  };
  startProgram("GSC", "Tracking");
  station::Station& st = quietStation();
  startWithFormat("Vexo", "1");
  for (const auto& c : cases) {
    publish("Tracking", c.text);
    st.frmRotor.RotorType.setText(c.rotorType);
    st.rotor.FlipCountdown = 5;
    tracking::PollTrackingLink(st);
    EXPECT_EQ(st.rotor.FlipCountdown, c.countdownAfter) << c.text << " / " << c.rotorType;
  }
  // No link: no hand-off either.
  sim_.dde.vanish("GSC");
  st.rotor.FlipCountdown = 5;
  tracking::PollTrackingLink(st);
  EXPECT_EQ(st.rotor.FlipCountdown, 5);
}

TEST_F(LinkTest, StoredFormatWithoutParseRulesStillOpensTheLink) {
  startProgram("ARSX", "Data");
  publish("Item", "SNAO-10 AZ10");
  put("Config", "Dde_source", "ARSX");
  put("Config", "Dde_topic", "Data");
  put("Config", "Dde_item", "Item");
  quietStation();
  startWithFormat("ARS", "1");
  main().Azimuth.setText("old");
  sim_.loop.runFor(1.0);
  EXPECT_EQ(main().DDELabel.text(), "SNAO-10 AZ10");
  EXPECT_EQ(main().Azimuth.text(), "old");
  EXPECT_EQ(main().Satellite.text(), "");
}

TEST_F(LinkTest, UnknownFormatAtStartUpShowsNoLink) {
  for (const char* format : {"", "None", "Bogus", "vexo"}) {
    SCOPED_TRACE(format);
    sim::SimServices sim;
    station::Station st(sim.services(), dir_);
    sim.settings.write("Vexo_DDE_Client", "Config", "Dde_format", format);
    tracking::FrmDdelink_Load(st);
    tracking::StartUpLink(st);
    EXPECT_EQ(st.frmMain.Satellite.text(), "No DDE Link");
    EXPECT_FALSE(st.frmMain.DDEPollTimer.enabled());
    EXPECT_EQ(st.link.mode, tracking::LinkMode::None);
    EXPECT_FALSE(st.frmDdelink.Command3.enabled());
  }
}

TEST_F(LinkTest, StartUpFieldsAndLogLines) {
  put("Config", "Dde_format", "Nova");
  put("Config", "Dde_source", "MyNova");
  put("Config", "Dde_period", "0");
  station::Station& st = quietStation();
  tracking::FrmDdelink_Load(st);
  EXPECT_FALSE(st.frmDdelink.CheckLog.enabled());
  st.frmDdelink.CheckLog.setValue(1);  // never set in operation; opens the link log
  tracking::StartUpLink(st);
  // Stored fields win over the format's defaults; absent ones come from the store defaults.
  EXPECT_EQ(st.frmDdelink.SourceApplication.text(), "MyNova");
  EXPECT_EQ(st.frmDdelink.Topic.text(), "Tracking");
  EXPECT_EQ(st.frmDdelink.Item.text(), "Tracking");
  EXPECT_TRUE(st.frmDdelink.Command3.enabled());
  EXPECT_EQ(main().DDELabel.text(), "TUNE ON");
  std::vector<std::string> lines = logLines("DDELink_Log.txt");
  ASSERT_EQ(lines.size(), 3u);
  std::string time = sim_.clock.timeOfDay();
  EXPECT_EQ(lines[0], "Configuring Program as DDE Client " + time);
  EXPECT_EQ(lines[1], "Disabling DDEPoll Timer " + time);
  EXPECT_EQ(lines[2], "Sending TUNE ON DDE Command to Nova " + time);
}

TEST_F(LinkTest, PollIntervalFromSeconds) {
  struct Case {
    double seconds;
    bool enabled;
    int ms;
  } cases[] = {
      {3, true, 3000},   {0.25, true, 250}, {0.0005, true, 1},   // halves to even: 0
      {0.0015, true, 2}, {0, false, 2},     {100, true, 65535},  // longest interval
      {-2, true, 65535},  // a negative interval keeps the previous one
  };
  station::Station& st = quietStation();
  for (const auto& c : cases) {
    tracking::SetPollInterval(st, c.seconds);
    EXPECT_EQ(main().DDEPollTimer.enabled(), c.enabled) << c.seconds;
    EXPECT_EQ(main().DDEPollTimer.interval(), c.ms) << c.seconds;
  }
}

TEST_F(LinkTest, CloseLinkEndsTheConversation) {
  startProgram("GSC", "Tracking");
  publish("Tracking", "SNAO-10");
  quietStation();
  station::Station& st = startWithFormat("Vexo", "1");
  ASSERT_EQ(sim_.dde.conversationCount("GSC"), 1);
  tracking::CloseLink(st);
  EXPECT_EQ(sim_.dde.conversationCount("GSC"), 0);
  EXPECT_EQ(st.link.mode, tracking::LinkMode::None);
  EXPECT_EQ(st.link.LinkTopic, "");
}

// ---- The link window.

TEST_F(LinkTest, ChoosingAFormatFillsItsDefaults) {
  station::Station& st = quietStation();
  tracking::FrmDdelink_Load(st);
  tracking::FrmDdelink& d = st.frmDdelink;
  d.DDEFormat.setListIndex(5);  // "Nova", chosen from the list
  EXPECT_EQ(d.SourceApplication.text(), "NFW32");
  EXPECT_TRUE(d.Command3.enabled());
  d.DDEFormat.setText("Orbitron");  // typed
  EXPECT_EQ(d.SourceApplication.text(), "Orbitron");
  EXPECT_EQ(d.Topic.text(), "Tracking");
  EXPECT_EQ(d.Item.text(), "TrackingData");
  EXPECT_EQ(d.Interval.text(), "1");
  EXPECT_FALSE(d.Command3.enabled());
  d.Topic.setText("Mine");
  for (const char* text : {"None", "Orbit"}) {
    d.DDEFormat.setText(text);
    EXPECT_EQ(d.Topic.text(), "Mine") << text;
    EXPECT_FALSE(d.Command3.enabled()) << text;
  }
}

TEST_F(LinkTest, SaveStoresFieldsAndSetsUpTheLink) {
  startProgram("Orbitron", "Tracking");
  station::Station& st = quietStation();
  tracking::FrmDdelink_Load(st);
  tracking::FrmDdelink& d = st.frmDdelink;
  d.DDEFormat.setText("Orbitron");
  d.Interval.setText("0,5");
  d.Decimal.setText(",");
  d.Command1.click();
  EXPECT_EQ(get("Config", "Dde_format"), "Orbitron");
  EXPECT_EQ(get("Config", "Dde_source"), "Orbitron");
  EXPECT_EQ(get("Config", "Dde_item"), "TrackingData");
  EXPECT_EQ(get("Config", "Dde_period"), "0,5");
  EXPECT_EQ(get("Config", "Decimal_Separator"), ",");
  EXPECT_TRUE(main().DDEPollTimer.enabled());
  EXPECT_EQ(main().DDEPollTimer.interval(), 500);
  EXPECT_EQ(st.link.LinkTopic, "Orbitron|Tracking");
  EXPECT_EQ(st.link.LinkItem, "TrackingData");
  EXPECT_EQ(st.link.mode, tracking::LinkMode::Manual);

  d.Decimal.setText(";");
  d.Command1.click();
  EXPECT_EQ(d.Decimal.text(), ".");
  EXPECT_EQ(get("Config", "Decimal_Separator"), ".");
  // "0,5" now reads as 0: notify mode.
  EXPECT_FALSE(main().DDEPollTimer.enabled());
  EXPECT_EQ(st.link.mode, tracking::LinkMode::Notify);

  // "None" still sets up a link with whatever the fields hold.
  d.DDEFormat.setText("None");
  d.Interval.setText("2");
  d.Command1.click();
  EXPECT_EQ(main().DDEPollTimer.interval(), 2000);
  EXPECT_EQ(st.link.LinkTopic, "Orbitron|Tracking");
}

// "Close" drops every edit not saved: each field shows its stored value again (the uplink rig
// port and the allowed users once kept their edits).
TEST_F(LinkTest, CloseShowsTheStoredLinkAgain) {
  put("Config", "Hamlib_uplink_rig_port", "4600");
  put("Config", "Hamlib_allow", "own sam");
  station::Station& st = startWithFormat("Orbitron", "2");
  tracking::FrmDdelink& d = st.frmDdelink;
  std::vector<core::Control*> fields{&d.DDEFormat,     &d.SourceApplication,
                                     &d.Topic,         &d.Item,
                                     &d.Interval,      &d.Decimal,
                                     &d.HamlibAddress, &d.HamlibRigPort,
                                     &d.HamlibRotPort, &d.HamlibUplinkRigPort,
                                     &d.HamlibAllow};
  std::vector<std::string> stored;
  for (core::Control* c : fields) stored.push_back(c->text());
  for (core::Control* c : fields) c->setText("9");
  d.Command2.click();
  for (std::size_t i = 0; i < fields.size(); ++i)
    EXPECT_EQ(fields[i]->text(), stored[i]) << fields[i]->name();
  EXPECT_EQ(d.HamlibUplinkRigPort.text(), "4600");
  EXPECT_EQ(d.HamlibAllow.text(), "own sam");
}

TEST_F(LinkTest, StoredCommaIntervalWaitsForSave) {
  // At start-up the separator is still ".", so "0,5" reads as 0.
  startProgram("GSC", "Tracking");
  put("Config", "Decimal_Separator", ",");
  station::Station& st = quietStation();
  startWithFormat("Vexo", "0,5");
  EXPECT_FALSE(main().DDEPollTimer.enabled());
  st.frmDdelink.Decimal.setText(",");
  st.frmDdelink.Command1.click();
  EXPECT_TRUE(main().DDEPollTimer.enabled());
  EXPECT_EQ(main().DDEPollTimer.interval(), 500);
}

TEST_F(LinkTest, SavingSatPC32KeepsTheRunningLink) {
  startProgram("GSC", "Tracking");
  publish("Tracking", "SNAO-10");
  station::Station& st = quietStation();
  startWithFormat("Vexo", "3");
  tracking::FrmDdelink& d = st.frmDdelink;
  d.DDEFormat.setText("SatPC32");
  d.Command1.click();
  EXPECT_EQ(get("Config", "Dde_format"), "SatPC32");
  EXPECT_EQ(get("Config", "Dde_source"), "SatPC32");
  EXPECT_EQ(st.link.LinkTopic, "GSC|Tracking");
  EXPECT_EQ(main().DDEPollTimer.interval(), 3000);
  // The old link keeps delivering; the text is now read by the SatPC32 rules (tagged).
  sim_.loop.runFor(3.0);
  EXPECT_EQ(main().Satellite.text(), "AO-10");
}

}  // namespace
}  // namespace vexo::testing
