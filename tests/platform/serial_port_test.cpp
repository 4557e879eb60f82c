// The termios serial port through real pseudo-terminals and against vexodde-sim.
#include "platform/posix/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/posix/system_clock.h"
#include "support/sim_process.h"

namespace vexo::posix {
namespace {

// A pseudo-terminal whose master end plays the device.
struct Pty {
  Pty() {
    char name[128];
    // openpty opens both ends and writes the slave's path into name; the null arguments leave
    // terminal settings and window size at their defaults.
    EXPECT_EQ(0, openpty(&master, &slave, name, nullptr, nullptr));
    path = name;
  }
  ~Pty() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  // Closing the master is what the port sees as the device going away. The -1 values keep the
  // destructor from closing the same numbers again, which may by then belong to other files.
  void hangUp() {
    ::close(master);
    ::close(slave);
    master = slave = -1;
  }
  termios lineSettings() const {
    termios t{};
    tcgetattr(master, &t);  // the master reports the slave's settings
    return t;
  }
  // The two-second wait starts anew for each chunk. A timeout or error returns what has come so
  // far, so the caller's comparison fails instead of hanging; a large chunk can also return more
  // than `want`.
  std::string readMaster(std::size_t want) {
    std::string out;
    while (out.size() < want) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) break;
      char buf[256];
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, n);
    }
    return out;
  }
  // The slave end is held open here as well, so the master sees no hang-up when the port under
  // test closes its own descriptor. -1 marks a closed end.
  int master = -1, slave = -1;
  std::string path;
};

// termios speed constants need not equal the baud number, so each case carries both.
struct BaudCase {
  long baud;
  speed_t speed;
};
// GoogleTest finds this by argument lookup; without it a failing case would be shown as raw bytes.
void PrintTo(const BaudCase& c, std::ostream* os) {
  *os << c.baud << " baud";
}

class TermiosLine : public ::testing::TestWithParam<BaudCase> {};

TEST_P(TermiosLine, OpensRaw8N1AtTheBaud) {
  Pty pty;
  SystemClock clock;
  TermiosSerialPort port(pty.path, clock);
  ASSERT_EQ(0, port.open({GetParam().baud, 'N', 8, 1}));
  termios t = pty.lineSettings();
  EXPECT_EQ(GetParam().speed, cfgetospeed(&t));
  EXPECT_EQ(CS8, t.c_cflag & CSIZE);
  EXPECT_EQ(0u, t.c_cflag & (PARENB | CSTOPB));
  // ICANON would hold input back until a line end, ECHO would send the device its own bytes, and
  // ISIG would turn a 0x03 inside a frame into an interrupt.
  EXPECT_EQ(0u, t.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_EQ(0u, t.c_oflag & OPOST);  // bytes leave unchanged: 0x0A stays 0x0A
}

INSTANTIATE_TEST_SUITE_P(Bauds, TermiosLine,
                         ::testing::Values(BaudCase{1200, B1200}, BaudCase{4800, B4800},
                                           BaudCase{9600, B9600}, BaudCase{19200, B19200},
                                           BaudCase{38400, B38400}, BaudCase{57600, B57600}),
                         [](const auto& info) { return std::to_string(info.param.baud) + "Baud"; });

TEST(TermiosSerialPort, OpenFailuresAreErrorNumbers) {
  SystemClock clock;
  EXPECT_EQ(ENOENT, TermiosSerialPort("/dev/vexodde-no-such-port", clock).open({9600}));

  // mkstemp writes the final name over the X's, so this must be a writable array. The file opens
  // normally but is no terminal, which gives ENOTTY.
  char file[] = "/tmp/vexodde-notatty-XXXXXX";
  int fd = mkstemp(file);
  ASSERT_GE(fd, 0);
  TermiosSerialPort regular(file, clock);
  EXPECT_EQ(ENOTTY, regular.open({9600}));
  EXPECT_FALSE(regular.isOpen());
  ::close(fd);
  unlink(file);

  Pty pty;
  EXPECT_EQ(EINVAL, TermiosSerialPort(pty.path, clock).open({12345}));
}

TEST(TermiosSerialPort, OpenIsExclusiveUntilClosed) {
  Pty pty;
  SystemClock clock;
  TermiosSerialPort first(pty.path, clock), second(pty.path, clock);
  ASSERT_EQ(0, first.open({9600}));
  EXPECT_EQ(EBUSY, first.open({9600}));
  EXPECT_EQ(EBUSY, second.open({9600}));
  first.close();
  EXPECT_EQ(0, second.open({9600}));
}

TEST(TermiosSerialPort, PtyWithoutRtsIsStillAWorkingPort) {
  Pty pty;
  SystemClock clock;
  TermiosSerialPort port(pty.path, clock);
  // With no line open there is nothing to refuse the request. The open below must succeed even
  // though the pty cannot carry out the remembered setting.
  EXPECT_EQ(0, port.setRts(true));  // remembered before open
  ASSERT_EQ(0, port.open({9600}));
  EXPECT_EQ(ENOTTY, port.setRts(true));

  // The length is given because the last byte is zero, which a plain C string would drop. 0x0A
  // would show up changed if output processing were on.
  const std::string command("\xFE\xFE\x60\xE0\x03\xFD\x0A\x00", 8);
  ASSERT_EQ(0, port.write(command));
  EXPECT_EQ(command, pty.readMaster(command.size()));
  EXPECT_TRUE(port.waitDrained(clock.now() + 1.0));
  EXPECT_EQ(0, port.outBufferCount());

  // The CR and LF at the end must arrive as they are, without line-end translation on input.
  const std::string reply("\xFE\xFE\xE0\x60\xFB\xFD\r\n", 8);
  ASSERT_EQ(8, ::write(pty.master, reply.data(), reply.size()));
  ASSERT_TRUE(port.waitReadable(clock.now() + 2.0));
  std::string got;
  while (got.size() < reply.size() && port.waitReadable(clock.now() + 1.0)) got += port.readAll();
  EXPECT_EQ(reply, got);
  EXPECT_EQ(0, port.inBufferCount());
}

TEST(TermiosSerialPort, WaitEndsAtTheDeadlineWhenNothingComes) {
  Pty pty;
  SystemClock clock;
  TermiosSerialPort port(pty.path, clock);
  ASSERT_EQ(0, port.open({9600}));
  // Deadlines are points on the clock, not durations.
  const double deadline = clock.now() + 0.05;
  EXPECT_FALSE(port.waitReadable(deadline));
  EXPECT_GE(clock.now(), deadline);
}

TEST(TermiosSerialPort, HangUpGivesFailuresNotACrash) {
  Pty pty;
  SystemClock clock;
  TermiosSerialPort port(pty.path, clock);
  ASSERT_EQ(0, port.open({9600}));
  pty.hangUp();
  const double deadline = clock.now() + 0.05;
  EXPECT_FALSE(port.waitReadable(deadline));
  EXPECT_GE(clock.now(), deadline);  // slept to the deadline instead of returning at once
  EXPECT_EQ("", port.readAll());
  EXPECT_NE(0, port.write("\xFE\xFE\x60\xE0\x03\xFD"));
  EXPECT_EQ(0, port.inBufferCount());
  port.close();
  EXPECT_FALSE(port.isOpen());
}

// An unplugged adapter is seen without any I/O (the watch asks once a second); its node (here
// a by-id style link) is dangling so opening fails; plugged in again, under the same name, the
// same port object opens it and works.
TEST(TermiosSerialPort, VanishedDeviceIsSeenAndOpensAgainWhenBack) {
  SystemClock clock;
  // The process id keeps parallel runs apart, and the unlink removes a leftover link, on which
  // symlink would fail.
  const std::string link = "/tmp/vexodde-vanish-" + std::to_string(getpid());
  unlink(link.c_str());
  auto before = std::make_unique<Pty>();
  ASSERT_EQ(0, symlink(before->path.c_str(), link.c_str()));
  TermiosSerialPort port(link, clock);
  ASSERT_EQ(0, port.open({9600}));
  EXPECT_FALSE(port.vanished());
  before->hangUp();
  EXPECT_TRUE(port.vanished());
  EXPECT_EQ(EIO, port.write("x"));
  port.close();
  // Only an open port can count as vanished; closing clears the state.
  EXPECT_FALSE(port.vanished());
  EXPECT_NE(0, port.open({9600}));

  // Created only after the failed open: a new pty may reuse the freed number, which would make the
  // old link valid again.
  Pty after;
  unlink(link.c_str());
  ASSERT_EQ(0, symlink(after.path.c_str(), link.c_str()));
  ASSERT_EQ(0, port.open({9600}));
  EXPECT_FALSE(port.vanished());
  EXPECT_EQ(0, port.write("x"));
  EXPECT_EQ("x", after.readMaster(1));
  port.close();
  unlink(link.c_str());
}

using vexo::testing::SimProcess;

// Reads until `count` bytes have come or the deadline.
std::string collect(platform::SerialPort& port, platform::Clock& clock, std::size_t count) {
  std::string got;
  // One deadline covers the whole collection, however many pieces it comes in.
  const double deadline = clock.now() + 2.0;
  while (got.size() < count && port.waitReadable(deadline)) got += port.readAll();
  return got;
}

TEST(VexoddeSim, AnswersAFrameAtWireSpeedAndFailsCleanlyWhenKilled) {
  SimProcess sim({"IC-910"});
  ASSERT_EQ(0u, sim.path().rfind("/dev/pts/", 0)) << sim.path();
  SystemClock clock;
  TermiosSerialPort port(sim.path(), clock);
  ASSERT_EQ(0, port.open({9600, 'N', 8, 1}));
  EXPECT_EQ(ENOTTY, port.setRts(true));

  const std::string frame("\xFE\xFE\x60\xE0\x03\xFD", 6);
  // Taken before the write so that all 17 bytes are timed: 170 bits at 9600 baud last about 17.7
  // ms. Only a lower bound is checked, since scheduling can add delay.
  const double start = clock.now();
  ASSERT_EQ(0, port.write(frame));
  // The port hears its own six command bytes first, then the eleven of the reply.
  std::string heard = collect(port, clock, 17);
  const double elapsed = clock.now() - start;
  EXPECT_EQ(frame + std::string("\xFE\xFE\xE0\x60\x03\x00\x00\x90\x45\x01\xFD", 11), heard);
  // Six command bytes in, eleven reply bytes out, ten bits each at 9600 baud.
  EXPECT_GE(elapsed, 17 * 10.0 / 9600);

  // SIGKILL leaves the simulator no chance to clean up; the kernel closes its end, and the port
  // must behave as after hangUp().
  sim.kill(SIGKILL);
  const double deadline = clock.now() + 0.05;
  EXPECT_FALSE(port.waitReadable(deadline));
  EXPECT_GE(clock.now(), deadline);
  EXPECT_NE(0, port.write(frame));
  EXPECT_EQ("", port.readAll());
}

TEST(VexoddeSim, PortCanBeClosedAndOpenedAgain) {
  SimProcess sim({"IC-706", "--address", "4E"});
  SystemClock clock;
  for (int round = 0; round < 2; ++round) {
    // No explicit close: the second round can open the line only if the destructor released it in
    // the first.
    TermiosSerialPort port(sim.path(), clock);
    ASSERT_EQ(0, port.open({19200})) << "round " << round;
    const std::string frame("\xFE\xFE\x4E\xE0\x07\x01\xFD", 7);
    ASSERT_EQ(0, port.write(frame));
    EXPECT_EQ(frame + std::string("\xFE\xFE\xE0\x4E\xFB\xFD", 6), collect(port, clock, 13));
  }
}

TEST(VexoddeSim, InjectedFaultShapesTheAnswer) {
  SimProcess sim({"IC-910", "--fault", "reject"});
  SystemClock clock;
  TermiosSerialPort port(sim.path(), clock);
  ASSERT_EQ(0, port.open({9600}));
  const std::string frame("\xFE\xFE\x60\xE0\x06\x05\xFD", 7);
  ASSERT_EQ(0, port.write(frame));
  // The echo still comes first; only the answer differs, with FA where the accepted command above
  // got FB.
  EXPECT_EQ(frame + std::string("\xFE\xFE\xE0\x60\xFA\xFD", 6), collect(port, clock, 13));
}

TEST(VexoddeSim, UnknownModelOrBadArgumentsExitWithStatusTwo) {
  // The shell splits each string into arguments; the empty one starts the simulator with no model
  // at all.
  for (const char* args : {"IC-9999", "IC-910 --baud fast", "IC-910 --address 1FF",
                           "IC-910 --fault sometimes", "IC-910 --fault late=x", ""}) {
    std::string cmd = std::string(VEXO_BUILD_DIR "/vexodde-sim ") + args + " 2>/dev/null";
    int status = std::system(cmd.c_str());
    // The exit status means something only after a normal exit, so that is checked first.
    ASSERT_TRUE(WIFEXITED(status)) << args;
    EXPECT_EQ(2, WEXITSTATUS(status)) << args;
  }
}

}  // namespace
}  // namespace vexo::posix
