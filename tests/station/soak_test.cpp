// Soak: a day of passes on virtual time with random device faults.
//
// The demo station (an IC-910 for both directions on COM1, a GS-232 rotor on COM2, the built-in
// tracking program polled once a second) follows 24 hours of passes. In every pass one fault
// may strike for 5 to 60 s: the radio falls silent, its replies come back garbled, or the
// radio's or the rotor's USB adapter is pulled out and plugged in again. After each fault the
// station must have every device back in service: radio and rotor answering, the radio on the
// frequencies the station shows, which are the tracking frequencies (no offset crept in: the
// operator never tuned), the rotor on the tracking azimuth. At the end the open files are
// those after the first passes and the heap has not grown beyond a bound (see the end). The
// device work runs on timelines as in the program, so faults strike in the middle of exchanges.
//
// Seeded: the seed is printed; VEXO_SOAK_SEED=<n> runs the same day again. VEXO_SOAK_HOURS=<h>
// runs a shorter day.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <string>

#include "radio/frequency_update.h"
#include "sim/demo_station.h"
#include "sim/icom_civ.h"
#include "sim/rotor_gs232.h"
#include "station/device_status.h"
#include "station/lifecycle.h"
#include "support/demo_station_fixture.h"

namespace vexo::testing {
namespace {

enum class Fault { None, Silent, Garbled, UnplugRadio, UnplugRotor };
const char* faultName(Fault f) {
  switch (f) {
    case Fault::None:
      return "none";
    case Fault::Silent:
      return "radio silent";
    case Fault::Garbled:
      return "radio garbled";
    case Fault::UnplugRadio:
      return "radio unplugged";
    case Fault::UnplugRotor:
      return "rotor unplugged";
  }
  return "?";
}

// Bytes the allocator has handed out: small blocks and those mapped on their own.
double heapInUse() {
  struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

std::size_t openFiles() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

class SoakTest : public DemoStationFixture {
 protected:
  SoakTest() { sim_.timelines = true; }  // device work on timelines, as the program runs it
  // The checks look between exchanges, as an operator's eye would: once the radios' line has
  // ended its job (a tick takes a fraction of a second).
  void betweenExchanges(station::Station& st) {
    for (int i = 0; i < 100 && st.timelines.busy(core::Line::Radios); ++i) sim_.loop.runFor(0.01);
  }
  bool radioOn(double hz) {
    for (const auto& rx : radio->state.receivers)
      for (const auto& vfo : rx.vfo)
        if (std::abs(vfo.hz - hz) < 1) return true;
    return false;
  }
};

TEST_F(SoakTest, DayOfPassesWithRandomDeviceFaults) {
  unsigned seed = std::random_device{}();
  if (const char* s = std::getenv("VEXO_SOAK_SEED")) seed = static_cast<unsigned>(std::stoul(s));
  std::cout << "soak seed: " << seed << " (VEXO_SOAK_SEED=" << seed << " repeats it)\n";
  RecordProperty("seed", std::to_string(seed));
  std::mt19937 rng(seed);

  station::Station& st = startDemo();
  st.frmRadio.CheckLog.setValue(0);  // a day of event lines is not what is measured here
  const double period = sim::DemoPassPeriod(shape);
  const double t0 = sim_.clock.now();
  // VEXO_SOAK_HOURS shortens the day where every step is slow (the ThreadSanitizer build).
  double hours = 24;
  if (const char* h = std::getenv("VEXO_SOAK_HOURS")) hours = std::stod(h);
  const int passes = static_cast<int>(hours * 3600 / period);

  double heap0 = 0;
  std::size_t files0 = 0;
  int faults = 0;
  for (int k = 0; k < passes; ++k) {
    const double passStart = t0 + k * period + shape.idleSeconds;
    sim_.loop.runUntil(passStart + 20);
    // What the simulators heard is a test record, not the station's memory: kept small.
    radio->clearReceived();
    radio->clearFrames();
    rotor->clearCommands();
    rotor->clearReceived();
    if (k == 4) {
      heap0 = heapInUse();
      files0 = openFiles();
    }

    Fault fault = static_cast<Fault>(std::uniform_int_distribution<int>(0, 4)(rng));
    const double length = std::uniform_real_distribution<double>(5, 60)(rng);
    switch (fault) {
      case Fault::None:
        break;
      case Fault::Silent:
        radio->faults.set(sim::DeviceFaults::Mode::Silent);
        break;
      case Fault::Garbled:
        radio->faults.set(sim::DeviceFaults::Mode::Garbled);
        break;
      case Fault::UnplugRadio:
        radio->setPlugged(false);
        break;
      case Fault::UnplugRotor:
        rotor->setPlugged(false);
        break;
    }
    if (fault != Fault::None) ++faults;
    sim_.loop.runFor(length);
    radio->faults.set(sim::DeviceFaults::Mode::None);
    radio->setPlugged(true);
    rotor->setPlugged(true);
    // A probe interval, a watch tick and a few control-loop ticks later all is back.
    sim_.loop.runFor(radio::kProbeInterval + 6);
    betweenExchanges(st);

    SCOPED_TRACE("pass " + std::to_string(k) + " after " + faultName(fault) + " for " +
                 std::to_string(length) + " s");
    ASSERT_EQ(st.frmMain.Satellite.text(), "AO-07");
    station::DeviceStatuses s = station::ReadDeviceStatuses(st);
    EXPECT_EQ(s.downlink.state, station::DeviceState::Answering);
    EXPECT_EQ(s.uplink.state, station::DeviceState::Answering);
    EXPECT_EQ(s.rotor.state, station::DeviceState::Answering);
    // No drift: without an operator's turn the offsets stay 0, the fields show the tracking
    // frequencies (within the last second's Doppler) and the radio is where the fields say.
    EXPECT_EQ(st.radio.DownlinkOffset, 0);
    EXPECT_EQ(st.radio.UplinkOffset, 0);
    const double down = st.ParseNumber(st.frmMain.DownlinkFreq.text()) * 1e6;
    const double up = st.ParseNumber(st.frmMain.UplinkFreq.text()) * 1e6;
    EXPECT_NEAR(down, st.ParseNumber(st.frmMain.DownlinkDDEFreq.text()) * 1e6, 200);
    EXPECT_NEAR(up, st.ParseNumber(st.frmMain.UplinkDDEFreq.text()) * 1e6, 600);
    EXPECT_TRUE(radioOn(down)) << "downlink " << down;
    EXPECT_TRUE(radioOn(up)) << "uplink " << up;
    EXPECT_NEAR(rotor->mount.targetAz(), st.ParseNumber(st.frmMain.Azimuth.text()), 1.5);
    if (HasFailure()) break;
  }
  sim_.loop.runUntil(t0 + passes * period);
  const double growth = heapInUse() - heap0;
  std::cout << "soak: " << passes << " passes, " << faults << " faults, heap growth "
            << growth / 1024 << " KiB\n";
  // Today the heap ends about 90 KiB above its level after the first passes, whatever the
  // seed. The bound catches a leak of a few bytes a second anywhere in the station, fault
  // paths included; the figure itself is printed above.
  EXPECT_LT(growth, 512 * 1024) << "heap grew";
  EXPECT_EQ(openFiles(), files0);
}

}  // namespace
}  // namespace vexo::testing
