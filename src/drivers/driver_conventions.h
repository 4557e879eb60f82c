// Driver conventions: what every radio driver shares.
//
// A driver operation sends one command and, where the radio answers, reads and classifies the
// reply. Drivers keep no state and never see the station: they get a DriverContext (port
// operations by PortHandle, the port's CommandDelay and ReplyTimeout, the clock, the command
// log and the operator message window), built from the caller's port context by
// DriverContext::of.
//
// This unit holds the shapes the families share: the command-delay wait, the set without
// acknowledgement, the acknowledged set with its reply loop (up to 5 x ReplyTimeout), the
// attempt loop, the three frame-reading styles (terminated, fixed length, wait-then-take)
// with their buffer capacities, the reply-text contract ("00:", "01:", "10: 145800000", ...),
// the "Comms. Error during" message and the command log lines.
//
// Waits never spin: a reply wait sleeps on the port until a byte comes or the deadline, a
// command delay sleeps on the clock. Handle 0 (or a port object that is not open) drops
// writes, and its readers return nothing after their time-out. Elapsed time is measured on
// the monotonic clock. A reply loop ends once 5 x ReplyTimeout has elapsed (on a real clock
// that is the same as "more than"; on the virtual clock it keeps a zero time-out from looping
// without end).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vexo::core {
class EventLog;
class FrmMessage;
}  // namespace vexo::core
namespace vexo::platform {
class Clock;
}
namespace vexo::ports {
struct Ports;
struct PortsContext;
}  // namespace vexo::ports

namespace vexo::drivers {

class DriverContext {
 public:
  DriverContext(ports::Ports& ports, platform::Clock& clock, core::EventLog& log,
                core::FrmMessage& messages)
      : ports_(&ports), clock_(&clock), log_(&log), messages_(&messages) {}
  static DriverContext of(ports::PortsContext& station);

  // Everything received on `handle` and not yet read (flushes when the caller drops it).
  std::string readAll(int handle) const;
  // Queues bytes (one per character) on `handle`; dropped for a handle without a port.
  void write(int handle, std::string_view bytes) const;
  // Bytes received on `handle` and not yet read.
  int inCount(int handle) const;
  // Sleeps until a byte waits on `handle` or the clock reaches `deadline` (seconds).
  // A handle without a port sleeps to the deadline. Returns whether a byte waits.
  bool waitReadable(int handle, double deadline) const;
  // The same for a reply the radio owes (a query's answer, an acknowledgement): a wait that
  // ends empty counts towards the port's "not answering" (ports::LineHealth).
  bool waitReply(int handle, double deadline) const;
  // WaitOutBuffEmpty: until the transmit buffer is empty or CommandDelay has passed.
  void waitOutEmpty(int handle) const;

  // Seconds one byte takes on the line of `handle` (10 bits at its baud); 0 when unknown.
  double byteTime(int handle) const;
  double commandDelay(int handle) const;  // seconds
  // Seconds: ReplyTimeout, or 0 while the device is not answering (nothing is waited for).
  double replyTimeout(int handle) const;
  double now() const;  // seconds, monotonic
  void sleepUntil(double deadline) const;
  // Runs a call into a library that waits on its device by itself (Hamlib) beside the engine,
  // on `lane` (one per device: its calls keep their order), and returns once it has returned;
  // inside a device job the engine goes on meanwhile. `call` must not use this context.
  void aside(int lane, const std::function<void()>& call) const;

  // A command log line (written only while "Log Commands" is checked).
  void logCommand(const std::string& line) const;
  // The operator message window; returns at once. Not shown while the port layer mutes
  // messages (a probe of a device known not to answer).
  void showMessage(const std::string& text, double timeout) const;

 private:
  ports::Ports* ports_;
  platform::Clock* clock_;
  core::EventLog* log_;
  core::FrmMessage* messages_;
};

// ---- reply texts -------------------------------------------------------------------------

// Status codes of reply texts.
inline constexpr int kNoReply = 0;       // "00:" nothing usable
inline constexpr int kAcknowledged = 1;  // "01:"
inline constexpr int kRejected = 2;      // "02:"
inline constexpr int kEcho = 3;          // "03:"
inline constexpr int kFrequency = 10;    // "10: " Hz
inline constexpr int kBandEdges = 11;    // "11: " lower and upper edge, Hz (CI-V)
inline constexpr int kTxStatus = 30;     // "30: " ON/OFF
inline constexpr int kSignal = 40;       // "40: " meter value
inline constexpr int kFreqAndMode = 1020;
inline constexpr int kCiv0C = 60;

// "NN:" for a status without data, "NN: d1" / "NN: d1 d2" with data words.
std::string ReplyText(int status);
std::string ReplyText(int status, std::string_view word);
std::string ReplyText(int status, std::string_view word1, std::string_view word2);
// Word 1 of a reply text as a number ("10: 145800000" gives 10, "" and "00:" give 0).
int ReplyStatus(std::string_view reply);
// Word n (n >= 1) as a number; 0 when absent or not a number.
double ReplyNumber(std::string_view reply, int n);

// ---- command shapes ----------------------------------------------------------------------

// Sleeps until CommandDelay of `handle` has passed since now.
void CommandDelayWait(const DriverContext& ctx, int handle);

// Set without acknowledgement: flush, write, flush (dropping any echo), command delay.
void SendUnacknowledged(const DriverContext& ctx, std::string_view command, int handle);

using FrameReader = std::function<std::string()>;

// Calls `reader` until its reply has status `expected` or 5 x ReplyTimeout of `handle` has
// elapsed since the first call. Returns the last reply that held a frame: an empty read
// ("00:") after a rejection or an echo does not replace it, so a caller can tell "rejected"
// and "only the echo" from "nothing came back". "00:" when no read brought a frame.
std::string AwaitReply(const DriverContext& ctx, int handle, int expected,
                       const FrameReader& reader);

// The outcome of one acknowledged exchange.
struct Exchange {
  bool read = false;  // false: Bidir 0, nothing was read and the set counts as done
  std::string reply;  // the last reply text when read
  int status = 0;     // its status
  bool ok(int expected) const { return !read || status == expected; }
};

// Acknowledged set: flush, write, WaitOutBuffEmpty; with Bidir 0 the command delay and done,
// otherwise AwaitReply for `expected`.
Exchange SendAcknowledged(const DriverContext& ctx, std::string_view command, int bidir, int handle,
                          int expected, const FrameReader& reader);

// Runs `attempt` until it returns true or `attempts` runs were made; whether one succeeded.
bool Attempts(int attempts, const std::function<bool()>& attempt);
inline constexpr int kReadAttempts = 6;
// What a frequency set returns when the radio answered with a refusal (1: done, 0: failed).
inline constexpr int kFrequencyRefused = 2;

// Shows "Comms. Error during" CR + operation name. Callers pass timeout 10 (5 for the CI-V
// frequency set); the window closes after 10 s whatever the value.
void ShowCommsError(const DriverContext& ctx, std::string_view operation, double timeout = 10);

// ---- frame reading -----------------------------------------------------------------------

// Buffer capacities of the frame readers, bytes.
inline constexpr std::size_t kCivBuffer = 101;
inline constexpr std::size_t kFt100Buffer = 21;  // FT-100 and FT-817
inline constexpr std::size_t kFt847Buffer = 11;  // FT-847 and VR-5000
inline constexpr std::size_t kKenwoodAckBuffer = 40;

// Bytes a reader collected.
struct Frame {
  std::string bytes;      // arrival order, never more than the capacity
  bool overflow = false;  // more arrived than the buffer holds: the reply is invalid
  bool complete = false;  // terminator seen (terminated style) / exact count (fixed style)
  bool valid() const { return complete && !overflow; }
};

// Terminated frames (CI-V FD, Kenwood ';'): reads until the bytes read end with a terminator
// or ReplyTimeout of `handle` has elapsed since the call. When a read brings a terminator and
// the start of a further frame (the end of the bus echo and the first bytes of the reply),
// reading goes on until that frame is closed too, so the reply is not lost.
//
// `leastLength`, when given, tells from the first bytes of the frame being read how long that
// frame is at the least. The reader then sleeps until that many bytes can have crossed the
// wire before it looks again, instead of waking for every byte: the result and the moment the
// terminator is seen stay the same, the wake-ups (and the CPU they cost) drop.
using LeastFrameLength = std::function<std::size_t(std::string_view frameSoFar)>;
Frame ReadTerminatedFrame(const DriverContext& ctx, int handle, char terminator,
                          std::size_t capacity, const LeastFrameLength& leastLength = {});

// Fixed-length frames: reads until exactly `count` bytes have arrived, or ReplyTimeout passes
// without a new byte (restarting after every read that brought data). Complete only with
// exactly `count` bytes.
Frame ReadFixedFrame(const DriverContext& ctx, int handle, std::size_t count, std::size_t capacity);

// Waits `seconds`, then takes everything that arrived.
std::string WaitThenTake(const DriverContext& ctx, int handle, double seconds);

// ---- command log -------------------------------------------------------------------------

// A command line: the description (ending in "sending:") and the bytes as StrToHex writes
// them ("FEh FEh 0h "). Logged before the command is written.
void LogCommand(const DriverContext& ctx, std::string_view description, std::string_view bytes);
// A reply line: the description (ending in "received:") and every byte read, as ArrayToHex
// writes them. Logged after reading, valid or not.
void LogReply(const DriverContext& ctx, std::string_view description, std::string_view bytes);

}  // namespace vexo::drivers
