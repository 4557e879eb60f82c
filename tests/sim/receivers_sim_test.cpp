// The simulated AOR and PCR-1000 receivers: what they answer and the state they keep, alone on
// the virtual clock and driven by the station's drivers through an activation, Doppler
// updates, the signal read and parking.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "drivers/aor_receivers.h"
#include "drivers/icom_pcr.h"
#include "drivers/port_test_support.h"
#include "sim/aor_receivers.h"
#include "sim/icom_pcr.h"
#include "sim/sim_serial.h"
#include "sim/virtual_time.h"

namespace vexo::sim {
namespace {

// A controller on COM1 talking to one device.
struct Line {
  // `d` has been moved from by the time the body runs, so the body uses `device`.
  explicit Line(std::shared_ptr<SimDevice> d) : device(std::move(d)) {
    serial.attach(1, device);
    port = serial.make(1);
    EXPECT_EQ(0, port->open({9600, 'N', 8, 1}));
  }
  // Writes `text` and returns everything heard during the next half second.
  std::string say(const std::string& text) {
    EXPECT_EQ(0, port->write(text));
    clock.sleepUntil(clock.now() + 0.5);
    return port->readAll();
  }

  // The order of these members matters: `serial` is built on `clock`, so the clock is constructed
  // first and destroyed last, and the port goes before the provider that made it.
  VirtualClock clock;
  SimSerialProvider serial{clock};
  std::shared_ptr<SimDevice> device;
  std::unique_ptr<platform::SerialPort> port;
};

// The commands build on each other: the RX status line shows the frequency and mode of the
// accepted sets, which proves that the refused MD9 and the eleven-digit RF left no trace.
TEST(AorReceiverSim, AnswersQueriesSetsAndRefusals) {
  for (const char* model : {"AR-8000", "AR-5000"}) {
    SCOPED_TRACE(model);
    std::shared_ptr<AorReceiverSim> rx = AorReceiverSim::Make(model);
    ASSERT_TRUE(rx);
    Line line(rx);
    EXPECT_EQ(line.say("RF0436500000\r"), "\r\n");
    EXPECT_EQ(line.say("RF\r"), "RF0436500000\r\n");
    EXPECT_EQ(line.say("MD3\r"), "\r\n");
    EXPECT_EQ(line.say("MD9\r"), "?\r\n");
    EXPECT_EQ(line.say("RF12345678901\r"), "?\r\n");  // eleven digits: refused, not tuned
    EXPECT_EQ(line.say("VB\r"), "\r\n");
    // Of these two models only the AR-5000 has a bandwidth setting: it lists BW in its status and
    // accepts BW4, which the AR-8000 refuses.
    const std::string bw = rx->model() == "AR-5000" ? " BW2" : "";
    EXPECT_EQ(line.say("RX\r\n"), "VB RF0436500000 ST000050 AU0 MD3" + bw + " AT0\r\n");
    EXPECT_EQ(line.say("BW4\r"), rx->model() == "AR-5000" ? "\r\n" : "?\r\n");
    EXPECT_TRUE(rx->remote);
    EXPECT_EQ(line.say("EX\r"), "\r\n");
    EXPECT_FALSE(rx->remote);
  }
}

TEST(AorReceiverSim, FaultsShapeTheAnswerAndRefusalsLeaveTheDial) {
  std::shared_ptr<AorReceiverSim> rx = AorReceiverSim::Make("AR-8000");
  Line line(rx);
  rx->faults.set(DeviceFaults::Mode::Silent, 1);
  EXPECT_EQ(line.say("RF0100000000\r"), "");
  rx->faults.set(DeviceFaults::Mode::Reject, 1);
  EXPECT_EQ(line.say("RF0100000000\r"), "?\r\n");
  // Still the start frequency, so neither the silent nor the rejected set before it was carried
  // out.
  EXPECT_EQ(rx->hz, 145900000);
  rx->faults.set(DeviceFaults::Mode::Garbled, 1);
  EXPECT_NE(line.say("RF\r"), "RF0145900000\r\n");
  // The answer is held back by 1 s: the half second inside `say` hears nothing, and 1 s more
  // brings the clock to 1.5 s after the write, when the answer has arrived whole.
  rx->faults.set(DeviceFaults::Mode::Late, 1, 1.0);
  EXPECT_EQ(line.say("RF\r"), "");
  line.clock.sleepUntil(line.clock.now() + 1.0);
  EXPECT_EQ(line.port->readAll(), "RF0145900000\r\n");
}

TEST(PcrSim, HearsOnlyPowerCommandsWhileOff) {
  auto rx = std::make_shared<PcrSim>();
  Line line(rx);
  EXPECT_EQ(line.say("K00436500000010200\r\n"), "");
  EXPECT_EQ(line.say("H1?\r\n"), "\nH100\r\n");
  EXPECT_EQ(line.say("H101\r\n"), "");
  EXPECT_TRUE(rx->powered);
  EXPECT_EQ(line.say("H1?\n"), "\nH101\r\n");  // a bare LF ends a command too
  // The tuning command sent while off was dropped, not kept for power-on: the dial is at its start
  // value and not at 436.5 MHz.
  EXPECT_EQ(rx->hz, 145900000);
}

TEST(PcrSim, TunesAcknowledgesAndReportsTheSignal) {
  auto rx = std::make_shared<PcrSim>();
  rx->powered = true;
  Line line(rx);
  struct Case {
    const char* command;
    const char* answer;
  } cases[] = {
      {"K00436500000010200", "G000"},
      {"K001458000000200", "G001"},    // no mode field
      {"K00145800000070200", "G001"},  // no mode 07
      {"K00145800000010500", "G001"},  // no filter 05
      {"J4080", "G000"},
      {"J41G0", "G001"},
      {"G300", "G000"},
  };
  // One receiver takes all rows in turn, so the checks after the loop also show that the refused
  // rows changed nothing: J41G0 is not a valid hex value and leaves the volume at the 0x80 set by
  // J4080.
  for (const Case& c : cases)
    EXPECT_EQ(line.say(std::string(c.command) + "\r\n"), "\n" + std::string(c.answer) + "\r\n")
        << c.command;
  EXPECT_EQ(rx->hz, 436500000);
  EXPECT_EQ(rx->mode, "01");
  EXPECT_EQ(rx->filter, "02");
  EXPECT_EQ(rx->volume, 0x80);
  EXPECT_FALSE(rx->autoUpdate);
  rx->signal = 0xA5;
  EXPECT_EQ(line.say("I1?\r\n"), "\nI1A5\r\n");
  rx->faults.set(DeviceFaults::Mode::Reject, 1);
  EXPECT_EQ(line.say("K00145800000050200\r\n"), "\nG001\r\n");
  EXPECT_EQ(rx->hz, 436500000);
}

// The drivers against the simulators, in the order the station uses them for a downlink.
class ReceiverDriverTest : public vexo::testing::PortStationTest {
 protected:
  void plug(std::shared_ptr<SimDevice> device) {
    sim.serial.attach(1, std::move(device));
    openHandle(1, 1);
    st.ports.CommandDelay[1] = 0.05;
  }
};

TEST_F(ReceiverDriverTest, AorActivationDopplerAndPark) {
  for (const char* model : {"AR-8000", "AR-5000"}) {
    SCOPED_TRACE(model);
    std::shared_ptr<AorReceiverSim> rx = AorReceiverSim::Make(model);
    plug(rx);
    const bool ar5000 = rx->model() == "AR-5000";
    drivers::AR8000RadioOn(ctx, 1);
    drivers::AR8000RadioSetFreq(ctx, 435801234, 1);
    if (ar5000) {
      drivers::AR5000RadioSetMode(ctx, "USB", 1);
      drivers::AR5000RadioSetBW(ctx, 2.4, 1);
    } else {
      drivers::AR8000RadioSetMode(ctx, "USB", 1);
    }
    EXPECT_TRUE(rx->remote);
    EXPECT_EQ(rx->hz, 435801234);
    // The driver turns names and widths into the receiver's codes: USB becomes '3', and on the
    // AR-5000 a width of 2.4 becomes '1'.
    EXPECT_EQ(rx->mode, '3');
    if (ar5000) {
      EXPECT_EQ(rx->bandwidth, '1');
    }
    // Seven steps falling through 435.8 MHz, from 435805000 to 435796000 Hz; each must reach the
    // dial exact to the hertz.
    for (long long hz = 435805000; hz > 435795000; hz -= 1500) {  // Doppler updates
      drivers::AR8000RadioSetFreq(ctx, static_cast<double>(hz), 1);
      EXPECT_EQ(rx->hz, hz);
    }
    drivers::AR8000RadioOff(ctx, 1);
    EXPECT_EQ(rx->vfo, 'A');
    EXPECT_FALSE(rx->remote);
    // Frees handle 1 and COM1 for the next model in the loop.
    st.ports.byHandle(1)->close();
  }
}

TEST_F(ReceiverDriverTest, PcrActivationDopplerSignalAndPark) {
  auto rx = std::make_shared<PcrSim>();
  plug(rx);
  EXPECT_EQ(drivers::ICPCRRadioReadRSSI(ctx, 1), 0) << "switched off: no answer";
  drivers::ICPCRRadioOn(ctx, 1);
  drivers::ICPCRRadioSet(ctx, 145825000, "FM", 15, 1);
  drivers::ICPCRRadioSetVol(ctx, 100, 1);
  EXPECT_TRUE(rx->powered);
  EXPECT_FALSE(rx->autoUpdate);
  EXPECT_EQ(rx->hz, 145825000);
  EXPECT_EQ(rx->mode, "05");
  EXPECT_EQ(rx->filter, "02");
  EXPECT_EQ(rx->volume, 100);
  for (int step = 0; step < 4; ++step) {  // Doppler updates, each followed by the signal bar
    const long long hz = 145825000 - 700 * step;
    // The signal takes 40, 90, 140 and 190, which are 28, 5A, 8C and BE in the hex digits of the
    // answer, so the driver must read letters as well as digits.
    rx->signal = 40 + 50 * step;
    drivers::ICPCRRadioSet(ctx, static_cast<double>(hz), "FM", 15, 1);
    EXPECT_EQ(rx->hz, hz);
    EXPECT_EQ(drivers::ICPCRRadioReadRSSI(ctx, 1), 40 + 50 * step);
  }
  rx->faults.set(DeviceFaults::Mode::Garbled, 1);
  // The signal is still 190 here, so the 0 is the driver's value for an unreadable answer, the
  // same as for no answer at all.
  EXPECT_EQ(drivers::ICPCRRadioReadRSSI(ctx, 1), 0);
  drivers::ICPCRRadioOff(ctx, 1);
  EXPECT_FALSE(rx->powered);
}

// The lower-case ar-5000 checks that MakeDevice finds a model whatever the case of its name.
TEST(ReceiverRegistry, EveryModelIsKnownByName) {
  for (const char* model : {"AR-8000", "ar-5000", "PCR-1000"}) {
    auto device = MakeDevice(model);
    ASSERT_TRUE(device) << model;
    EXPECT_TRUE(dynamic_cast<AorReceiverSim*>(device.get()) || dynamic_cast<PcrSim*>(device.get()))
        << model;
  }
}

}  // namespace
}  // namespace vexo::sim
