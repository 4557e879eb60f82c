/*
 * Connects a simulated device to a pseudo-terminal through one runner thread. The thread
 * alternates between running due events and waiting in ppoll for controller input, the next event
 * time or a wake-up byte. Input goes from the master to the line object, which schedules its work
 * on the runner's event queue and sends replies back through a write callback. One mutex guards
 * the device, line and queue, and is released while the thread waits. The factory keeps these
 * running devices by COM number and opens a fresh port object on the same path for each request.
 */
#include "sim/pty_device.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "platform/posix/serial_port.h"

namespace vexo::sim {

// Events of the runner thread on the monotonic clock.
class PtyDevice::RealTime : public LineScheduler {
 public:
  double now() const override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
  }
  // A multimap lets several events share a time; those run in the order they were added.
  void at(double when, std::function<void()> fn) override { events_.emplace(when, std::move(fn)); }

  // Runs every event due by now; returns the time of the next one (or +infinity).
  double runDue() {
    while (!events_.empty() && events_.begin()->first <= now()) {
      // The event is taken out of the queue before it runs, because it may schedule further events
      // itself.
      auto fn = std::move(events_.begin()->second);
      events_.erase(events_.begin());
      fn();
    }
    return events_.empty() ? std::numeric_limits<double>::infinity() : events_.begin()->first;
  }

 private:
  std::multimap<double, std::function<void()>> events_;
};

namespace {

long baudOf(speed_t s) {
  switch (s) {
    case B300:
      return 300;
    case B600:
      return 600;
    case B1200:
      return 1200;
    case B2400:
      return 2400;
    case B4800:
      return 4800;
    case B9600:
      return 9600;
    case B19200:
      return 19200;
    case B38400:
      return 38400;
    case B57600:
      return 57600;
    case B115200:
      return 115200;
    default:
      return 9600;
  }
}

void closeAll(std::initializer_list<int> fds) {
  for (int fd : fds)
    if (fd >= 0) ::close(fd);
}

}  // namespace

std::unique_ptr<PtyDevice> PtyDevice::start(std::shared_ptr<SimDevice> device, long baud,
                                            int& error) {
  error = 0;
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    // errno is saved before closing, since close can overwrite it.
    error = errno;
    closeAll({master});
    return nullptr;
  }
  char name[128];
  if (ptsname_r(master, name, sizeof name) != 0) {
    error = errno;
    closeAll({master});
    return nullptr;
  }
  int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  // Both ends start at -1 so that cleanup skips them if the slave fails to open and pipe2 is never
  // called.
  int wake[2] = {-1, -1};
  if (slave < 0 || pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = errno;
    closeAll({master, slave, wake[0], wake[1]});
    return nullptr;
  }
  // Raw from the start: a cooked, echoing slave would hand the device its own replies.
  termios t{};
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  tcsetattr(slave, TCSANOW, &t);
  // Non-blocking, because takeIn reads until nothing is left and the reply callback writes with
  // the mutex held; either could otherwise stall the runner.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  return std::unique_ptr<PtyDevice>(
      new PtyDevice(std::move(device), baud, master, slave, wake[0], wake[1], name));
}

PtyDevice::PtyDevice(std::shared_ptr<SimDevice> device, long baud, int master, int slave,
                     int wakeRead, int wakeWrite, std::string path)
    : device_(std::move(device)),
      fixedBaud_(baud),
      master_(master),
      slave_(slave),
      wakeRead_(wakeRead),
      wakeWrite_(wakeWrite),
      path_(std::move(path)),
      time_(std::make_unique<RealTime>()) {
  line_ = DeviceLine::create(*time_, device_, [this](std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::write(master_, bytes.data(), bytes.size());
      if (n <= 0 && errno == EINTR) continue;
      if (n <= 0) return;  // the slave's input is full: the bytes are lost, as on a wire
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  });
  line_->setBaud(lineBaud());
  // Started last, because run() uses the queue and the line at once.
  thread_ = std::thread([this] { run(); });
}

PtyDevice::~PtyDevice() {
  stop();
}

// Calling it again is harmless: after the join the thread is no longer joinable. Do not call it
// from within withDevice, as the runner may be waiting for that mutex and the join would never
// finish.
void PtyDevice::stop() {
  if (!thread_.joinable()) return;
  // The byte's value is irrelevant; a readable pipe is what ends run().
  char c = 1;
  (void)!::write(wakeWrite_, &c, 1);
  // The join must come before the closes, since the runner still polls these descriptors.
  thread_.join();
  line_.reset();
  closeAll({master_, slave_, wakeRead_, wakeWrite_});
  master_ = slave_ = wakeRead_ = wakeWrite_ = -1;
}

long PtyDevice::lineBaud() const {
  if (fixedBaud_ > 0) return fixedBaud_;
  termios t{};  // the master reports the settings the controller gave the slave
  if (tcgetattr(master_, &t) != 0) return 9600;
  return baudOf(cfgetospeed(&t));
}

// Drains the master; the caller holds the mutex. The read that finds nothing more fails and ends
// the loop.
void PtyDevice::takeIn() {
  char buf[512];
  for (;;) {
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      // Looked up again for each chunk, as the controller may have changed its speed since the
      // last one.
      line_->setBaud(lineBaud());
      line_->transmit(std::string_view(buf, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return;
  }
}

void PtyDevice::run() {
  for (;;) {
    double next;
    {
      std::lock_guard lock(mutex_);
      next = time_->runDue();
    }
    pollfd p[2] = {{master_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    timespec ts{};
    timespec* timeout = nullptr;
    // With no event queued the timeout stays null and ppoll waits for a descriptor alone.
    if (!std::isinf(next)) {
      double left = std::max(0.0, next - time_->now());
      ts.tv_sec = static_cast<time_t>(left);
      // 1.25 s left becomes 1 s and 250,000,000 ns.
      ts.tv_nsec = static_cast<long>((left - static_cast<double>(ts.tv_sec)) * 1e9);
      timeout = &ts;
    }
    // After an interrupting signal both revents are still 0, so the loop simply goes round again.
    if (ppoll(p, 2, timeout, nullptr) < 0 && errno != EINTR) return;
    // Tested before the input, so a stop request wins over unread bytes.
    if (p[1].revents) return;
    if (p[0].revents & POLLIN) {
      std::lock_guard lock(mutex_);
      takeIn();
    } else if (p[0].revents & (POLLHUP | POLLERR)) {
      // Cannot happen while the runner holds the slave open; never spin if it does.
      timespec pause{0, 10'000'000};
      nanosleep(&pause, nullptr);
    }
  }
}

std::unique_ptr<platform::SerialPort> PtySimFactory::operator()(int comPort,
                                                                const std::string& model) {
  std::lock_guard lock(mutex_);
  auto& slot = running_[comPort];
  // The same model on the same COM number reuses the running device with its state; another model
  // replaces it.
  if (!slot.second || slot.first != model) {
    // Stops the old runner and closes its pty before the replacement is made.
    slot.second.reset();
    std::shared_ptr<SimDevice> device = MakeDevice(model);
    // The slot stays empty, so the next request for this port tries again.
    if (!device) return nullptr;
    // A station fault worth seeing in a session with simulated radios.
    device->onOutOfBand = [comPort, name = device->model()](long long hz) {
      std::fprintf(stderr, "vexodde: simulated %s on COM%d was sent %lld Hz, outside its bands\n",
                   name.c_str(), comPort, hz);
    };
    int error = 0;
    // Baud 0 makes the line follow the controller's settings.
    slot.second = PtyDevice::start(std::move(device), 0, error);
    slot.first = model;
    if (!slot.second) return nullptr;
  }
  return std::make_unique<posix::TermiosSerialPort>(slot.second->path(), clock_);
}

}  // namespace vexo::sim
