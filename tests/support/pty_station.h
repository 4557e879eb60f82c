// A station on the real platform (termios, the port map, the system clock) whose port object 1
// is open at 9600 baud on the terminal of a `vexodde-sim` process, for driver tests over
// pseudo-terminals in real time. At the end of each test the band guard checks what the
// simulator reported as sent outside the radio's bands (allowOutOfBand() opts out).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "drivers/driver_conventions.h"
#include "platform/posix/port_map.h"
#include "platform/posix/posix_event_loop.h"
#include "platform/posix/system_clock.h"
#include "sim/memory_settings.h"
#include "sim/null_devices.h"
#include "sim/parallel_recorder.h"
#include "sim/recording_desktop.h"
#include "station/station.h"
#include "support/band_guard.h"
#include "support/sim_process.h"

namespace vexo::testing {

class PtyStationTest : public ::testing::Test {
 protected:
  // Starts `vexodde-sim MODEL` and opens port object 1 on its terminal with these timings.
  void start(const std::string& model, double commandDelay, double replyTimeout) {
    model_ = model;
    sim_ = std::make_unique<SimProcess>(std::vector<std::string>{model});
    ASSERT_EQ(0u, sim_->path().rfind("/dev/", 0)) << sim_->path();
    settings_.write("Vexo_DDE_Client", "Ports", "COM1", sim_->path());
    char tmpl[] = "/tmp/vexodde-pty-XXXXXX";
    dir_ = mkdtemp(tmpl);
    platform::Services services{clock_, loop_, settings_, serial_, parallel_, dde_, desktop_};
    station_ = std::make_unique<station::Station>(services, dir_);
    ports::MSComm& c = *station_->ports.byHandle(1);
    c.CommPort = 1;
    c.Settings = "9600,N,8,1";
    ASSERT_EQ(0, c.open(serial_));
    station_->ports.CommandDelay[1] = commandDelay;
    station_->ports.ReplyTimeout[1] = replyTimeout;
    ctx_ = std::make_unique<drivers::DriverContext>(drivers::DriverContext::of(*station_));
  }
  void TearDown() override {
    if (sim_ && !outOfBandAllowed_) ExpectInBand(model_ + " on " + sim_->path(), sim_->outOfBand());
    ctx_.reset();
    station_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  const drivers::DriverContext& ctx() { return *ctx_; }
  // This test sends the radio frequencies outside its bands on purpose: no band guard.
  void allowOutOfBand() { outOfBandAllowed_ = true; }

  posix::SystemClock clock_;
  posix::PosixEventLoop loop_{clock_};
  sim::MemorySettings settings_;
  posix::PortMapSerialProvider serial_{settings_, clock_};
  sim::ParallelRecorder parallel_;
  sim::NoDde dde_;
  sim::RecordingDesktop desktop_;
  std::unique_ptr<SimProcess> sim_;
  std::string model_;
  bool outOfBandAllowed_ = false;
  std::string dir_;
  std::unique_ptr<station::Station> station_;
  std::unique_ptr<drivers::DriverContext> ctx_;
};

}  // namespace vexo::testing
