// The TrakBox dialogue against the simulated box on the virtual clock: command texts, reply
// classification, host mode, positions, radio commands, operator errors and the wait at exit.
#include "rotor/trakbox.h"

#include <gtest/gtest.h>

#include "rotor/rotor_context.h"
#include "rotor/rotor_io.h"
#include "rotor/trakbox.h"

#include <atomic>
#include <cmath>
#include <memory>

#include "rotor/rotor_positioning.h"
#include "rotor_fixture.h"

namespace vexo::rotor {
namespace {

// The TrakBox radio operations as the radio side calls them, on the box of handle `h`.
template <auto op, typename T>
void onBox(RotorContext& st, T value, int h) {
  op(drivers::DriverContext::of(st), TrakBoxOn(st, h), value);
}
void TBRadioSetRXFreq(RotorContext& st, double hz, int h) {
  onBox<drivers::TBRadioSetRXFreq>(st, hz, h);
}
void TBRadioSetTXFreq(RotorContext& st, double hz, int h) {
  onBox<drivers::TBRadioSetTXFreq>(st, hz, h);
}
void TBRadioSetRXMode(RotorContext& st, const std::string& mode, int h) {
  onBox<drivers::TBRadioSetRXMode>(st, mode, h);
}
void TBRadioSetTXMode(RotorContext& st, const std::string& mode, int h) {
  onBox<drivers::TBRadioSetTXMode>(st, mode, h);
}

using drivers::TBClassifyReply;
using drivers::TBFrequencyCommand;
using drivers::TBModeCommand;
using drivers::TBPositionCommand;
using testing::RotorFixture;
using Mode = sim::DeviceFaults::Mode;

TEST(TBCommands, PositionFrequencyAndModeTexts) {
  EXPECT_EQ("AZ210 EL60\r", TBPositionCommand(30, 120));  // folded back to 0..90
  EXPECT_EQ("AZ020 EL80\r", TBPositionCommand(200, 100));
  EXPECT_EQ("AZ006 EL00\r", TBPositionCommand(5.5, 0));  // 5.5 rounds to 6
  EXPECT_EQ("AZ360 EL90\r", TBPositionCommand(360, 90));
  EXPECT_EQ("FD14590000\r", TBFrequencyCommand('D', 145.9e6));
  EXPECT_EQ("FU43525000\r", TBFrequencyCommand('U', 435.25e6));
  EXPECT_EQ("FD129620000\r", TBFrequencyCommand('D', 1296.2e6));  // nine digits
  EXPECT_EQ("FD14590000\r", TBFrequencyCommand('D', 145900005));  // half to even
  EXPECT_EQ("FD14590002\r", TBFrequencyCommand('D', 145900015));
  EXPECT_EQ("FU00000001\r", TBFrequencyCommand('U', 10));
  // No sign and no overflow, whatever reaches the driver.
  EXPECT_EQ("FD00000000\r", TBFrequencyCommand('D', -145.9e6));
  EXPECT_EQ("FD00000000\r", TBFrequencyCommand('D', -1e20));
  EXPECT_EQ("FD00000000\r", TBFrequencyCommand('D', std::nan("")));
  const std::pair<const char*, const char*> modes[] = {
      {"USB", "MDUSB\r"}, {"lsb", "MDLSB\r"}, {"FM", "MDFM\r"}, {"fm-n", "MDFM\r"},
      {"FM-W", "MDFM\r"}, {"CW", "MD\r"},     {"", "MD\r"}};
  for (auto [mode, text] : modes) EXPECT_EQ(text, TBModeCommand('D', mode)) << mode;
  EXPECT_EQ("MUFM\r", TBModeCommand('U', "fm"));
}

TEST(TBClassifyReply, PromptErrorAndPositionReports) {
  struct Case {
    const char* received;
    const char* reply;
    bool missingEl;
  };
  const Case cases[] = {
      {"AZ=100/101.2 EL=20/19.5\r\nBox>>", "1020: 101.2 19.5", false},
      {"\r\nAZ=1/0 EL=2/.04\r\nBox>>", "1020: 0.0 0.0", false},
      {"\r\nBox>>", "01:", false},
      {"AZ=100/101.2 EL=20/19.5", "00:", false},  // no prompt
      {"", "00:", false},
      {"\r\nERROR\r\nBox>>", "02:", false},
      {"AZ=1/2 EL=3/4 Error\r\nBox>>", "02:", false},  // error wins over a report
      {"AZ=100/101.2\r\nBox>>", "01:", true},
      {"AZ=100 EL=20/19.5\r\nBox>>", "01:", true},  // no "/" after AZ=
  };
  for (const auto& c : cases) {
    bool missing = !c.missingEl;
    EXPECT_EQ(c.reply, TBClassifyReply(c.received, ".", &missing)) << c.received;
    EXPECT_EQ(c.missingEl, missing) << c.received;
  }
  EXPECT_EQ("1020: 101.2 19.5", TBClassifyReply("AZ=1/101,2 EL=2/19,5 Box>>", ","));
}

TEST(TBReplyNumber, AWordBeyondAnIntIsNoNumber) {
  EXPECT_EQ(1, drivers::TBReplyNumber("1 Box>>", "."));
  EXPECT_EQ(1020, drivers::TBReplyNumber("1020: 12.0 3.0", "."));
  EXPECT_EQ(0, drivers::TBReplyNumber("1E300 Box>>", "."));
  EXPECT_EQ(0, drivers::TBReplyNumber("-99999999999", "."));
}

class TrakBoxTest : public RotorFixture {
 protected:
  TrakBoxTest() { box_ = attach<sim::TrakBoxSim>(1); }
  void openBox(const std::string& pace = "0.01", const std::string& baud = "9600") {
    configure("TrakBox", "COM1");
    st().frmRotor.RotorPaceDelay.setText(pace);
    st().frmRotor.RotorBaud.setText(baud);
    rotor::OpenRotorPort(st());
  }
  int handle() { return st().ports.RotorHandle; }
  core::FrmMessage& message() { return st().frmMessage; }
  // Runs fn when the virtual clock reaches `when`, inside whatever wait is going on.
  void at(double when, std::function<void()> fn) { sim_.clock.schedule(when, std::move(fn)); }

  std::shared_ptr<sim::TrakBoxSim> box_;
};

TEST_F(TrakBoxTest, OpeningThePortSwitchesToHostMode) {
  openBox();
  EXPECT_TRUE(box_->hostMode);
  EXPECT_EQ("7", box_->received());
  EXPECT_TRUE(st().rotor.RotorReady);
  EXPECT_FALSE(message().visible());
}

TEST_F(TrakBoxTest, SilentBoxGetsThreeHostAttemptsAndOneMessage) {
  box_->faults.set(Mode::Silent);
  const double start = now();
  openBox();
  EXPECT_EQ("777", box_->received());
  EXPECT_NEAR(3 * (0.01 + 0.2), now() - start, 0.005);
  EXPECT_TRUE(message().visible());
  EXPECT_EQ("Comms. Error during\rTrakBox Set Host Mode", message().Label1.text());
  EXPECT_TRUE(st().rotor.RotorReady);
}

TEST_F(TrakBoxTest, PositionIsPacedFoldedAndAcknowledged) {
  openBox();
  box_->reportsBeforeAck = 2;  // reports are passed over until the acknowledgement
  box_->clearReceived();
  const double start = now();
  UpdateRotor(st(), 30, 120);
  EXPECT_EQ("AZ210 EL60\r", box_->received());
  EXPECT_GE(now() - start, 11 * 0.01);
  EXPECT_DOUBLE_EQ(210, box_->mount.targetAz());
  EXPECT_DOUBLE_EQ(60, box_->mount.targetEl());
  EXPECT_FALSE(message().visible());
  EXPECT_TRUE(st().rotor.RotorReady);
  EXPECT_EQ("", ports::ReadFromPort(st(), handle()));  // every reply was read
}

TEST_F(TrakBoxTest, PositionTimeOutShowsItsMessage) {
  openBox();
  box_->faults.set(Mode::Silent);
  const double start = now();
  TBRotorSetAzEl(st(), 10, 10, handle());
  EXPECT_NEAR(11 * 0.01 + 0.2, now() - start, 0.005);
  EXPECT_EQ("Comms. Error during\rTrakBox Set Az/El", message().Label1.text());
  EXPECT_TRUE(st().rotor.RotorReady);
}

TEST_F(TrakBoxTest, ReplyTimeOutCountsFromTheLastByteReceived) {
  openBox("0.01", "1200");  // 8.3 ms per byte: each character is out before the next
  st().ports.RotorTimeout = 0.05f;
  box_->reportsBeforeAck = 1;  // about 40 bytes: far longer than the time-out in total
  const double start = now();
  TBRotorSetAzEl(st(), 100, 10, handle());
  EXPECT_GT(now() - start, 0.25);
  EXPECT_FALSE(message().visible());

  box_->faults.set(Mode::Late, 1, 0.3);  // a gap longer than the time-out
  TBRotorSetAzEl(st(), 1, 1, handle());
  EXPECT_EQ("Comms. Error during\rTrakBox Set Az/El", message().Label1.text());
}

TEST_F(TrakBoxTest, ReportWithoutElevationHoldsTheRotorUntilTheOperatorCloses) {
  openBox();
  box_->reportsBeforeAck = 1;
  box_->reportWithoutEl = true;
  UpdateRotor(st(), 100, 10);
  EXPECT_TRUE(message().visible());
  EXPECT_EQ("Error: TrakBox comms.", message().Label1.text());
  EXPECT_FALSE(message().MessageTimer.enabled());  // shown directly: waits for the operator
  EXPECT_FALSE(st().rotor.RotorReady);

  box_->reportWithoutEl = false;
  const std::size_t before = box_->commands().size();
  sim_.loop.runFor(30);  // timers keep running meanwhile; the rotor stays held
  UpdateRotor(st(), 120, 10);
  EXPECT_EQ(before, box_->commands().size());

  message().OKButton.click();
  EXPECT_TRUE(st().rotor.RotorReady);
  UpdateRotor(st(), 120, 10);
  EXPECT_EQ("AZ120 EL10", box_->commands().back());
}

TEST_F(TrakBoxTest, RadioCommandsSetTheBoxAndReportFailures) {
  openBox();
  const int h = handle();
  st().ports.CommandDelay[h] = 0.1;
  TBRadioSetRXFreq(st(), 1296.2e6, h);
  TBRadioSetTXFreq(st(), 435.25e6, h);
  TBRadioSetRXMode(st(), "usb", h);
  TBRadioSetTXMode(st(), "FM-N", h);
  EXPECT_EQ(1296200000, box_->rxHz);
  EXPECT_EQ(435250000, box_->txHz);
  EXPECT_EQ("USB", box_->rxMode);
  EXPECT_EQ("FM", box_->txMode);
  EXPECT_FALSE(message().visible());

  TBRadioSetRXMode(st(), "CW", h);  // sent as the bare prefix; the box refuses it
  EXPECT_EQ("MD", box_->commands().back());
  EXPECT_EQ("Comms. Error during\rTrakBox Set RX Mode", message().Label1.text());
  EXPECT_TRUE(st().rotor.RotorReady);  // a radio exchange never holds the rotor
}

TEST_F(TrakBoxTest, ShutDownWaitsSixtySixTimeOutsForASilentBox) {
  openBox();
  box_->faults.set(Mode::Silent);
  const double start = now(), t = 0.2;
  bool shownEarly = true, shownAfterTenth = false;
  at(start + 9.5 * t, [&] { shownEarly = message().visible(); });
  at(start + 10.5 * t, [&] { shownAfterTenth = message().visible(); });
  TrakBoxShutdownWait(st());
  EXPECT_NEAR(66 * t, now() - start, 1e-6);
  EXPECT_FALSE(shownEarly);
  EXPECT_TRUE(shownAfterTenth);
  EXPECT_EQ("Waiting for answer from TrakBox\r\rStop Waiting?", message().Label1.text());
  EXPECT_FALSE(message().visible());
  sim_.clock.sleepUntil(now() + 0.01);
  EXPECT_EQ('Q', box_->received().back());
  EXPECT_FALSE(box_->hostMode);
}

TEST_F(TrakBoxTest, ShutDownWaitEndsOnOkOrOnAnAnswer) {
  openBox();
  box_->faults.set(Mode::Silent);
  const double start = now(), t = 0.2;
  at(start + 12.5 * t, [&] { message().OKButton.click(); });
  TrakBoxShutdownWait(st());
  EXPECT_NEAR(13 * t, now() - start, 1e-6);

  // An acknowledgement that comes late still ends the wait at its first read.
  box_->faults.set(Mode::None);
  TBRotorSetHost(st(), handle());
  box_->faults.set(Mode::Late, 1, 0.3);  // answers after the exchange gave up at 0.2 s
  TBRotorSetAzEl(st(), 10, 10, handle());
  const double waitStart = now();
  TrakBoxShutdownWait(st());
  EXPECT_LT(now() - waitStart, 0.2);
  sim_.clock.sleepUntil(now() + 0.01);  // the "Q" crosses the wire
  EXPECT_FALSE(box_->hostMode);
}

// In the program the engine thread is blocked in the wait, so the click itself arrives only
// afterwards; the view's latch, set at the click, ends the wait at the next read.
TEST_F(TrakBoxTest, ShutDownWaitEndsOnOkPressedWhileTheEngineIsBusy) {
  openBox();
  box_->faults.set(Mode::Silent);
  auto latch = std::make_shared<std::atomic<bool>>(false);
  message().setOkLatch(latch);
  const double start = now(), t = 0.2;
  at(start + 11.5 * t, [&] { latch->store(true); });
  TrakBoxShutdownWait(st());
  EXPECT_NEAR(12 * t, now() - start, 1e-6);
  EXPECT_EQ(message().answer(), "");  // the click event itself is still queued
  message().OKButton.click();
  EXPECT_FALSE(latch->load());
}

TEST_F(TrakBoxTest, ShutDownWaitOnlyForAnOpenTrakBox) {
  openBox();
  st().frmRotor.RotorType.setText("GS-232");
  box_->clearReceived();
  const double start = now();
  TrakBoxShutdownWait(st());
  EXPECT_EQ(start, now());
  EXPECT_EQ("", box_->received());
}

}  // namespace
}  // namespace vexo::rotor
