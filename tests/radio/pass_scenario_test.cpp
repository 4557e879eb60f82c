// Whole passes on the virtual clock: simulated radios and rotor driven by tracking values
// written each second as the poll cycle writes them, the control loop ticking on its timer.
#include <gtest/gtest.h>

#include <cmath>

#include "core/text_helpers.h"
#include "radio/control_loop.h"
#include "radio/radio_fixture.h"
#include "rotor/rotor_positioning.h"
#include "sim/rotor_gs232.h"

namespace vexo::testing {
namespace {

using V = std::vector<std::string>;

V freqs(const V& frames) {
  V out;
  for (auto& f : frames)
    if (f.rfind("Freq ", 0) == 0) out.push_back(f);
  return out;
}

// A satellite pass as the tracking program reports it: whole-hertz Doppler that changes
// every second, angles, modes.
struct Pass {
  std::string name;
  double down0, up0;        // Hz at t = 0
  double downRate, upRate;  // Hz per second
  std::string downMode, upMode;
  double elevation = 30;  // degrees
  double t = 0;           // seconds since the pass began
  bool frozen = false;    // Doppler held (to look at a steady state)
  double downHz() const { return down0 + std::round(downRate * t); }
  double upHz() const { return up0 + std::round(upRate * t); }
};

class PassScenario : public RadioFixture {
 protected:
  core::FrmMain& w() { return station().frmMain; }

  // One poll: frequencies and modes, angles, then the name (a new name runs the change).
  void poll() {
    w().DownlinkDDEFreq.setText(core::NumberText(pass.downHz() / 1e6));
    w().UplinkDDEFreq.setText(core::NumberText(pass.upHz() / 1e6));
    w().DownlinkMode.setText(pass.downMode);
    w().UplinkMode.setText(pass.upMode);
    w().Azimuth.setText(core::NumberText(100 + pass.t / 10));
    w().Elevation.setText(core::NumberText(pass.elevation));
    w().Satellite.setText(pass.name);
    rotor::TrackingAnglesToRotor(station());
  }
  // Runs `seconds` of station time with a poll every second.
  void run(double seconds) {
    for (double end = sim_.clock.now() + seconds; sim_.clock.now() < end && !station().ended();) {
      poll();
      sim_.loop.runFor(1.0);
      if (!pass.frozen) pass.t += 1;
    }
  }
  void noSatellite() {
    pass.name = "NO SATELLITE";
    w().Satellite.setText("NO SATELLITE");
  }

  Pass pass;
};

TEST_F(PassScenario, Ic910ServesBothDirectionsThroughAWholePass) {
  radio(1, "IC-910", 1);
  put("Rig1", "Radio_AutoSelSats", "ALL");
  put("Rig1", "Radio_AutoSelModes", "ALL");
  put("Rig1", "Radio_AutoSelFreqs", "144-148 430-440");
  put("Rig1", "Radio_AutoSelDownlink", "1");
  put("Rig1", "Radio_AutoSelUplink", "1");
  auto rig = attach(1, "IC-910");
  auto rotor = std::make_shared<sim::Gs232Sim>();
  sim_.serial.attach(2, rotor);
  station::Station& st = station();
  st.frmRotor.RotorType.setText("GS-232");
  st.frmRotor.RotorPort.setText("COM2");
  st.frmRotor.RotorBaud.setText("9600");
  st.frmRotor.RotorAzPark.setText("180");
  st.frmRotor.RotorElPark.setText("0");
  w().RotorAuto.setValue(1);
  w().SliderDownlink.setValue(1);
  w().TrackRev.setValue(1);
  w().RadioControlLoopTimer.setEnabled(true);
  st.SinglePassState = 2;
  auto& mainHz = rig->state.receivers[0].vfo[0].hz;
  auto& subHz = rig->state.receivers[1].vfo[0].hz;

  int ticks = 0;
  auto tick = w().RadioControlLoopTimer.onTick;
  w().RadioControlLoopTimer.onTick = [&] {
    ++ticks;
    tick();
  };

  // The satellite appears: one port object for both channels, both radios activated.
  pass = {"AO-07", 145950000, 432150000, -40, 120, "USB", "LSB"};
  poll();
  EXPECT_EQ((V{"Split off", "Main", "Read edges", "Freq 145950000", "Mode 01", "Split off", "Sub",
               "Read edges", "Freq 432150000", "Mode 00", "Main"}),
            heard(*rig));
  EXPECT_EQ(1, st.DownlinkChannel.Handle);
  EXPECT_EQ(1, st.UplinkChannel.Handle);
  V lines = events();
  EXPECT_TRUE(has(lines, "Uplink port is same as downlink port, "));
  EXPECT_TRUE(has(lines, "Activating IC-910 downlink radio on stream 1, "));
  EXPECT_EQ(1, st.SinglePassState);
  EXPECT_FALSE(rotor->commands().empty());

  // Doppler: every tick sends both radios their new frequencies.
  run(1);
  heard(*rig);
  ticks = 0;
  run(8);
  EXPECT_GE(ticks, 5);
  EXPECT_EQ(2u * ticks, freqs(heard(*rig)).size());
  pass.frozen = true;
  run(3);
  EXPECT_EQ(pass.downHz(), mainHz);
  EXPECT_EQ(pass.upHz(), subHz);

  // The operator turns the downlink dial down 1 kHz: reverse tracking moves the uplink up,
  // one tick later.
  mainHz -= 1000;
  run(3);
  EXPECT_EQ(-1000, st.radio.DownlinkOffset);
  EXPECT_EQ(1000, st.radio.UplinkOffset);
  EXPECT_EQ(pass.downHz() - 1000, mainHz);
  EXPECT_EQ(pass.upHz() + 1000, subHz);
  EXPECT_EQ(core::NumberText((pass.upHz() + 1000) / 1e6), w().UplinkFreq.text());

  // Slider +250: applied once, back to 0 two seconds after the move, nothing more.
  w().Slider.setValue(250);
  run(1.5);
  EXPECT_EQ(-750, st.radio.DownlinkOffset);
  EXPECT_EQ(750, st.radio.UplinkOffset);
  run(3);
  EXPECT_EQ(0, w().Slider.value());
  EXPECT_EQ(-750, st.radio.DownlinkOffset);
  EXPECT_EQ(pass.upHz() + 750, subHz);

  // Three ">>" presses between two ticks: +30 kHz at once.
  for (int i = 0; i < 3; ++i) w().Plus10KHzButton.click();
  run(3);
  EXPECT_EQ(29250, st.radio.DownlinkOffset);
  EXPECT_EQ(-29250, st.radio.UplinkOffset);
  EXPECT_EQ(pass.downHz() + 29250, mainHz);
  EXPECT_EQ(pass.upHz() - 29250, subHz);

  // Space twice: no master for a while (dial moves are then not followed), then restored.
  w().keyDown(radio::kKeySpace, 0);
  EXPECT_FALSE(w().SliderDownlink.checked());
  run(2);
  w().keyDown(radio::kKeySpace, 0);
  EXPECT_TRUE(w().SliderDownlink.checked());

  // Doppler resumes and follows to the end.
  pass.frozen = false;
  run(10);
  pass.frozen = true;
  run(3);
  EXPECT_EQ(pass.downHz() + 29250, mainHz);
  EXPECT_EQ(pass.upHz() - 29250, subHz);

  // The satellite sets: radios and rotor parked, the single pass ends the program.
  heard(*rig);
  events();
  noSatellite();
  EXPECT_TRUE(st.ended());
  // Shut-down parks both directions of the radio.
  EXPECT_EQ((V{"Main", "Mem", "Sub", "Main", "Mem", "Sub"}), heard(*rig));
  EXPECT_EQ("W180 000", rotor->commands().back());
  lines = events();
  EXPECT_TRUE(has(lines, "Parking IC-910 downlink radio on stream 1, "));
  EXPECT_TRUE(has(lines, "Parking IC-910 uplink radio on stream 1, "));
  EXPECT_EQ("", w().DownlinkDDEFreq.text());
}

TEST_F(PassScenario, ConverterDownlinkAndSeparateUplinkWithTncGateAndASilentRadio) {
  radio(1, "IC-821", 1,
        {{"Radio_DownlinkLO", "2256"},
         {"Radio_tncupdn", "1"},
         {"Radio_AutoSelSats", "ALL"},
         {"Radio_AutoSelModes", "USB"},
         {"Radio_AutoSelFreqs", "2400-2450"},
         {"Radio_AutoSelDownlink", "1"},
         {"Radio_AutoSelAccPortEnable", "1"},
         {"Radio_AutoSelAccPortPort", "378 (LPT1)"},
         {"Radio_AutoSelAccPortValue", "1"}});
  radio(2, "IC-706", 2,
        {{"Radio_bidir", "0"},
         {"Radio_AutoSelSats", "AO-40 AO-51"},
         {"Radio_AutoSelModes", "ALL"},
         {"Radio_AutoSelFreqs", "144-148"},
         {"Radio_AutoSelUplink", "1"},
         {"Radio_AutoSelAccPortEnable", "1"},
         {"Radio_AutoSelAccPortPort", "378"},
         {"Radio_AutoSelAccPortValue", "2"}});
  auto down = attach(1, "IC-821");
  auto up = attach(2, "IC-706");
  station::Station& st = station();
  w().SliderDownlink.setValue(1);
  w().TrackRev.setValue(1);
  w().RadioControlLoopTimer.setEnabled(true);

  pass = {"AO-40", 2401200000, 145900000, -80, 30, "USB", "LSB"};
  pass.elevation = 20;
  poll();
  // The downlink's sub band was on 70 cm: the bands are exchanged, the IF is sent.
  EXPECT_EQ((V{"Sub", "Read edges", "M<>S", "Freq 145200000", "Mode 01"}), heard(*down));
  // No read-back on the uplink radio: frequency and mode straight away.
  EXPECT_EQ((V{"Split off", "Freq 145900000", "Mode 00"}), heard(*up));
  EXPECT_EQ(1, st.DownlinkChannel.Handle);
  EXPECT_EQ(2, st.UplinkChannel.Handle);
  std::vector<int> acc;
  for (auto& wr : parallel_.writes()) acc.push_back(wr.value);
  EXPECT_EQ((std::vector<int>{1, 3}), acc);

  // SSB downlink with a TNC: ten updates after the change, then none while high.
  run(30);
  V downSent = freqs(heard(*down));
  EXPECT_EQ(10u, downSent.size());
  V upFrames = heard(*up);
  EXPECT_GE(freqs(upFrames).size(), 15u);    // the uplink is never held
  EXPECT_FALSE(has(upFrames, "Read freq"));  // a one-way interface is never asked
  EXPECT_TRUE(has(events(), "Not supported IC-821 downlink radio on stream 1, "));
  pass.elevation = 2;
  run(3);
  EXPECT_FALSE(freqs(heard(*down)).empty());

  // The downlink radio stops answering: one message, then quiet ticks for ten seconds.
  down->faults.set(sim::DeviceFaults::Mode::Silent);
  run(4);
  EXPECT_TRUE(st.frmMessage.MessageTimer.enabled());
  EXPECT_EQ("Comms. Error during\rIcom CI-V Set SubBand", st.frmMessage.Label1.text());
  heard(*down);
  heard(*up);
  run(5);
  EXPECT_TRUE(heard(*down).empty());
  EXPECT_TRUE(heard(*up).empty());
  down->faults.set(sim::DeviceFaults::Mode::None);
  run(6);
  EXPECT_FALSE(st.frmMessage.MessageTimer.enabled());
  pass.frozen = true;
  run(3);
  EXPECT_EQ(pass.downHz() - 2256000000.0, down->dialHz());
  EXPECT_EQ(pass.upHz(), up->dialHz());
}

}  // namespace
}  // namespace vexo::testing
