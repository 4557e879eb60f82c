// A satellite pass driven through the whole station on the virtual clock, for scenarios of one
// radio model: the tracking values are written every second as the poll cycle writes them, the
// control loop ticks on its timer, and the commands a simulated radio receives are collected
// per control-loop tick.
#pragma once

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/text_helpers.h"
#include "radio/radio_fixture.h"

namespace vexo::testing {

// The tracking program's view of a pass: whole-hertz Doppler changing every second.
struct TrackedPass {
  std::string name;
  double down0 = 0, up0 = 0;        // Hz at t = 0 (0: no frequency for that direction)
  double downRate = 0, upRate = 0;  // Hz per second
  std::string downMode, upMode;
  double t = 0;         // seconds since the pass began
  bool frozen = false;  // Doppler held, to look at a steady state
  double downHz() const { return down0 == 0 ? 0 : down0 + std::round(downRate * t); }
  double upHz() const { return up0 == 0 ? 0 : up0 + std::round(upRate * t); }
};

class StationPass : public RadioFixture {
 public:
  using Framing = RadioFixture::Framing;  // for case tables outside the fixture

 protected:
  core::FrmMain& w() { return station().frmMain; }

  // One poll: frequencies and modes, angles, then the name (a new name runs the change).
  void poll() {
    auto mhz = [](double hz) { return hz == 0 ? std::string() : core::NumberText(hz / 1e6); };
    w().DownlinkDDEFreq.setText(mhz(pass.downHz()));
    w().UplinkDDEFreq.setText(mhz(pass.upHz()));
    w().DownlinkMode.setText(pass.downMode);
    w().UplinkMode.setText(pass.upMode);
    w().Azimuth.setText(" 120");
    w().Elevation.setText(" 30");
    w().Satellite.setText(pass.name);
  }
  // Runs `seconds` of station time with a poll every second.
  void run(double seconds) {
    for (double end = sim_.clock.now() + seconds; sim_.clock.now() < end;) {
      poll();
      sim_.loop.runFor(1.0);
      if (!pass.frozen) pass.t += 1;
    }
  }
  void satelliteSets() {
    pass.name = "NO SATELLITE";
    w().Satellite.setText(pass.name);
  }

  // Downlink master, reverse tracking, the loop running on its timer; the commands `device`
  // receives for each tick are kept in `ticks`. A command still on the wire when its tick ends
  // (a radio that is written to without a pause) is added to that tick when the next begins,
  // so the last tick of the list may still be incomplete.
  void startLoop(sim::SimDevice& device, Framing framing) {
    w().SliderDownlink.setValue(1);
    w().TrackRev.setValue(1);
    core::Timer& timer = w().RadioControlLoopTimer;
    auto tick = timer.onTick;
    timer.onTick = [this, tick, &device, framing] {
      std::vector<std::string> late = commands(device, framing);
      std::vector<std::string>& to = ticks.empty() ? pending_ : ticks.back();
      to.insert(to.end(), late.begin(), late.end());
      tick();
      ticks.push_back(commands(device, framing));
    };
    timer.setEnabled(true);
  }
  // Commands received outside the ticks (a satellite change, parking), once the last of them
  // has crossed the wire.
  std::vector<std::string> between(sim::SimDevice& device, Framing framing) {
    sim_.clock.sleepUntil(sim_.clock.now() + 0.1);
    std::vector<std::string> out = std::move(pending_);
    pending_.clear();
    std::vector<std::string> now = commands(device, framing);
    out.insert(out.end(), now.begin(), now.end());
    return out;
  }

  TrackedPass pass;
  std::vector<std::vector<std::string>> ticks;

 private:
  std::vector<std::string> pending_;
};

// Bytes as upper-case hexadecimal pairs separated by blanks.
inline std::string Hex(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%s%02X", out.empty() ? "" : " ", c);
    out += buf;
  }
  return out;
}

}  // namespace vexo::testing
