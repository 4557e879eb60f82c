// The main window as a view of the typed station state: what the operator types becomes typed
// values (none for an empty or non-positive frequency), what the station sets is shown, and
// only a different satellite raises the satellite change.
#include "core/main_window_binding.h"

#include <gtest/gtest.h>

#include <string>

#include "sim/virtual_time.h"

namespace vexo::core {
namespace {

class BindingTest : public ::testing::Test {
 protected:
  sim::VirtualClock clock;
  sim::VirtualEventLoop loop{clock};
  FrmMain w{loop, clock};
  DecimalSeparator decimal;
  StationState state;
  MainWindowBinding binding{w, state, decimal};
};

TEST_F(BindingTest, TypedFrequenciesBecomeWholeHertzOrNone) {
  struct Case {
    const char* typed;
    const char* separator;
    Frequency expected;
  } cases[] = {
      {" 145.95", ".", Hz{145950000}},
      {"435,2", ",", Hz{435200000}},
      {"145.8000004", ".", Hz{145800000}},  // whole hertz
      {"", ".", std::nullopt},
      {"0", ".", std::nullopt},
      {"-145.9", ".", std::nullopt},
      {"abc", ".", std::nullopt},  // read leniently as 0: none
  };
  for (const Case& c : cases) {
    decimal.symbol = c.separator;
    state.setTracking(true, Hz{1});  // a value the case must replace
    w.DownlinkDDEFreq.setText(c.typed);
    EXPECT_EQ(state.downlink().tracking, c.expected) << "'" << c.typed << "'";
    EXPECT_EQ(w.DownlinkDDEFreq.text(), c.typed) << "the operator's text stays as typed";
  }
}

TEST_F(BindingTest, StateIsShownAndAnEmptyAngleFieldIsNone) {
  state.setRadio(false, Hz{435800500});
  EXPECT_EQ(w.UplinkFreq.text(), " 435.8005");
  state.setRadio(false, std::nullopt);
  EXPECT_EQ(w.UplinkFreq.text(), "");

  state.setAzimuth(Degrees{123.4}, "123.40");  // as the tracker wrote it
  EXPECT_EQ(w.Azimuth.text(), "123.40");
  state.setElevation(Degrees{7});
  EXPECT_EQ(w.Elevation.text(), " 7");

  w.Azimuth.setText("");
  EXPECT_FALSE(state.azimuth().has_value());
  w.Elevation.setText("0");
  EXPECT_EQ(state.elevation(), Degrees{0});  // 0° is an angle, not none
}

TEST_F(BindingTest, OnlyADifferentSatelliteRaisesTheChange) {
  int changes = 0;
  state.satelliteChanged = [&] { ++changes; };
  state.setSatellite("AO-7");
  state.setSatellite("AO-7");
  w.Satellite.setText("FO-29");  // the operator's typing is a change too
  state.setSatelliteColour(kGrey);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(w.Satellite.text(), "FO-29");
  EXPECT_EQ(w.Satellite.foreColour(), kGrey);
}

// The master and sense boxes are one choice each: setting a box chooses it and clears the other,
// clearing the chosen box leaves none; the slider's moves reach the station once per move.
TEST_F(BindingTest, BoxesMakeOneChoiceAndTheSliderReportsItsMoves) {
  w.SliderDownlink.setValue(1);
  EXPECT_EQ(state.master(), Master::Downlink);
  EXPECT_TRUE(w.Slider.enabled());
  w.SliderUplink.setValue(1);
  EXPECT_EQ(state.master(), Master::Uplink);
  EXPECT_EQ(w.SliderDownlink.value(), 0);
  w.SliderDownlink.setValue(0);  // not the choice: nothing changes
  EXPECT_EQ(state.master(), Master::Uplink);
  w.SliderUplink.setValue(0);
  EXPECT_EQ(state.master(), Master::None);
  EXPECT_FALSE(w.Slider.enabled());

  w.TrackRev.setValue(1);
  EXPECT_EQ(state.sense(), Sense::Reverse);
  w.TrackDir.setValue(1);
  EXPECT_EQ(state.sense(), Sense::Direct);
  EXPECT_EQ(w.TrackRev.value(), 0);
  state.setSense(Sense::None);
  EXPECT_EQ(w.TrackDir.value(), 0);

  int moves = 0;
  state.sliderMoved = [&] { ++moves; };
  w.Slider.setValue(300);
  state.setSliderHz(300);
  state.setSliderHz(0);
  EXPECT_EQ(moves, 2);
  EXPECT_EQ(w.Slider.value(), 0);

  state.setSignal({true, 127});
  EXPECT_TRUE(w.DownlinkRSSI.enabled());
  EXPECT_EQ(w.DownlinkRSSI.value(), 127);

  w.RotorAuto.setValue(1);
  EXPECT_TRUE(state.rotorAuto());
  state.setRotorAuto(false);
  EXPECT_EQ(w.RotorAuto.value(), 0);
}

}  // namespace
}  // namespace vexo::core
