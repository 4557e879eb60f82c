// A station with simulated radios of any family and a recording parallel port, for the radio
// engine. attach() puts the simulator of a model (by name, from the simulator registry) on a
// COM port; commands() splits what a device received into its commands, by terminator or by
// fixed length; the CI-V helpers name CI-V frames readably.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/device_sim.h"
#include "sim/icom_civ.h"
#include "sim/parallel_recorder.h"
#include "sim/rotor_gs232.h"
#include "support/station_fixture.h"

namespace vexo::testing {

// A CI-V frame addressed to a radio, as a short readable name: "Main", "Sub", "VFOA",
// "Split on", "Freq 145900000", "Mode 01", "Read freq", ...
inline std::string CivName(const std::string& frame) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(frame[i]); };
  std::string data = frame.substr(5, frame.size() - 6);
  auto d = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
  char buf[16];
  switch (b(4)) {
    case 0x02:
      return "Read edges";
    case 0x03:
      return "Read freq";
    case 0x05:
      return "Freq " + std::to_string(sim::CivDecodeBcd(data));
    case 0x06:
      std::snprintf(buf, sizeof buf, "Mode %02X", d(0));
      return buf;
    case 0x07:
      if (data.empty()) return "VFO";
      switch (d(0)) {
        case 0x00:
          return "VFOA";
        case 0x01:
          return "VFOB";
        case 0xB0:
          return "M<>S";
        case 0xD0:
          return "Main";
        case 0xD1:
          return "Sub";
      }
      break;
    case 0x08:
      return "Mem";
    case 0x0F:
      return d(0) == 0x01 ? "Split on" : "Split off";
    case 0x18:
      return d(0) == 0x01 ? "On" : "Off";
  }
  std::snprintf(buf, sizeof buf, "Cmd %02X", b(4));
  return buf;
}

class RadioFixture : public StationFixture {
 protected:
  RadioFixture() {
    auto s = sim_.services();
    services_ = std::make_unique<platform::Services>(platform::Services{
        s.clock, s.loop, s.settings, s.serial, parallel_, s.dde, s.desktop, s.tcp, s.files});
  }

  station::Station& station() {
    if (!station_) {
      station_ = std::make_unique<station::Station>(*services_, dir_);
      station_->frmRadio.CheckLog.setValue(1);  // event lines are part of what we check
    }
    return *station_;
  }

  // A radio profile: enabled, on COM `com`, fast timing, bidirectional.
  void radio(int n, const std::string& model, int com,
             std::map<std::string, std::string> extra = {}) {
    std::string s = "Rig" + std::to_string(n);
    std::map<std::string, std::string> keys = {{"Radio_enable", "1"},
                                               {"Radio_model", model},
                                               {"Radio_port", "COM" + std::to_string(com)},
                                               {"Radio_baud", "9600"},
                                               {"Radio_bidir", "1"},
                                               {"Radio_Control_delay", "20"},
                                               {"Radio_Reply_Timeout", "100"},
                                               {"Radio_delay", "1000"}};
    for (auto& [k, v] : extra) keys[k] = v;
    for (auto& [k, v] : keys) put(s, k, v);
    if (auto row = sim::FindCivModel(model)) {
      char addr[8];
      std::snprintf(addr, sizeof addr, "%X", row->address);
      if (!extra.count("Radio_address")) put(s, "Radio_address", addr);
    }
  }

  // A GS-232 rotor on COM `com` ("Auto update", step 1, park 180/0) and the link format
  // "Hamlib NET": the station Gpredict and other Hamlib NET clients drive.
  std::shared_ptr<sim::Gs232Sim> hamlibNetWithGs232(int com) {
    put("Config", "Rotor_mode", "GS-232");
    put("Config", "Rotor_com", "COM" + std::to_string(com));
    put("Config", "Rotor_baud", "9600");
    put("Config", "Rotor_step", "1");
    put("Config", "Rotor_AzPark", "180");
    put("Config", "Rotor_ElPark", "0");
    put("Config", "Rotor_Auto", "1");
    put("Config", "Dde_format", "Hamlib NET");
    auto rotor = std::make_shared<sim::Gs232Sim>();
    sim_.serial.attach(com, rotor);
    return rotor;
  }

  std::shared_ptr<sim::IcomCivSim> attach(int com, const std::string& model) {
    auto r = sim::IcomCivSim::Make(model);
    sim_.serial.attach(com, r);
    return r;
  }
  // The simulator of any registered model on COM `com`.
  std::shared_ptr<sim::SimDevice> attachDevice(int com, const std::string& model) {
    std::shared_ptr<sim::SimDevice> d = sim::MakeDevice(model);
    EXPECT_NE(d, nullptr) << "no simulator for " << model;
    if (d) sim_.serial.attach(com, d);
    return d;
  }
  // How a family's commands are told apart in a byte stream.
  struct Framing {
    char terminator = '\0';  // commands end with this byte ...
    std::size_t length = 0;  // ... or are blocks of this many bytes
  };
  // The commands a device received since the last call.
  std::vector<std::string> commands(sim::SimDevice& d, Framing framing) {
    std::vector<std::string> out;
    const std::string& r = d.received();
    std::size_t& at = split_[&d];
    while (at < r.size()) {
      std::size_t end = framing.length ? at + framing.length : r.find(framing.terminator, at);
      if (end == std::string::npos || end > r.size() || (framing.length == 0 && end + 1 > r.size()))
        break;
      if (framing.length == 0) ++end;
      out.push_back(r.substr(at, end - at));
      at = end;
    }
    return out;
  }

  // Names of the frames the radio received since the last call.
  std::vector<std::string> heard(sim::IcomCivSim& r) {
    std::vector<std::string> out;
    const auto& f = r.frames();
    std::size_t& seen = seen_[&r];
    for (; seen < f.size(); ++seen) out.push_back(CivName(f[seen]));
    return out;
  }

  // Event lines written since the last call, without the time of day.
  std::vector<std::string> events() {
    std::vector<std::string> all = logLines(), out;
    for (std::size_t i = linesSeen_; i < all.size(); ++i) {
      std::string l = all[i];
      if (l.size() >= 8 && l[l.size() - 3] == ':' && l[l.size() - 6] == ':') l.resize(l.size() - 8);
      out.push_back(l);
    }
    linesSeen_ = all.size();
    return out;
  }

  static bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }

  sim::ParallelRecorder parallel_{{0x378, 0x278, 0x3BC, 0x2F8}};  // 0x2F8: a typed address
  std::unique_ptr<platform::Services> services_;
  std::map<const sim::IcomCivSim*, std::size_t> seen_;
  std::map<const sim::SimDevice*, std::size_t> split_;
  std::size_t linesSeen_ = 0;
};

}  // namespace vexo::testing
