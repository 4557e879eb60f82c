// The receivers through the whole station, each on its own simulator and the virtual clock:
// chosen for the downlink when the satellite appears, switched on and tuned, retuned to the
// Doppler every tick (with the signal bar where the receiver reports one), and parked when the
// satellite sets. Receivers serve the downlink only and are never read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "radio/models/family.h"
#include "radio/station_pass.h"
#include "sim/aor_receivers.h"
#include "sim/icom_pcr.h"
#include "sim/yaesu.h"

namespace vexo::testing {
namespace {

using V = std::vector<std::string>;

// A command as the test shows it; `mask` leaves out the digits that move with the Doppler.
using Show = std::string (*)(const std::string& command, bool mask);

std::string text(const std::string& c, bool mask) {  // CR (LF) ended text commands
  std::string t = c.substr(0, c.find_first_of("\r\n"));
  return mask ? t.substr(0, 2) : t;
}
std::string block(const std::string& c, bool mask) {  // Yaesu: four parameters, opcode
  return mask && static_cast<unsigned char>(c[4]) == 0x01 ? "F 01" : Hex(c);
}
std::string opcodeFirst(const std::string& c, bool mask) {  // FRG-9600: opcode, four bytes
  return mask && c[0] == 0x0A ? "0A F" : Hex(c);
}

struct Receiver {
  const char* model;
  StationPass::Framing framing;
  Show show;
  V activation;
  V tick;  // a tick while the Doppler moves, frequency digits masked
  V park;
  bool barOn;  // the signal bar after activation (enabled before it)
  long long (*dial)(sim::SimDevice&);
  void (*setSignal)(sim::SimDevice&);  // a strong signal, for receivers with a meter ...
  int bar;                             // ... as the bar then shows it
  bool (*parked)(sim::SimDevice&);
};

void PrintTo(const Receiver& c, std::ostream* os) {
  *os << c.model;
}

sim::AorReceiverSim& aor(sim::SimDevice& d) {
  return static_cast<sim::AorReceiverSim&>(d);
}
sim::PcrSim& pcr(sim::SimDevice& d) {
  return static_cast<sim::PcrSim&>(d);
}
sim::Vr5000Sim& vr(sim::SimDevice& d) {
  return static_cast<sim::Vr5000Sim&>(d);
}

// The profile's FM filter is 15 kHz and its volume 100; the pass is 145.8 MHz FM.
const Receiver kAr8000{"AR-8000",
                       {'\r', 0},
                       text,
                       {"ST000050", "RF0145800000", "MD1"},
                       {"RF"},
                       {"VA", "EX"},
                       false,
                       [](sim::SimDevice& d) { return aor(d).hz; },
                       nullptr,
                       0,
                       [](sim::SimDevice& d) { return !aor(d).remote; }};
const Receiver kAr5000{"AR-5000",     {'\r', 0},
                       text,          {"ST000050", "RF0145800000", "MD0", "BW3"},
                       {"RF"},        {"VA", "EX"},
                       false,         kAr8000.dial,
                       nullptr,       0,
                       kAr8000.parked};
const Receiver kPcr1000{"PCR-1000",
                        {'\n', 0},
                        text,
                        {"H101", "G300", "J4380", "K00145800000050200", "J4064"},
                        {"K0", "I1"},
                        {"H100"},
                        true,
                        [](sim::SimDevice& d) { return pcr(d).hz; },
                        [](sim::SimDevice& d) { pcr(d).signal = 0xC8; },
                        200,
                        [](sim::SimDevice& d) { return !pcr(d).powered; }};
// CAT on, the main receiver tuned (binary 10 Hz count) and set to FM; parking sends nothing,
// so CAT stays on.
const Receiver kVr5000{"VR-5000",
                       {'\0', 5},
                       block,
                       {"00 00 00 00 00", "00 DE 79 20 01", "08 21 00 00 07"},
                       {"F 01", "00 00 00 00 E7"},
                       {},
                       true,
                       [](sim::SimDevice& d) { return vr(d).main.hz; },
                       [](sim::SimDevice& d) { vr(d).sMeter = 16; },
                       132,  // 16 x 8.226
                       [](sim::SimDevice& d) { return vr(d).cat; }};
// Only the mode at activation (the first retune brings the frequency); parking sends nothing.
const Receiver kFrg9600{"FRG-9600",
                        {'\0', 5},
                        opcodeFirst,
                        {"16 00 00 00 00"},
                        {"0A F"},
                        {},
                        true,  // left as it was
                        [](sim::SimDevice& d) { return static_cast<sim::Frg9600Sim&>(d).dial.hz; },
                        nullptr,
                        0,
                        [](sim::SimDevice&) { return true; }};

class ReceiverScenario : public StationPass, public ::testing::WithParamInterface<Receiver> {
 protected:
  V shown(const V& commands, bool mask = false) const {
    V out;
    for (const std::string& c : commands) out.push_back(GetParam().show(c, mask));
    return out;
  }
};

TEST_P(ReceiverScenario, SwitchesOnTracksTheDownlinkAndParks) {
  const Receiver& c = GetParam();
  radio(1, c.model, 1,
        {{"Radio_fmfilter", "15"},
         {"Radio_Volume", "100"},
         {"Radio_AutoSelSats", "ALL"},
         {"Radio_AutoSelModes", "FM"},
         {"Radio_AutoSelFreqs", "144-148"},
         {"Radio_AutoSelDownlink", "1"}});
  std::shared_ptr<sim::SimDevice> rx = attachDevice(1, c.model);
  ASSERT_TRUE(rx);
  station::Station& st = station();
  startLoop(*rx, c.framing);
  w().DownlinkRSSI.setEnabled(true);
  if (c.setSignal) c.setSignal(*rx);

  pass = {"ISS", 145800000, 0, -70, 0, "FM", ""};
  poll();
  EXPECT_EQ(c.activation, shown(between(*rx, c.framing)));
  EXPECT_EQ(1, st.DownlinkChannel.Handle);
  EXPECT_EQ(0, st.UplinkChannel.Handle);
  EXPECT_EQ(" 145.8", w().DownlinkFreq.text());
  EXPECT_EQ(0, st.radio.DownlinkOffset);

  // Doppler: every tick retunes the receiver and, where it has a meter, reads the signal (the
  // first tick comes before the first Doppler step).
  run(6);
  ASSERT_GE(ticks.size(), 4u);
  for (std::size_t i = 1; i + 1 < ticks.size(); ++i) EXPECT_EQ(c.tick, shown(ticks[i], true));
  pass.frozen = true;
  run(2);
  sim_.clock.sleepUntil(sim_.clock.now() + 0.1);  // the last command off the wire
  EXPECT_EQ(pass.downHz(), c.dial(*rx));
  EXPECT_EQ(core::NumberText(pass.downHz() / 1e6), w().DownlinkFreq.text());
  EXPECT_EQ(c.barOn, w().DownlinkRSSI.enabled());
  EXPECT_EQ(c.bar, w().DownlinkRSSI.value());
  EXPECT_TRUE(has(events(),
                  std::string("Not supported reading freq. of ") + c.model + " downlink radio, "));

  // The satellite sets: parked, the bar off and empty.
  between(*rx, c.framing);
  satelliteSets();
  EXPECT_EQ(c.park, shown(between(*rx, c.framing)));
  EXPECT_TRUE(c.parked(*rx));
  EXPECT_TRUE(has(events(), std::string("Parking ") + c.model + " downlink radio on stream 1, "));
  EXPECT_FALSE(w().DownlinkRSSI.enabled());
  EXPECT_EQ(0, w().DownlinkRSSI.value());
  EXPECT_EQ(0, st.DownlinkChannel.Handle);
}

INSTANTIATE_TEST_SUITE_P(Models, ReceiverScenario,
                         ::testing::Values(kAr8000, kAr5000, kPcr1000, kVr5000, kFrg9600),
                         [](const auto& info) {
                           std::string name = info.param.model;
                           name.erase(name.find('-'), 1);
                           return name;
                         });

// Every model of the radio window can be tried without hardware: vexodde-sim names them all.
TEST(SimulatorList, NamesEveryModelOfTheRadioWindow) {
  FILE* p = popen(VEXO_BUILD_DIR "/vexodde-sim --list", "r");
  ASSERT_NE(nullptr, p);
  V listed;
  char line[128];
  while (std::fgets(line, sizeof line, p)) listed.push_back(text(line, false));
  EXPECT_EQ(0, pclose(p));
  V models = radio::ModelList();
  ASSERT_EQ("None", models.front());
  for (std::size_t i = 1; i < models.size(); ++i)
    if (models[i] != "Hamlib")  // the library's entry: any model the library knows
      EXPECT_TRUE(std::count(listed.begin(), listed.end(), models[i])) << models[i];
}

}  // namespace
}  // namespace vexo::testing
