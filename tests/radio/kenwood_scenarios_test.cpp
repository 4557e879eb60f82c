// The Kenwood rows of the model tables through each model's simulator on the virtual clock,
// driven by the whole station: a satellite appears (auto-selection activates one radio for
// both directions), the control loop sends Doppler updates with the master read back, the
// operator turns the master's dial, and the satellite sets (parking).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "core/text_helpers.h"
#include "radio/frequency_update.h"
#include "radio/radio_fixture.h"
#include "sim/kenwood.h"

namespace vexo::testing {
namespace {

using V = std::vector<std::string>;

// Eleven-digit frequency field.
std::string f11(double hz) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%011lld", static_cast<long long>(std::llround(hz)));
  return buf;
}
// The handhelds' 5 kHz channel of a frequency (the cases avoid exact half steps).
double channel(double hz) {
  return std::round(hz / 5000) * 5000;
}

sim::KenwoodTsSim& ts(sim::SimDevice& d) {
  return static_cast<sim::KenwoodTsSim&>(d);
}
sim::KenwoodHandheldSim& hh(sim::SimDevice& d) {
  return static_cast<sim::KenwoodHandheldSim&>(d);
}

// One model serving both directions of a satellite.
struct Case {
  const char* model;
  char terminator;
  double down0, up0;  // tracking frequencies at the start, Hz
  const char* downMode;
  const char* upMode;
  V activation;                   // the commands of both activations, in order
  V (*tick)(double d, double u);  // a steady tick's commands for new frequencies d and u (Hz)
  double& (*downDial)(sim::SimDevice&);  // where the radio holds each direction's frequency
  double& (*upDial)(sim::SimDevice&);
  bool readBack;       // the master is read back (the handhelds are not)
  bool rssiEnabled;    // the signal bar after the Doppler ticks ...
  int rssi;            // ... and its value
  bool parksDownlink;  // the downlink handler parks it too though it serves the uplink
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.model;
}

// FO-29 style: an inverting V/U transponder with its downlink on 70 cm.
const Case kCases[] = {
    {"TS-790",
     ';',
     435850000,
     145950000,
     "USB",
     "LSB",
     {"DC1;", "FA00435850000;", "MD2;", "DC0;", "FA00145950000;", "MD1;"},
     [](double d, double u) {
       return V{"DC1;", "FA;",  "DC0;",
                "FA;",  "DC1;", "FA" + f11(d) + ";",
                "SM;",  "DC0;", "FA" + f11(u) + ";"};
     },
     [](sim::SimDevice& d) -> double& { return ts(d).rx[1].vfo[0].hz; },  // sub band
     [](sim::SimDevice& d) -> double& { return ts(d).rx[0].vfo[0].hz; },  // main band
     true,
     true,
     9 * 17,
     false},
    // Satellite mode; VFO B was on the new downlink's band (V, U): it goes to 29.5 MHz first.
    {"TS-2000",
     ';',
     435850000,
     145950000,
     "USB",
     "LSB",
     {"FT1;", "SA1010000;", "FB;", "FA;", "FB00029500000;", "FA00435850000;", "MD2;", "FT1;",
      "SA1011000;", "FB00145950000;", "MD1;"},
     [](double d, double u) {
       return V{"FA;", "FB;", "FA" + f11(d) + ";", "SM1;", "FB" + f11(u) + ";"};
     },
     [](sim::SimDevice& d) -> double& { return ts(d).rx[0].vfo[0].hz; },
     [](sim::SimDevice& d) -> double& { return ts(d).rx[0].vfo[1].hz; },
     true,
     true,
     5 * 17,
     true},
    // One single-band radio in split: the uplink on VFO B, its mode set between FN1 and FN0.
    // The downlink's start finds no uplink radio yet (SP0), the uplink's finds one port (SP1).
    {"TS-711",
     ';',
     145800000,
     145990000,
     "FM",
     "FM",
     {"FA;", "SP0;", "FN0;", "FN1;", "FN0;", "FN0;", "MD4;", "SP0;", "FA00145800000;", "FA;",
      "SP1;", "FN0;", "FN1;", "FN0;", "FN1;", "MD4;", "FN0;", "SP1;", "FB00145990000;"},
     [](double d, double u) {
       return V{"FA;", "FB;", "FA" + f11(d) + ";", "FB" + f11(u) + ";"};
     },
     [](sim::SimDevice& d) -> double& { return ts(d).rx[0].vfo[0].hz; },
     [](sim::SimDevice& d) -> double& { return ts(d).rx[0].vfo[1].hz; },
     true,
     false,
     127,
     false},
    {"TS-811",
     ';',
     437800000,
     435300000,
     "USB",
     "LSB",
     {"FA;", "SP0;", "FN0;", "FN1;", "FN0;", "FN0;", "MD2;", "SP0;", "FA00437800000;", "FA;",
      "SP1;", "FN0;", "FN1;", "FN0;", "FN1;", "MD1;", "FN0;", "SP1;", "FB00435300000;"},
     [](double d, double u) {
       return V{"FA;", "FB;", "FA" + f11(d) + ";", "FB" + f11(u) + ";"};
     },
     [](sim::SimDevice& d) -> double& { return ts(d).rx[0].vfo[0].hz; },
     [](sim::SimDevice& d) -> double& { return ts(d).rx[0].vfo[1].hz; },
     true,
     false,
     127,
     false},
    // SO-50 style FM: the downlink on band B (received while A transmits), its frequency left
    // to the first update; the uplink on band A.
    {"TM-D700",
     '\r',
     436795000,
     145850000,
     "FM",
     "FM",
     {"BC 1,0\r", "DTB 2\r", "CT 0\r", "TO 0\r", "ARO 0\r", "SFT 0\r", "BC 0,1\r", "DTB 2\r",
      "CT 0\r", "TO 0\r", "ARO 0\r", "SFT 0\r", "BC 0,1\r", "FQ 00145850000,0\r"},
     [](double d, double u) {
       return V{"BC 1,0\r", "FQ " + f11(channel(d)) + ",0\r", "BC 0,1\r",
                "FQ " + f11(channel(u)) + ",0\r"};
     },
     [](sim::SimDevice& d) -> double& { return hh(d).band[1].hz; },
     [](sim::SimDevice& d) -> double& { return hh(d).band[0].hz; },
     false,
     false,
     0,
     false},
    {"TH-D7",
     '\r',
     436795000,
     145850000,
     "FM",
     "FM",
     {"BC 1,0\r", "DTB 2\r", "CT 0\r", "TO 0\r", "ARO 0\r", "SFT 0\r", "BC 0,1\r", "DTB 2\r",
      "CT 0\r", "TO 0\r", "ARO 0\r", "SFT 0\r", "BC 0,1\r", "FQ 00145850000,0\r"},
     [](double d, double u) {
       return V{"BC 1,0\r", "FQ " + f11(channel(d)) + ",0\r", "BC 0,1\r",
                "FQ " + f11(channel(u)) + ",0\r"};
     },
     [](sim::SimDevice& d) -> double& { return hh(d).band[1].hz; },
     [](sim::SimDevice& d) -> double& { return hh(d).band[0].hz; },
     false,
     false,
     0,
     false},
};

class KenwoodScenario : public RadioFixture, public ::testing::WithParamInterface<Case> {
 protected:
  core::FrmMain& w() { return station().frmMain; }

  // Doppler of the pass, Hz per control-loop tick.
  static constexpr double kDownStep = -1200, kUpStep = 400;
  double downHz(int t) const { return GetParam().down0 + kDownStep * t; }
  double upHz(int t) const { return GetParam().up0 + kUpStep * t; }

  // One reading of the tracking program at tick t; a new satellite name runs the change.
  void track(int t) {
    const Case& c = GetParam();
    w().DownlinkDDEFreq.setText(core::NumberText(downHz(t) / 1e6));
    w().UplinkDDEFreq.setText(core::NumberText(upHz(t) / 1e6));
    w().DownlinkMode.setText(c.downMode);
    w().UplinkMode.setText(c.upMode);
    w().Elevation.setText(" 30");
    w().Satellite.setText("SAT-1");
  }
  // The last commands may still be on the wire (the TS-711 writes without waiting): the
  // wire is given time to carry them before the radio is looked at.
  void settle() { sim_.clock.sleepUntil(sim_.clock.now() + 0.1); }
  void tick() {
    w().RadioControlLoopTimer.onTick();
    settle();
  }
  V sent(sim::SimDevice& d) {
    settle();
    return commands(d, Framing{GetParam().terminator});
  }
};

TEST_P(KenwoodScenario, ActivatesTracksReadsBackAndParks) {
  const Case& c = GetParam();
  radio(1, c.model, 1,
        {{"Radio_AutoSelSats", "ALL"},
         {"Radio_AutoSelModes", "ALL"},
         {"Radio_AutoSelFreqs", "ALL"},
         {"Radio_AutoSelDownlink", "1"},
         {"Radio_AutoSelUplink", "1"}});
  std::shared_ptr<sim::SimDevice> rig = attachDevice(1, c.model);
  ASSERT_NE(rig, nullptr);
  if (auto* r = dynamic_cast<sim::KenwoodTsSim*>(rig.get())) r->meter[1] = 9;
  if (std::string(c.model) == "TS-2000") ts(*rig).meter[1] = 5;
  station::Station& st = station();
  w().SliderDownlink.setValue(1);
  w().TrackRev.setValue(1);

  // The satellite appears: one port for both directions, both activated.
  track(0);
  EXPECT_EQ(c.activation, sent(*rig));
  EXPECT_EQ(1, st.DownlinkChannel.Handle);
  EXPECT_EQ(1, st.UplinkChannel.Handle);
  EXPECT_EQ(core::NumberText(c.down0 / 1e6), w().DownlinkFreq.text());
  EXPECT_EQ(core::NumberText(c.up0 / 1e6), w().UplinkFreq.text());
  EXPECT_EQ(0, st.radio.DownlinkOffset);
  EXPECT_EQ(0, st.radio.UplinkOffset);
  V lines = events();
  EXPECT_TRUE(has(lines, std::string("Activating ") + c.model + " downlink radio on stream 1, "));
  EXPECT_TRUE(has(lines, std::string("Activating ") + c.model + " uplink radio on stream 1, "));

  // Doppler: each tick reads the master (and the follower) back and sends both radios their
  // new frequencies.
  for (int t = 1; t <= 3; ++t) {
    track(t);
    tick();
    EXPECT_EQ(c.tick(downHz(t), upHz(t)), sent(*rig)) << "tick " << t;
  }
  const double round = c.readBack ? 1 : 5000;  // the handhelds tune in 5 kHz channels
  EXPECT_EQ(std::round(downHz(3) / round) * round, c.downDial(*rig));
  EXPECT_EQ(std::round(upHz(3) / round) * round, c.upDial(*rig));
  EXPECT_EQ(c.rssiEnabled, w().DownlinkRSSI.enabled());
  EXPECT_EQ(c.rssi, w().DownlinkRSSI.value());
  lines = events();
  EXPECT_EQ(!c.readBack, has(lines, std::string("Not supported reading freq. of ") + c.model +
                                        " downlink radio, "));

  // The operator turns the downlink dial down 1 kHz while the Doppler stands still. Read
  // back, the turn moves both offsets (reverse tracking) and the uplink follows a tick later;
  // the handhelds cannot tell, and their next update puts the radio back on the tracking
  // frequency.
  c.downDial(*rig) -= 1000;
  track(3);
  tick();
  track(3);
  tick();
  const double shift = c.readBack ? 1000 : 0;
  EXPECT_EQ(-shift, st.radio.DownlinkOffset);
  EXPECT_EQ(shift, st.radio.UplinkOffset);
  EXPECT_EQ(std::round((upHz(3) + shift) / round) * round, c.upDial(*rig));  // followed
  track(4);
  tick();
  EXPECT_EQ(std::round((downHz(4) - shift) / round) * round, c.downDial(*rig));
  EXPECT_EQ(std::round((upHz(4) + shift) / round) * round, c.upDial(*rig));
  EXPECT_EQ(core::NumberText((upHz(4) + shift) / 1e6), w().UplinkFreq.text());
  sent(*rig);
  events();

  // The satellite sets: nothing of this family is commanded to park.
  w().Satellite.setText("NO SATELLITE");
  EXPECT_EQ(V{}, sent(*rig));
  lines = events();
  EXPECT_TRUE(has(lines, std::string("Parking ") + c.model + " uplink radio on stream 1, "));
  EXPECT_EQ(c.parksDownlink,
            has(lines, std::string("Parking ") + c.model + " downlink radio on stream 1, "));
  if (c.parksDownlink) {
    EXPECT_FALSE(w().DownlinkRSSI.enabled());
    EXPECT_EQ(0, w().DownlinkRSSI.value());
  }
  EXPECT_EQ(0, st.DownlinkChannel.Handle);
  EXPECT_EQ(0, st.UplinkChannel.Handle);
}

INSTANTIATE_TEST_SUITE_P(Models, KenwoodScenario, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.model;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

class KenwoodRows : public RadioFixture {
 protected:
  core::FrmMain& w() { return station().frmMain; }
  V sent(sim::SimDevice& d) {
    sim_.clock.sleepUntil(sim_.clock.now() + 0.1);  // the TS-711 writes without waiting
    return commands(d, Framing{';'});
  }
};

// With no uplink frequency from the tracking program the TS-2000 uplink starts from VFO B,
// where it is tuned and read back; VFO A is the downlink's (and in satellite mode the radio
// refuses a VFO B on VFO A's band).
TEST_F(KenwoodRows, Ts2000UplinkWithoutTrackingFrequencyStartsFromVfoB) {
  radio(1, "TS-2000", 1);
  std::shared_ptr<sim::SimDevice> rig = attachDevice(1, "TS-2000");
  station::Station& st = station();
  w().DownlinkDDEFreq.setText(" 145.95");
  w().DownlinkMode.setText("FM");
  w().DownlinkIndex.setText("1");
  EXPECT_EQ((V{"FT1;", "SA1010000;", "FB;", "FA;", "FA00145950000;", "MD4;"}), sent(*rig));
  w().UplinkIndex.setText("1");
  EXPECT_EQ((V{"FT1;", "SA1011000;", "FB;", "FB00435800000;"}), sent(*rig));
  EXPECT_EQ(" 435.8", w().UplinkFreq.text());
  EXPECT_EQ(0, st.radio.UplinkOffset);  // no tracking frequency yet: no offset from one
  EXPECT_EQ(145950000, ts(*rig).rx[0].vfo[0].hz);
  EXPECT_EQ(435800000, radio::ReadUplinkFreq(st));
}

// A TS-711 downlink and a TS-811 uplink on ports of their own: no split, the uplink's mode
// and frequency on its VFO A, and read back from there.
TEST_F(KenwoodRows, Ts711AndTs811OnTheirOwnPorts) {
  radio(1, "TS-711", 1);
  radio(2, "TS-811", 2);
  std::shared_ptr<sim::SimDevice> down = attachDevice(1, "TS-711");
  std::shared_ptr<sim::SimDevice> up = attachDevice(2, "TS-811");
  station::Station& st = station();
  w().DownlinkDDEFreq.setText(" 145.85");
  w().DownlinkMode.setText("USB");
  w().UplinkDDEFreq.setText(" 435.15");
  w().UplinkMode.setText("LSB");
  w().DownlinkIndex.setText("1");
  w().UplinkIndex.setText("2");
  EXPECT_EQ((V{"FA;", "SP0;", "FN0;", "FN1;", "FN0;", "FN0;", "MD2;", "SP0;", "FA00145850000;"}),
            sent(*down));
  EXPECT_EQ((V{"FA;", "SP0;", "FN0;", "FN1;", "FN0;", "FN0;", "MD1;", "SP0;", "FA00435150000;"}),
            sent(*up));
  EXPECT_FALSE(w().DownlinkRSSI.enabled());  // the start shows 127 on a disabled bar
  EXPECT_EQ(127, w().DownlinkRSSI.value());

  w().UplinkFreq.setText(" 435.1512");
  EXPECT_EQ(1, radio::UpdateUplink(st));
  EXPECT_EQ((V{"FA00435151200;"}), sent(*up));
  EXPECT_EQ(435151200, radio::ReadUplinkFreq(st));
  EXPECT_EQ((V{"FA;"}), sent(*up));
  EXPECT_TRUE(sent(*down).empty());
}

}  // namespace
}  // namespace vexo::testing
