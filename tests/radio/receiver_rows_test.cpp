// The receivers' table rows walked by the engine against their simulators: activation,
// a Doppler update (with the PCR-1000's signal bar) and parking of the downlink.
#include "radio/radio_context.h"

#include <gtest/gtest.h>

#include "drivers/port_test_support.h"
#include "radio/activation.h"
#include "radio/frequency_update.h"
#include "sim/aor_receivers.h"
#include "sim/icom_pcr.h"

namespace vexo::radio {
namespace {

class ReceiverRowsTest : public vexo::testing::PortStationTest {
 protected:
  // Fills in the channel by hand instead of loading a profile, so the engine's walk through the
  // model's rows is tested apart from the port openers. The device is attached before the handle
  // is opened on COM1.
  void select(const std::string& model, std::shared_ptr<sim::SimDevice> device) {
    sim.serial.attach(1, std::move(device));
    openHandle(1, 1);
    st.ports.CommandDelay[1] = 0.02;
    RadioChannel& ch = st.DownlinkChannel;
    ch.Handle = 1;
    ch.Model = model;
    ch.FilterKHz = 15;
    ch.Volume = 100;
    st.frmMain.DownlinkDDEFreq.setText("435.8");
    st.frmMain.DownlinkMode.setText("FM");
  }
};

TEST_F(ReceiverRowsTest, Ar5000ActivatesFollowsAndParks) {
  std::shared_ptr<sim::AorReceiverSim> rx = sim::AorReceiverSim::Make("AR-5000");
  select("AR-5000", rx);
  // Switched on first, so the check below proves that activation turns the signal bar off for this
  // model.
  st.frmMain.DownlinkRSSI.setEnabled(true);
  ActivateDownlinkRadio(st);
  // Activation tunes from the DDE frequency field in MHz: 435.8 becomes 435800000 Hz.
  EXPECT_EQ(rx->hz, 435800000);
  EXPECT_EQ(rx->mode, '0');
  EXPECT_EQ(rx->bandwidth, '3');
  EXPECT_FALSE(st.frmMain.DownlinkRSSI.enabled());
  // Updates read this other field, so the 1200 Hz step reaches the receiver although the DDE field
  // is unchanged.
  st.frmMain.DownlinkFreq.setText("435.8012");
  UpdateDownlink(st);
  EXPECT_EQ(rx->hz, 435801200);
  ParkDownlinkRadio(st);
  EXPECT_FALSE(rx->remote);
}

TEST_F(ReceiverRowsTest, Pcr1000ActivatesFollowsWithTheSignalBarAndParks) {
  auto rx = std::make_shared<sim::PcrSim>();
  // Set in advance; the bar shows it after the update has polled the receiver.
  rx->signal = 0x55;
  select("PCR-1000", rx);
  ActivateDownlinkRadio(st);
  EXPECT_TRUE(rx->powered);
  EXPECT_EQ(rx->hz, 435800000);
  EXPECT_EQ(rx->mode, "05");
  EXPECT_EQ(rx->filter, "02");
  EXPECT_EQ(rx->volume, 100);
  EXPECT_TRUE(st.frmMain.DownlinkRSSI.enabled());
  st.frmMain.DownlinkFreq.setText("435.7993");
  UpdateDownlink(st);
  EXPECT_EQ(rx->hz, 435799300);
  EXPECT_EQ(st.frmMain.DownlinkRSSI.value(), 0x55);
  ParkDownlinkRadio(st);
  // Parking powers this receiver down, whereas the AR-5000 is released from remote control.
  EXPECT_FALSE(rx->powered);
}

}  // namespace
}  // namespace vexo::radio
