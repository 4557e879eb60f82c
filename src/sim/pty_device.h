// PtyDevice: a simulated device served on a new pseudo-terminal in real time.
//
// Used by vexodde-sim and by the program for "sim:MODEL" entries of the port map. The device
// runs on its own thread behind the pty's master side; a controller opens the slave path like
// any serial device, with the real termios code. A pty moves bytes instantly whatever the
// baud, so the runner reproduces the wire: each byte the controller writes reaches the device
// only after its wire time (10 bits at the baud), and replies leave one byte per byte time.
// The baud is fixed at start, or (0) follows the line settings the controller applied.
// The runner keeps a slave descriptor open itself, so a controller closing the port neither
// hangs up the master nor loses the raw line settings.
//
// PtySimFactory is the port map's "sim:" factory: one simulated device per COM number, kept
// for the program's life so its state survives the port being closed and opened again; a
// frequency sent to one of its radios outside the model's bands is reported on stderr.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "sim/device_sim.h"

namespace vexo::sim {

class PtyDevice {
 public:
  // Starts serving `device`; nullptr (with an errno value in `error`) when no pty was had.
  static std::unique_ptr<PtyDevice> start(std::shared_ptr<SimDevice> device, long baud, int& error);
  ~PtyDevice();
  PtyDevice(const PtyDevice&) = delete;
  PtyDevice& operator=(const PtyDevice&) = delete;

  // The slave side, for the controller: "/dev/pts/N".
  const std::string& path() const { return path_; }
  // Runs fn on the device while the runner is held (tests inspecting its state).
  template <typename Fn>
  auto withDevice(Fn&& fn) {
    std::lock_guard lock(mutex_);
    return fn(*device_);
  }
  // Stops serving and closes the pty; the controller side then sees a hang-up.
  void stop();

 private:
  class RealTime;
  PtyDevice(std::shared_ptr<SimDevice> device, long baud, int master, int slave, int wakeRead,
            int wakeWrite, std::string path);
  void run();
  void takeIn();
  long lineBaud() const;

  std::shared_ptr<SimDevice> device_;
  long fixedBaud_;
  int master_, slave_, wakeRead_, wakeWrite_;
  std::string path_;
  std::mutex mutex_;
  std::unique_ptr<RealTime> time_;
  std::shared_ptr<DeviceLine> line_;
  std::thread thread_;
  bool stopping_ = false;
};

class PtySimFactory {
 public:
  explicit PtySimFactory(platform::Clock& clock) : clock_(clock) {}
  // The port of the simulated `model` on COM `comPort`; nullptr for an unknown model.
  std::unique_ptr<platform::SerialPort> operator()(int comPort, const std::string& model);

 private:
  platform::Clock& clock_;
  std::mutex mutex_;
  std::map<int, std::pair<std::string, std::unique_ptr<PtyDevice>>> running_;
};

}  // namespace vexo::sim
