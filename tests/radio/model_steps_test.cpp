// The shared steps the model tables offer to radio families: the TS-2000 VFO-B rule, the
// satellite-mode step, the transmit guard and the 300 MHz band choices, on a row of fake
// operations that record what they were asked.
#include <gtest/gtest.h>

#include <cmath>

#include "radio/activation.h"
#include "radio/frequency_update.h"
#include "radio/models/kenwood.h"
#include "radio/radio_fixture.h"
#include "radio/radio_models.h"
#include "station/device_status.h"

namespace vexo::testing {
namespace {

using V = std::vector<std::string>;
using radio::OpCall;
using radio::Step;
using radio::StepKind;
using radio::When;

// The arguments are VFO A, VFO B and the new frequency. B has to move only when it sits on the new
// frequency's band, and its target is then on a band that neither A nor the new frequency uses:
// with A on 145.9 MHz and B on 435.0 MHz, a new 436.5 MHz sends B to 29.5 MHz.
TEST(Ts2000VfoBTarget, MovesVfoBOffTheNewBand) {
  struct Case {
    double a, b, n;
    // Empty means VFO B may stay where it is.
    std::optional<double> target;
  } cases[] = {
      {145.9e6, 435.0e6, 436.5e6, 29.5e6},         // (V, U): any other pair
      {28.0e6, 145.9e6, 145.95e6, 436e6},          // (H, V)
      {435.0e6, 28.0e6, 29.0e6, 145.9e6},          // (U, H)
      {1268e6, 28.0e6, 29.0e6, 145.9e6},           // (L, H)
      {145.9e6, 435.0e6, 145.95e6, std::nullopt},  // the new band is not VFO-B's
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.target, radio::Ts2000VfoBTarget(c.a, c.b, c.n)) << c.a << " " << c.b << " " << c.n;
}

// What the fake operations were asked, and what they answer.
V calls;
// A double because every fake operation returns one; any test that sets it relies on SetUp to put
// it back to 0.
double pttOn = 0;
double vfoA = 145.9e6, vfoB = 435.0e6;

double rec(const std::string& what, OpCall&) {
  calls.push_back(what);
  return 0;
}
// Rounds to whole hertz, so a box text such as 435.1 MHz compares exactly as "Set 435100000".
double recHz(const std::string& what, OpCall& c) {
  return rec(what + " " + std::to_string(static_cast<long long>(std::llround(c.hz))), c);
}
double opA(OpCall& c) {
  return rec("A", c);
}
double opB(OpCall& c) {
  return rec("B", c);
}
double opTxA(OpCall& c) {
  return rec("ATX_BRX", c);
}
double opTxB(OpCall& c) {
  return rec("BTX_ARX", c);
}
double opSat(OpCall& c) {
  return rec("SatOff", c);
}
double opSet(OpCall& c) {
  return recHz("Set", c);
}
double opPtt(OpCall& c) {
  rec("PTT?", c);
  return pttOn;
}
double opReadA(OpCall& c) {
  rec("ReadA", c);
  return vfoA;
}
double opReadB(OpCall& c) {
  rec("ReadB", c);
  return vfoB;
}
// Only records the move: vfoB keeps its value, so a later activation in the same test reads the
// old frequency again.
double opMoveB(OpCall& c) {
  return recHz("MoveB", c);
}

class ModelSteps : public RadioFixture {
 protected:
  // Adds the fake row and points both channels at it by model name. The recorders are globals that
  // outlive each test, so they are reset here as well.
  void SetUp() override {
    {
      radio::ModelRow r;
      r.models = {"FAKE-1"};
      r.activateDownlink = {
          {StepKind::SatStep, opSat},
          {StepKind::StartC},
          {StepKind::Custom, opReadB, When::Always, 0, opReadA, opMoveB, radio::Ts2000VfoBRule},
          {StepKind::SetFreqAny, opSet}};
      // The handheld uplink: transmit band first, then the band the frequency goes to.
      r.activateUplink = {{StepKind::StartC},
                          {StepKind::Command, opB, When::BoxAbove300},
                          {StepKind::Command, opTxB, When::BoxAbove300},
                          {StepKind::Command, opA, When::BoxAtMost300},
                          {StepKind::Command, opTxA, When::BoxAtMost300},
                          {StepKind::Command, opB, When::BoxAtLeast300},
                          {StepKind::Command, opA, When::BoxBelow300},
                          {StepKind::SetFreqAny, opSet}};
      // This guard carries its own message, while the uplink guard below has none and falls back
      // to the text built from the model name; the transmit test expects both.
      radio::Step guard{StepKind::PttGuard, opPtt};
      guard.note = "Cannot update FT-817 PTT is ON, ";
      r.updateDownlink = {guard, {StepKind::SetFreqAny, opSet}};
      // The guard stands first so that a transmitting radio gets no band or frequency command. The
      // band here follows the tracking frequency, not the frequency box as in the activation.
      r.updateUplink = {{StepKind::PttGuard, opPtt},
                        {StepKind::Command, opB, When::DdeAtLeast300},
                        {StepKind::Command, opA, When::DdeBelow300},
                        {StepKind::SetFreqAny, opSet}};
      r.readUplink = {{StepKind::PttGuard, opPtt}, {StepKind::Read, opReadA}};
      station().models.add(r);  // this station's own table: no other test sees the row
    }
    calls.clear();
    pttOn = 0;
    station::Station& st = station();
    // Distinct non-zero handles stand in for activated radios; a parked channel has handle 0.
    for (radio::RadioChannel* ch : {&st.DownlinkChannel, &st.UplinkChannel}) {
      ch->Model = "FAKE-1";
      ch->Handle = ch == &st.DownlinkChannel ? 1 : 2;
    }
  }
};

// The first pass has the box off, so SatOff is absent, and 436.5 MHz meets VFO B on 435.0 MHz,
// which must leave before the frequency is set. In the second, 145.95 MHz is not on B's band: both
// VFOs are still read, but nothing moves.
TEST_F(ModelSteps, SatStepFollowsTheRadioWindowBoxAndVfoBMovesAway) {
  station::Station& st = station();
  st.frmMain.DownlinkDDEFreq.setText(" 436.5");
  st.frmRadio.RadioSatON.setValue(0);
  radio::ActivateDownlinkRadio(st);
  EXPECT_EQ((V{"ReadB", "ReadA", "MoveB 29500000", "Set 436500000"}), calls);
  calls.clear();
  st.frmRadio.RadioSatON.setValue(1);
  st.frmMain.DownlinkDDEFreq.setText(" 145.95");
  radio::ActivateDownlinkRadio(st);
  EXPECT_EQ((V{"SatOff", "ReadB", "ReadA", "Set 145950000"}), calls);
}

// Two independent choices run in turn, one for the transmit band and one for the band to be set,
// so 435.1 MHz selects B twice. Exactly 300 satisfies both "at most" and "at least", which is why
// the two choices differ there.
TEST_F(ModelSteps, BandChoicesAroundThreeHundredMegahertz) {
  station::Station& st = station();
  struct Case {
    const char* freq;
    V expected;
  } cases[] = {
      {" 300", {"A", "ATX_BRX", "B", "Set 300000000"}},  // exactly 300: A transmits, B is set
      {" 435.1", {"B", "BTX_ARX", "B", "Set 435100000"}},
      {" 145.9", {"A", "ATX_BRX", "A", "Set 145900000"}},
  };
  for (const Case& c : cases) {
    calls.clear();
    st.frmMain.UplinkDDEFreq.setText(c.freq);
    radio::ActivateUplinkRadio(st);
    EXPECT_EQ(c.expected, calls) << c.freq;
  }
}

TEST_F(ModelSteps, TransmitGuardHoldsUpdatesAndReads) {
  station::Station& st = station();
  st.frmMain.DownlinkFreq.setText(" 145.9");
  st.frmMain.UplinkFreq.setText(" 435.1");
  // The band step of the uplink update decides on this value once the guard lets it through.
  st.frmMain.UplinkDDEFreq.setText(" 435.1");
  pttOn = 1;
  // Drains earlier log lines, so the checks below see only what the guarded calls wrote.
  events();
  EXPECT_EQ(0, radio::UpdateDownlink(st));
  EXPECT_EQ(0, radio::UpdateUplink(st));
  EXPECT_EQ(0, radio::ReadUplinkFreq(st));
  // One question per call and nothing after it: each guard ended its step list.
  EXPECT_EQ((V{"PTT?", "PTT?", "PTT?"}), calls);
  V lines = events();
  EXPECT_TRUE(has(lines, "Cannot update FT-817 PTT is ON, "));
  EXPECT_TRUE(has(lines, "Couldn't update FAKE-1 PTT is ON , "));
  EXPECT_TRUE(has(lines, "Couldn't read freq. of FAKE-1 PTT is ON, "));
  // A read held back by the guard also returns 0, but must not be logged as a failed read.
  EXPECT_FALSE(has(lines, "Error reading freq. of FAKE-1 uplink radio, "));
  // The state the status line shows.
  EXPECT_TRUE(st.radio.DownlinkTransmitting);
  EXPECT_TRUE(st.radio.UplinkTransmitting);
  EXPECT_EQ(station::ReadDeviceStatuses(st).uplink.state, station::DeviceState::Transmitting);

  pttOn = 0;
  calls.clear();
  // The next update that finds the transmitter off clears the flag by itself, and the status
  // returns to Answering.
  EXPECT_EQ(1, radio::UpdateUplink(st));
  EXPECT_FALSE(st.radio.UplinkTransmitting);
  EXPECT_EQ(station::ReadDeviceStatuses(st).uplink.state, station::DeviceState::Answering);
  // The read answers from the fake VFO A, which the Set of 435.1 MHz before it did not change.
  EXPECT_EQ(145.9e6, radio::ReadUplinkFreq(st));
  EXPECT_EQ((V{"PTT?", "B", "Set 435100000", "PTT?", "ReadA"}), calls);
}

}  // namespace
}  // namespace vexo::testing
