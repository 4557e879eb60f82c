#include "platform/posix/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace vexo::posix {

namespace {

speed_t speedFor(long baud) {
  switch (baud) {
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return B0;
  }
}

timespec toTimespec(double seconds) {
  seconds = std::max(0.0, seconds);
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9);
  if (ts.tv_nsec >= 1000000000L) ts.tv_nsec = 999999999L;
  return ts;
}

// The errors of a device that went away: a USB adapter unplugged under an open descriptor.
bool goneError(int err) {
  return err == EIO || err == ENXIO || err == ENODEV;
}

}  // namespace

int TermiosSerialPort::open(const platform::SerialSettings& settings) {
  if (fd_ >= 0) return EBUSY;
  int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  termios probe{};
  if (tcgetattr(fd, &probe) != 0) {
    int err = errno == EINVAL ? ENOTTY : errno;
    ::close(fd);
    return err;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
    int err = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
    return err;
  }
  fd_ = fd;
  hungUp_ = false;
  if (int err = configure(settings); err != 0) {
    close();
    return err;
  }
  // A new session starts with nothing stale in the receive queue.
  tcflush(fd_, TCIFLUSH);
  if (rtsWanted_) applyRts(true);  // no modem lines (a pty) is not a reason to fail the open
  return 0;
}

int TermiosSerialPort::configure(const platform::SerialSettings& settings) {
  speed_t speed = speedFor(settings.baud);
  if (speed == B0) return EINVAL;
  termios t{};
  if (tcgetattr(fd_, &t) != 0) return errno;
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  t.c_cflag |= settings.dataBits == 7 ? CS7 : CS8;
  if (settings.parity == 'E' || settings.parity == 'e') t.c_cflag |= PARENB;
  if (settings.parity == 'O' || settings.parity == 'o') t.c_cflag |= PARENB | PARODD;
  if (settings.stopBits == 2) t.c_cflag |= CSTOPB;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  if (tcsetattr(fd_, TCSANOW, &t) != 0) return errno;
  baud_ = settings.baud;
  return 0;
}

void TermiosSerialPort::close() {
  if (fd_ < 0) return;
  // The exclusive flag belongs to the terminal, not to this descriptor: clear it, or a
  // terminal held open elsewhere (a simulator's pty) could never be opened again.
  ioctl(fd_, TIOCNXCL);
  ::close(fd_);  // also drops the flock
  fd_ = -1;
  hungUp_ = false;
}

int TermiosSerialPort::applyRts(bool on) {
  int bits = TIOCM_RTS;
  if (ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) != 0) return errno;
  return 0;
}

int TermiosSerialPort::setRts(bool on) {
  rtsWanted_ = on;
  if (fd_ < 0) return 0;
  if (hungUp_) return EIO;
  return applyRts(on);
}

int TermiosSerialPort::inBufferCount() {
  int n = 0;
  if (fd_ < 0 || hungUp_ || ioctl(fd_, FIONREAD, &n) != 0) return 0;
  return n;
}

int TermiosSerialPort::outBufferCount() {
  int n = 0;
  if (fd_ < 0 || hungUp_ || ioctl(fd_, TIOCOUTQ, &n) != 0) return 0;
  return n;
}

std::string TermiosSerialPort::readAll() {
  std::string out;
  if (fd_ < 0 || hungUp_) return out;
  char buf[512];
  for (;;) {
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && goneError(errno)) hungUp_ = true;
    break;  // EAGAIN: nothing more waiting; 0 or EIO/ENXIO/ENODEV: the other end is gone
  }
  return out;
}

int TermiosSerialPort::write(std::string_view bytes) {
  if (fd_ < 0) return EBADF;
  if (hungUp_) return EIO;
  const double giveUp = clock_.now() + kWriteBlockLimit;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      int err = errno;
      if (goneError(err)) {
        hungUp_ = true;
        return EIO;
      }
      return err;
    }
    double left = giveUp - clock_.now();
    if (left <= 0) return EAGAIN;
    pollfd p{fd_, POLLOUT, 0};
    timespec ts = toTimespec(left);
    if (ppoll(&p, 1, &ts, nullptr) < 0 && errno != EINTR) return errno;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      hungUp_ = true;
      return EIO;
    }
  }
  return 0;
}

bool TermiosSerialPort::waitReadable(double deadline) {
  bool spurious = false;
  for (;;) {
    if (inBufferCount() > 0) return true;
    double left = deadline - clock_.now();
    if (left <= 0) return false;
    if (fd_ < 0 || hungUp_) {
      clock_.sleepUntil(deadline);
      return false;
    }
    if (spurious) {  // readable yet nothing counted: do not turn this into a busy loop
      clock_.sleepUntil(std::min(deadline, clock_.now() + 0.001));
      spurious = false;
      continue;
    }
    pollfd p{fd_, POLLIN, 0};
    timespec ts = toTimespec(left);
    int r = ppoll(&p, 1, &ts, nullptr);
    if (r < 0 && errno != EINTR) {
      clock_.sleepUntil(deadline);
      return false;
    }
    if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && inBufferCount() == 0) {
      hungUp_ = true;
      continue;
    }
    if (r > 0 && (p.revents & POLLIN)) spurious = inBufferCount() == 0;
  }
}

bool TermiosSerialPort::vanished() {
  if (fd_ < 0) return false;
  if (hungUp_) return true;
  pollfd p{fd_, 0, 0};  // no events asked: only hang-up and errors are reported
  if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && inBufferCount() == 0)
    hungUp_ = true;
  return hungUp_;
}

bool TermiosSerialPort::waitDrained(double deadline) {
  for (;;) {
    int queued = outBufferCount();
    if (queued == 0) return true;
    double now = clock_.now();
    if (now >= deadline) return false;
    // Sleep for the queue's remaining wire time (at least one byte), then look again.
    double wire = std::max(queued, 1) * 10.0 / static_cast<double>(baud_);
    clock_.sleepUntil(std::min(deadline, now + wire));
  }
}

}  // namespace vexo::posix
