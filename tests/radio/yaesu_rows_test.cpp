// The Yaesu rows of the model tables through the simulated radios on the virtual clock:
// activation, Doppler updates, read-back, the transmit guard, signal strength and parking.
#include "radio/radio_context.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "radio/activation.h"
#include "radio/frequency_update.h"
#include "radio/radio_fixture.h"
#include "sim/yaesu.h"

namespace vexo::testing {
namespace {

using V = std::vector<std::string>;

// Drives the radio functions one call at a time against simulated Yaesu radios and checks the
// exact five-byte command blocks, the simulator's state and the log lines. A test stores a
// profile, attaches the simulator to the same port, fills in the tracking values and then sets
// DownlinkIndex or UplinkIndex, which activates the radio. After that it edits the frequency boxes
// and calls the update, read and park functions itself, without the control-loop timer. What a
// radio received is compared as the blocks that are new since the previous look.
class YaesuRows : public RadioFixture {
 protected:
  // The cast is static, so T has to be the class MakeYaesuSim builds for this model. The FT-736,
  // for example, is served by Ft847Sim.
  template <class T>
  std::shared_ptr<T> attachYaesu(int com, const std::string& model) {
    auto r = std::static_pointer_cast<T>(sim::MakeYaesuSim(model));
    sim_.serial.attach(com, r);
    return r;
  }
  // The blocks a radio received since the last call, as hex text.
  V blocks(const sim::YaesuBlockSim& r) {
    V out;
    // The first call for a radio creates its entry at 0 and so returns everything from the start.
    // The reference lets the loop advance the stored position, which makes a bare call a way to
    // discard earlier blocks.
    std::size_t& seen = seen_[&r];
    for (; seen < r.blocks().size(); ++seen) {
      std::string h;
      for (unsigned char c : r.blocks()[seen]) {
        // Room for the longest piece: a blank, two hex digits and the terminating null.
        char buf[4];
        std::snprintf(buf, sizeof buf, "%s%02X", h.empty() ? "" : " ", c);
        h += buf;
      }
      out.push_back(h);
    }
    return out;
  }
  // Call this before setting an index, because activation takes its frequencies and modes from
  // these boxes. An empty string means tracking has no frequency for that direction.
  void tracking(const std::string& down, const std::string& up) {
    core::FrmMain& w = station().frmMain;
    w.DownlinkDDEFreq.setText(down);
    w.DownlinkMode.setText("USB");
    w.UplinkDDEFreq.setText(up);
    w.UplinkMode.setText("LSB");
  }

  // How many blocks of each simulator have already been returned, keyed by its address.
  std::map<const sim::YaesuBlockSim*, std::size_t> seen_;
};

TEST_F(YaesuRows, Ft847ServesBothDirectionsInSatelliteMode) {
  radio(1, "FT-847", 1);
  auto r = attachYaesu<sim::Ft847Sim>(1, "FT-847");
  r->satRx.hz = 435790000;
  station::Station& st = station();
  st.frmRadio.RadioSatON.setValue(1);
  tracking("", " 145.95");
  st.frmMain.DownlinkIndex.setText("1");
  EXPECT_EQ(" 435.79", st.frmMain.DownlinkFreq.text());  // read from the radio
  st.frmMain.UplinkIndex.setText("1");
  // The opcode is the last byte. With no tracked downlink, activation reads the radio (13) and
  // sends the answer back (11): 435790000 Hz is 43579000 steps of 10 Hz, hence 43 57 90 00.
  EXPECT_EQ((V{"00 00 00 00 00", "00 00 00 00 4E", "8A 00 00 00 1A", "00 00 00 00 13",
               "43 57 90 00 11", "01 00 00 00 17", "00 00 00 00 00", "00 00 00 00 4E",
               "8A 00 00 00 2A", "14 59 50 00 21", "00 00 00 00 27"}),
            blocks(*r));
  EXPECT_TRUE(r->satellite);  // "Sat ON for FT-847": the satellite VFOs are in use

  for (int tick = 0; tick < 3; ++tick) {  // Doppler moves both frequencies every tick
    // The appended tick is the 10 Hz digit, so the last pass leaves 435.79122 and 145.94872 MHz,
    // the values expected after the loop.
    st.frmMain.DownlinkFreq.setText(" 435.7912" + std::to_string(tick));
    st.frmMain.UplinkFreq.setText(" 145.9487" + std::to_string(tick));
    EXPECT_EQ(1, radio::UpdateDownlink(st));
    EXPECT_EQ(1, radio::UpdateUplink(st));
  }
  EXPECT_EQ(435791220, r->satRx.hz);
  EXPECT_EQ(145948720, r->satTx.hz);
  EXPECT_EQ(435791220, radio::ReadDownlinkFreq(st));
  EXPECT_EQ(145948720, radio::ReadUplinkFreq(st));

  // Discards the retune and read blocks, so that the next comparison holds the parking commands
  // alone.
  blocks(*r);
  radio::ParkUplinkRadio(st);
  EXPECT_EQ((V{"00 00 00 00 8E", "00 00 00 00 80"}), blocks(*r));
  EXPECT_FALSE(r->satellite);
  EXPECT_FALSE(r->cat);
}

TEST_F(YaesuRows, Ft736SendsTrackingFrequenciesAndCannotBeRead) {
  radio(1, "FT-736", 1);
  auto r = attachYaesu<sim::Ft847Sim>(1, "FT-736");
  station::Station& st = station();
  // With the box at 0, the 0E block that the scenario tests expect from this model must not appear
  // in the list below.
  st.frmRadio.RadioSatON.setValue(0);  // no satellite-mode command at all
  tracking(" 435.8", " 145.9");
  st.frmMain.DownlinkIndex.setText("1");
  st.frmMain.UplinkIndex.setText("1");
  EXPECT_EQ((V{"00 00 00 00 00", "43 58 00 00 1E", "01 00 00 00 17", "00 00 00 00 00",
               "14 59 00 00 2E", "00 00 00 00 27"}),
            blocks(*r));
  events();
  // A radio that cannot be read yields 0, with the reason in the log.
  EXPECT_EQ(0, radio::ReadDownlinkFreq(st));
  EXPECT_TRUE(has(events(), "Not supported reading freq. of FT-736 downlink radio, "));
}

TEST_F(YaesuRows, Ft817TransmitGuardHoldsTheRetune) {
  radio(1, "FT-817", 1, {{"Radio_Split", "1"}});
  auto r = attachYaesu<sim::Ft817Sim>(1, "FT-817");
  station::Station& st = station();
  tracking(" 145.8", " 435.1");
  st.frmMain.UplinkIndex.setText("1");
  EXPECT_EQ(435100000, r->vfo[1].hz);  // split: the uplink is VFO B, toggled there and back
  EXPECT_EQ(0, r->selected);
  EXPECT_TRUE(r->split);

  blocks(*r);
  st.frmMain.UplinkFreq.setText(" 435.101");
  EXPECT_EQ(1, radio::UpdateUplink(st));
  EXPECT_EQ(435101000, r->vfo[1].hz);
  EXPECT_EQ(435101000, radio::ReadUplinkFreq(st));

  r->transmitting = true;
  blocks(*r);
  events();
  st.frmMain.UplinkFreq.setText(" 435.102");
  EXPECT_EQ(0, radio::UpdateUplink(st));
  EXPECT_EQ(0, radio::ReadUplinkFreq(st));
  // One status query comes from the refused update and one from the refused read. Neither goes on
  // to toggle the VFO or send a frequency.
  EXPECT_EQ((V{"00 00 00 00 F7", "00 00 00 00 F7"}), blocks(*r));
  V lines = events();
  EXPECT_TRUE(has(lines, "Couldn't update FT-817 PTT is ON , "));
  EXPECT_TRUE(has(lines, "Couldn't read freq. of FT-817 PTT is ON, "));

  // The test has not cleared the transmitting flag, so split must be switched off even with the
  // PTT on.
  radio::ParkUplinkRadio(st);
  EXPECT_FALSE(r->split);
}

TEST_F(YaesuRows, Ft817DownlinkIsReadWhenTrackingHasNoFrequency) {
  radio(1, "FT-817", 1);
  auto r = attachYaesu<sim::Ft817Sim>(1, "FT-817");
  // Starting switched off shows that activation sends the wake-up before it tries to read the
  // dial.
  r->powered = false;
  station::Station& st = station();
  tracking("", " 435.1");
  st.frmMain.DownlinkIndex.setText("1");
  EXPECT_TRUE(r->powered);  // woken up
  EXPECT_EQ(" 145.9", st.frmMain.DownlinkFreq.text());
  r->transmitting = true;
  events();
  EXPECT_EQ(0, radio::UpdateDownlink(st));
  EXPECT_TRUE(has(events(), "Cannot update FT-817 PTT is ON, "));
}

TEST_F(YaesuRows, Ft100SplitUsesVfoAForTheDownlink) {
  radio(1, "FT-100", 1, {{"Radio_Split", "1"}});
  auto r = attachYaesu<sim::Ft100Sim>(1, "FT-100");
  station::Station& st = station();
  // This is 14580000.5 steps of 10 Hz. The even neighbour is 14580000, whereas rounding up would
  // tune 145800010 Hz.
  tracking(" 145.800005", " 435.1");
  st.frmMain.DownlinkIndex.setText("1");
  EXPECT_TRUE(r->split);
  EXPECT_EQ(0, r->selected);
  EXPECT_EQ(145800000, r->vfo[0].hz);  // 10 Hz count rounded half to even
  st.frmMain.DownlinkFreq.setText(" 145.80123");
  EXPECT_EQ(1, radio::UpdateDownlink(st));
  EXPECT_EQ(145801230, radio::ReadDownlinkFreq(st));
}

TEST_F(YaesuRows, ReceiversTuneAndTheVr5000ReportsItsSignal) {
  radio(1, "VR-5000", 1);
  radio(2, "FRG-9600", 2);
  auto vr = attachYaesu<sim::Vr5000Sim>(1, "VR-5000");
  auto frg = attachYaesu<sim::Frg9600Sim>(2, "FRG-9600");
  station::Station& st = station();
  tracking(" 145.8", "");
  st.frmMain.DownlinkIndex.setText("1");
  EXPECT_TRUE(st.frmMain.DownlinkRSSI.enabled());
  EXPECT_EQ(145800000, vr->main.hz);
  // Set before the update, since UpdateDownlink also refreshes the signal bar; no separate call
  // reads it here.
  vr->sMeter = 16;
  st.frmMain.DownlinkFreq.setText(" 145.801");
  EXPECT_EQ(1, radio::UpdateDownlink(st));
  EXPECT_EQ(145801000, vr->main.hz);
  EXPECT_EQ(132, st.frmMain.DownlinkRSSI.value());

  st.frmMain.DownlinkIndex.setText("2");
  sim_.clock.sleepUntil(sim_.clock.now() + 0.1);  // the FRG-9600 commands do not wait
  EXPECT_EQ(0x11, frg->dial.mode);                // USB; no frequency at activation
  st.frmMain.DownlinkFreq.setText(" 145.80237");
  EXPECT_EQ(1, radio::UpdateDownlink(st));
  // Without this wait the new frequency could still be on the wire when the dial is checked.
  sim_.clock.sleepUntil(sim_.clock.now() + 0.1);
  EXPECT_EQ(145802370, frg->dial.hz);
}

}  // namespace
}  // namespace vexo::testing
