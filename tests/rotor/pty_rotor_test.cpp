// GS-232 and TrakBox through real pseudo-terminals: the station's termios port code on one
// side, vexodde-sim serving the simulated controller on the other, in real time.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include "rotor/rotor_context.h"
#include "rotor/rotor_io.h"
#include "rotor/trakbox.h"

#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/port_map.h"
#include "platform/posix/posix_event_loop.h"
#include "platform/posix/system_clock.h"
#include "radio/radio_channels.h"
#include "rotor/rotor_positioning.h"
#include "rotor/trakbox.h"
#include "sim/memory_settings.h"
#include "sim/null_devices.h"
#include "sim/parallel_recorder.h"
#include "sim/recording_desktop.h"
#include "station/station.h"
#include "support/sim_process.h"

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
void TBRadioSetRXMode(RotorContext& st, const std::string& mode, int h) {
  onBox<drivers::TBRadioSetRXMode>(st, mode, h);
}
void TBRadioSetTXMode(RotorContext& st, const std::string& mode, int h) {
  onBox<drivers::TBRadioSetTXMode>(st, mode, h);
}

using vexo::testing::SimProcess;

// A station on the real platform whose COM1 is the simulator's terminal.
class PtyRotorTest : public ::testing::Test {
 protected:
  void start(const std::string& model, const std::string& type) {
    sim_ = std::make_unique<SimProcess>(std::vector<std::string>{model});
    ASSERT_EQ(0u, sim_->path().rfind("/dev/", 0)) << sim_->path();
    settings_.write("Vexo_DDE_Client", "Ports", "COM1", sim_->path());
    char tmpl[] = "/tmp/vexodde-pty-XXXXXX";
    dir_ = mkdtemp(tmpl);
    platform::Services services{clock_, loop_, settings_, serial_, parallel_, dde_, desktop_};
    station_ = std::make_unique<station::Station>(services, dir_);
    station::Station& s = *station_;
    s.frmMain.RotorAuto.setValue(1);
    s.frmRotor.RotorType.setText(type);
    s.frmRotor.RotorPort.setText("COM1");
    s.frmRotor.RotorBaud.setText("9600");
    s.frmRotor.RotorPaceDelay.setText("0.002");
    s.frmRotor.RotorTimeOutDelay.setText("0.3");
    rotor::OpenRotorPort(s);
    ASSERT_NE(0, s.ports.RotorHandle);
  }
  void TearDown() override {
    station_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  // Everything the controller answers within `seconds`.
  std::string ask(const std::string& bytes, double seconds) {
    const int h = station_->ports.RotorHandle;
    ports::WriteToPort(*station_, bytes, h);
    std::string got;
    const double deadline = clock_.now() + seconds;
    while (station_->ports.deviceOf(h)->waitReadable(deadline))
      got += ports::ReadFromPort(*station_, h);
    return got;
  }

  posix::SystemClock clock_;
  posix::PosixEventLoop loop_{clock_};
  sim::MemorySettings settings_;
  posix::PortMapSerialProvider serial_{settings_, clock_};
  sim::ParallelRecorder parallel_;
  sim::NoDde dde_;
  sim::RecordingDesktop desktop_;
  std::unique_ptr<SimProcess> sim_;
  std::string dir_;
  std::unique_ptr<station::Station> station_;
};

TEST_F(PtyRotorTest, Gs232PositionTurnsTheSimulatedRotor) {
  start("GS-232", "GS-232");
  const double t0 = clock_.now();
  UpdateRotor(*station_, 4, 2);       // about 0.7 s of slewing
  EXPECT_GE(clock_.now() - t0, 0.3);  // the time-out pause after the command
  clock_.sleepUntil(t0 + 1.0);
  EXPECT_EQ("+0004+0002\r\n", ask("C2\r", 0.1));
}

TEST_F(PtyRotorTest, TrakBoxHostModePositionRadioCommandsAndRelease) {
  start("TrakBox", "TrakBox");
  station::Station& s = *station_;
  const int h = s.ports.RotorHandle;
  EXPECT_TRUE(s.rotor.RotorReady);
  EXPECT_FALSE(s.frmMessage.visible()) << s.frmMessage.Label1.text();  // host mode took

  UpdateRotor(s, 30, 120);
  s.ports.CommandDelay[h] = 0.3;
  TBRadioSetRXFreq(s, 145.9e6, h);
  TBRadioSetTXMode(s, "USB", h);
  EXPECT_FALSE(s.frmMessage.visible()) << s.frmMessage.Label1.text();

  TBRadioSetRXMode(s, "CW", h);  // refused by the box
  EXPECT_EQ("Comms. Error during\rTrakBox Set RX Mode", s.frmMessage.Label1.text());

  TBRotorSetTerminal(s, h);  // back at the terminal: the CR after "Q" and what is typed echo
  EXPECT_EQ("\rx", ask("x", 0.1));
}

}  // namespace
}  // namespace vexo::rotor
