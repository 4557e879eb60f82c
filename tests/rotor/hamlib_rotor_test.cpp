// The rotor type "Hamlib" through the real library: its GS-232A model driving our GS-232
// simulator on a pseudo-terminal, and its network model reaching a rotctld started here.
// The angle pipeline runs first, as for every interface.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drivers/hamlib_rot.h"
#include "platform/posix/port_map.h"
#include "platform/posix/posix_event_loop.h"
#include "platform/posix/system_clock.h"
#include "rotor/frm_rotor.h"
#include "rotor/rotor_io.h"
#include "rotor/rotor_library.h"
#include "rotor/rotor_positioning.h"
#include "sim/memory_settings.h"
#include "sim/null_devices.h"
#include "sim/parallel_recorder.h"
#include "sim/pty_device.h"
#include "sim/recording_desktop.h"
#include "sim/rotor_gs232.h"
#include "station/station.h"
#include "support/hamlib_daemon.h"
#include "support/sim_process.h"

namespace vexo::rotor {
namespace {

using testing::HamlibDaemon;
using testing::SimProcess;

// Runs the Hamlib rotor type from the settings window down to simulated hardware, on the real
// clock and event loop. In the direct path the station opens COM2, which the port map leads to a
// pseudo-terminal with the GS-232 simulator behind it, and heard() shows the commands that
// arrived. In the network path a simulator process is held by a rotctld daemon, and the station
// knows just the daemon's address. Failures are observed through the rotor handle, the message
// window and the log file in a temporary directory.
constexpr int kGs232A = 601;

class HamlibRotorTest : public ::testing::Test {
 protected:
  // mkdtemp overwrites the X characters with the name it chose, so the template has to be a
  // writable array and not a string literal.
  HamlibRotorTest() {
    char tmpl[] = "/tmp/vexodde-hamlib-rot-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  ~HamlibRotorTest() override {
    // The station works with this directory, so it is destroyed before the directory is deleted.
    station_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Puts the simulator on a pseudo-terminal and maps COM2 to its path, so it must run before a
  // test opens that port. It returns void because ASSERT_NE requires that.
  void startController() {
    gs232_ = std::make_shared<sim::Gs232Sim>();
    int error = 0;
    pty_ = sim::PtyDevice::start(gs232_, 9600, error);
    ASSERT_NE(nullptr, pty_) << error;
    settings_.write("Vexo_DDE_Client", "Ports", "COM2", pty_->path());
  }
  // The commands the controller received since the last call.
  std::vector<std::string> heard() {
    // Needs startController() first, since pty_ is null until then. The position moves to the end
    // on each call, so a command is returned once.
    return pty_->withDevice([this](sim::SimDevice&) {
      const auto& all = gs232_->commands();
      std::vector<std::string> out(all.begin() + static_cast<long>(seen_), all.end());
      seen_ = all.size();
      return out;
    });
  }

  // Builds a station on the fixture's services and fills in the rotor window without opening the
  // port. Another call replaces the station and invalidates the earlier reference.
  station::Station& station(const std::string& model, const std::string& port) {
    platform::Services services{clock_, loop_, settings_, serial_, parallel_, dde_, desktop_};
    station_ = std::make_unique<station::Station>(services, dir_);
    station::Station& s = *station_;
    // Loading comes first, because it would overwrite the values typed below with the stored ones.
    FrmRotor_Load(s);
    // Turns on the log file that logged() searches.
    s.frmRadio.CheckLog.setValue(1);
    s.frmMain.RotorAuto.setValue(1);
    // The type goes before the baud rate, since choosing a type can put its usual speed into the
    // baud box.
    s.frmRotor.RotorType.setText("Hamlib");
    s.frmRotor.RotorHamlibModel.setText(model);
    s.frmRotor.RotorPort.setText(port);
    s.frmRotor.RotorBaud.setText("9600");
    s.frmRotor.RotorTimeOutDelay.setText("0.3");
    return s;
  }

  // Compares line beginnings only, so expected texts can stop before the part of a line that
  // varies. A log file that does not exist counts as no match.
  bool logged(const std::string& prefix) const {
    std::ifstream in(dir_ + "/Radio_Log.txt", std::ios::binary);
    for (std::string l; std::getline(in, l);)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }

  // Declaration order matters: the loop takes the clock, and the serial provider takes the
  // settings and the clock. The station comes last, so it is also destroyed before the services it
  // was given.
  posix::SystemClock clock_;
  posix::PosixEventLoop loop_{clock_};
  sim::MemorySettings settings_;
  posix::PortMapSerialProvider serial_{settings_, clock_};
  sim::ParallelRecorder parallel_;
  sim::NoDde dde_;
  sim::RecordingDesktop desktop_;
  std::shared_ptr<sim::Gs232Sim> gs232_;
  std::unique_ptr<sim::PtyDevice> pty_;
  std::size_t seen_ = 0;
  std::string dir_;
  std::unique_ptr<station::Station> station_;
};

// The model is given as the list shows it, number and name together; the parking test passes the
// bare number.
TEST_F(HamlibRotorTest, PipelineAnglesReachTheControllerAndTheRotatorIsReleased) {
  startController();
  station::Station& s = station("601 Yaesu GS-232A", "COM2");
  OpenRotorPort(s);
  ASSERT_EQ(drivers::kHamlibRotorHandle, s.ports.RotorHandle);

  UpdateRotor(s, 120, 30);
  EXPECT_EQ((std::vector<std::string>{"W120 030"}), heard());

  // Offsets and the south stop run before the library is called.
  s.frmRotor.RotorAzOffset.setText("5");
  s.frmRotor.RotorElOffset.setText("-2");
  s.frmRotor.RotorSouth.setValue(1);
  // Azimuth is 10 + 5 = 15, turned by 180 for the south stop to 195; elevation is 20 - 2 = 18. The
  // port stays open, so edited settings apply from the next update.
  UpdateRotor(s, 10, 20);
  EXPECT_EQ((std::vector<std::string>{"W195 018"}), heard());
  EXPECT_FALSE(s.frmMessage.visible()) << s.frmMessage.Label1.text();

  CloseRotorPort(s);
  EXPECT_FALSE(drivers::HamlibRotIsOpen());
  EXPECT_TRUE(logged("Closing Hamlib rotator, "));
}

TEST_F(HamlibRotorTest, ParkAtTheSatelliteChangeUsesTheParkAngles) {
  startController();
  station::Station& s = station(std::to_string(kGs232A), "COM2");
  s.frmRotor.RotorAzPark.setText("180");
  s.frmRotor.RotorElPark.setText("0");
  // The new satellite name opens the port by itself; the test makes no OpenRotorPort call.
  s.frmMain.Satellite.setText("AO-07");
  ASSERT_EQ(drivers::kHamlibRotorHandle, s.ports.RotorHandle);
  s.frmMain.Satellite.setText("NO SATELLITE");
  // No angles were sent before this, so the park position is the only command. The port is
  // released after it.
  EXPECT_EQ((std::vector<std::string>{"W180 000"}), heard());
  EXPECT_EQ(0, s.ports.RotorHandle);
  EXPECT_FALSE(drivers::HamlibRotIsOpen());
}

// One setup that must fail: name becomes the test's suffix, and line is the beginning of the
// expected log line.
struct RotorSetupFailure {
  std::string name, model, port, line;
};
class HamlibRotorSetupFailure : public HamlibRotorTest,
                                public ::testing::WithParamInterface<RotorSetupFailure> {};

TEST_P(HamlibRotorSetupFailure, LeavesTheRotorWithoutAPort) {
  const RotorSetupFailure& f = GetParam();
  // Gives COM7 an entry without a device. COM2 has no entry at all here, yet the UnknownModel row
  // expects a complaint about the model.
  settings_.write("Vexo_DDE_Client", "Ports", "COM7", "");
  station::Station& s = station(f.model, f.port);
  OpenRotorPort(s);
  EXPECT_EQ(0, s.ports.RotorHandle);
  EXPECT_TRUE(logged(f.line));
  UpdateRotor(s, 100, 10);  // nothing to send to, nothing breaks
  EXPECT_FALSE(s.ended());
}

INSTANTIATE_TEST_SUITE_P(Cases, HamlibRotorSetupFailure,
                         ::testing::Values(RotorSetupFailure{"UnknownModel", "98765", "COM2",
                                                             "Hamlib has no rotator model 98765, "},
                                           RotorSetupFailure{
                                               "UnmappedPort", "601", "COM7",
                                               "Hamlib rotor port COM7 names no device, "}),
                         [](const auto& info) { return info.param.name; });

TEST_F(HamlibRotorTest, NetworkModelThroughRotctldRecoversAfterItsDeath) {
  SimProcess sim({"GS-232"});
  ASSERT_EQ(0u, sim.path().rfind("/dev/", 0)) << sim.path();
  HamlibDaemon rotctld("rotctld", kGs232A, sim.path());
  ASSERT_TRUE(rotctld.start());
  // For the network model the port box holds the daemon's address instead of a COM name.
  station::Station& s = station(std::to_string(drivers::kHamlibNetModel), rotctld.address());
  OpenRotorPort(s);
  ASSERT_EQ(drivers::kHamlibRotorHandle, s.ports.RotorHandle);
  UpdateRotor(s, 90, 45);
  EXPECT_TRUE(drivers::HamlibRotIsOpen());
  EXPECT_FALSE(s.frmMessage.visible()) << s.frmMessage.Label1.text();

  rotctld.kill(SIGKILL);
  // The test learns of the dead daemon through this update, which must log the failure, show the
  // message and close the rotator.
  UpdateRotor(s, 91, 45);
  EXPECT_TRUE(logged("Hamlib rotator failed: "));
  EXPECT_EQ("Comms. Error during\rHamlib rotator", s.frmMessage.Label1.text());
  EXPECT_FALSE(drivers::HamlibRotIsOpen());

  ASSERT_TRUE(rotctld.start());
  // There is no OpenRotorPort call here: the update itself has to reconnect. The address typed
  // earlier is still in use, so the restarted daemon must answer there.
  UpdateRotor(s, 92, 45);
  EXPECT_TRUE(drivers::HamlibRotIsOpen());
}

TEST_F(HamlibRotorTest, WindowOffersTheTypeAndSavesTheModelNumber) {
  // No simulator is needed, because this test never opens the port.
  station::Station& s = station("", "COM2");
  const auto& types = s.frmRotor.RotorType.items();
  EXPECT_NE(types.end(), std::find(types.begin(), types.end(), "Hamlib"));
  const auto& models = s.frmRotor.RotorHamlibModel.items();
  EXPECT_NE(models.end(), std::find(models.begin(), models.end(), "601 Yaesu GS-232A"));
  EXPECT_TRUE(s.frmRotor.RotorHamlibModel.enabled());
  s.frmRotor.RotorHamlibModel.setText("601 Yaesu GS-232A");
  FrmRotor_Save(s);
  // The list entry is cut down to its leading number before it is stored.
  EXPECT_EQ("601", settings_.read("Vexo_DDE_Client", "Config", "Rotor_hamlib_model").value_or(""));
  EXPECT_EQ("Hamlib", settings_.read("Vexo_DDE_Client", "Config", "Rotor_mode").value_or(""));

  s.frmRotor.RotorType.setText("GS-232");
  EXPECT_FALSE(s.frmRotor.RotorHamlibModel.enabled());
}

}  // namespace
}  // namespace vexo::rotor
