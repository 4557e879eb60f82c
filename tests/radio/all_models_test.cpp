// The whole set: every model of the radio window is activated, tuned through a pass and parked
// through its own simulator, chosen by auto-selection like any operator's radio (receivers for
// the downlink only). A model without rows of its own, or without a simulator, fails here.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "radio/models/family.h"
#include "radio/station_pass.h"
#include "rotor/frm_rotor.h"
#include "sim/aor_receivers.h"
#include "sim/icom_civ.h"
#include "sim/icom_pcr.h"
#include "sim/kenwood.h"
#include "sim/trakbox.h"
#include "sim/yaesu.h"

namespace vexo::testing {
namespace {

// Every frequency the simulated radio is tuned to, on any VFO, band or receiver, in Hz.
std::vector<double> Dials(sim::SimDevice& d) {
  std::vector<double> out;
  if (auto* r = dynamic_cast<sim::IcomCivSim*>(&d)) {
    for (const auto& rx : r->state.receivers)
      for (const auto& v : rx.vfo) out.push_back(static_cast<double>(v.hz));
  } else if (auto* r = dynamic_cast<sim::Ft847Sim*>(&d)) {
    out = {double(r->main.hz), double(r->satRx.hz), double(r->satTx.hz)};
  } else if (auto* r = dynamic_cast<sim::Ft817Sim*>(&d)) {
    out = {double(r->vfo[0].hz), double(r->vfo[1].hz)};
  } else if (auto* r = dynamic_cast<sim::Ft100Sim*>(&d)) {
    out = {double(r->vfo[0].hz), double(r->vfo[1].hz)};
  } else if (auto* r = dynamic_cast<sim::Vr5000Sim*>(&d)) {
    out = {double(r->main.hz), double(r->sub.hz)};
  } else if (auto* r = dynamic_cast<sim::Frg9600Sim*>(&d)) {
    out = {double(r->dial.hz)};
  } else if (auto* r = dynamic_cast<sim::KenwoodTsSim*>(&d)) {
    for (const auto& rx : r->rx)
      for (const auto& v : rx.vfo) out.push_back(v.hz);
  } else if (auto* r = dynamic_cast<sim::KenwoodHandheldSim*>(&d)) {
    out = {r->band[0].hz, r->band[1].hz};
  } else if (auto* r = dynamic_cast<sim::AorReceiverSim*>(&d)) {
    out = {double(r->hz)};
  } else if (auto* r = dynamic_cast<sim::PcrSim*>(&d)) {
    out = {double(r->hz)};
  } else if (auto* r = dynamic_cast<sim::TrakBoxSim*>(&d)) {
    out = {double(r->rxHz), double(r->txHz)};
  }
  return out;
}

// Whether some dial stands within `tolerance` Hz of `hz`.
bool TunedTo(sim::SimDevice& d, double hz, double tolerance) {
  for (double dial : Dials(d))
    if (std::abs(dial - hz) <= tolerance) return true;
  return false;
}

// The pass a model can work: the bands it covers, both directions on one radio.
struct Bands {
  double down, up;
};
Bands BandsOf(const std::string& model) {
  if (model == "IC-275" || model == "TS-711" || model == "IC-706" || model == "IC-746")
    return {145800000, 145950000};                                            // no 70 cm
  if (model == "IC-475" || model == "TS-811") return {435300000, 435100000};  // 70 cm only
  return {435300000, 145900000};
}

// Radios with one VFO in use at a time serve both directions only in split.
bool NeedsSplit(const std::string& model) {
  for (const char* m : {"IC-706", "IC-746", "IC-275", "IC-475", "FT-100", "FT-817", "FT-897"})
    if (model == m) return true;
  return false;
}

class AllModels : public StationPass, public ::testing::WithParamInterface<std::string> {};

TEST_P(AllModels, ActivatesTunesAndParksThroughItsOwnSimulator) {
  const std::string model = GetParam();
  const radio::ModelTable table = radio::BuiltInModels();
  const radio::ModelRow* row = table.find(model);
  ASSERT_NE(nullptr, row) << model << " has no rows of its own";
  const bool receiver = row->activateUplink.empty() && row->updateUplink.empty();
  const Bands bands = BandsOf(model);
  radio(1, model, 1,
        {{"Radio_AutoSelSats", "ALL"},
         {"Radio_AutoSelModes", "ALL"},
         {"Radio_AutoSelFreqs", "144-148 430-440"},
         {"Radio_AutoSelDownlink", "1"},
         {"Radio_AutoSelUplink", receiver ? "0" : "1"},
         {"Radio_Split", NeedsSplit(model) ? "1" : "0"}});
  if (model == "TrakBox") {  // the box tunes the radios on the rotor's line
    put("Config", "Rotor_mode", "TrakBox");
    put("Config", "Rotor_com", "COM1");
    put("Config", "Rotor_baud", "9600");
  }
  std::shared_ptr<sim::SimDevice> rig = attachDevice(1, model);
  ASSERT_TRUE(rig) << model << " has no simulator";
  station::Station& st = station();
  rotor::FrmRotor_Load(st);
  // The box in host mode already, as the rotor leaves it after a first pass (the satellite
  // change activates the radios before it opens the rotor's line and switches the box).
  if (auto* box = dynamic_cast<sim::TrakBoxSim*>(rig.get())) box->hostMode = true;
  startLoop(*rig, {'\0', 1});  // one byte per "command": only the amount matters here

  pass = {"AO-7", bands.down, bands.up, -50, 20, "USB", "LSB"};
  poll();
  sim_.clock.sleepUntil(sim_.clock.now() + 0.2);
  EXPECT_EQ(1, st.DownlinkChannel.Handle);
  EXPECT_EQ(receiver ? 0 : 1, st.UplinkChannel.Handle);
  EXPECT_FALSE(rig->received().empty()) << "nothing was sent at activation";

  // The Doppler moves for a while, then holds: the radio ends on the tracking frequencies
  // (within a radio's tuning step of 10 Hz, or the 5 kHz channels of the handhelds).
  const std::size_t before = rig->received().size();
  run(6);
  EXPECT_GT(rig->received().size(), before) << "the Doppler was not followed";
  pass.frozen = true;
  run(3);
  sim_.clock.sleepUntil(sim_.clock.now() + 0.2);
  const double tolerance = model == "TM-D700" || model == "TH-D7" ? 5000 : 10;
  EXPECT_TRUE(TunedTo(*rig, pass.downHz(), tolerance)) << "downlink " << pass.downHz();
  if (!receiver) EXPECT_TRUE(TunedTo(*rig, pass.upHz(), tolerance)) << "uplink " << pass.upHz();

  // The satellite sets: the radio is parked and its port released.
  satelliteSets();
  sim_.clock.sleepUntil(sim_.clock.now() + 0.2);
  EXPECT_EQ(0, st.DownlinkChannel.Handle);
  EXPECT_EQ(0, st.UplinkChannel.Handle);
  // (A radio serving both directions is parked once, as the uplink's.)
  EXPECT_TRUE(has(events(), "Parking " + model + (receiver ? " downlink" : " uplink") +
                                " radio on stream 1, "));
}

std::vector<std::string> WindowModels() {
  // Not "None", nor "Hamlib": the library's entry stands for whatever model the library drives
  // (its own tests run it against these simulators).
  std::vector<std::string> models;
  for (const std::string& m : radio::ModelList())
    if (m != "None" && m != "Hamlib") models.push_back(m);
  return models;
}

INSTANTIATE_TEST_SUITE_P(Window, AllModels, ::testing::ValuesIn(WindowModels()),
                         [](const auto& info) {
                           std::string name;
                           for (char c : info.param)
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

}  // namespace
}  // namespace vexo::testing
