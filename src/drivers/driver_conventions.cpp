/*
 * Carries the port traffic of the drivers: a context forwards to the ports, clock, log and message
 * window, and free functions build whole exchanges on top of it. An acknowledged set flushes old
 * input, writes, lets the transmit buffer drain and then calls the driver's reader until a fitting
 * status or the deadline ends the loop. Readers collect raw bytes into a bounded frame, and
 * drivers report what they made of it as a reply text whose first word is the status. The context
 * holds plain pointers, so the objects behind it must outlive it.
 */
#include "drivers/driver_conventions.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "core/text_helpers.h"
#include "core/timelines.h"
#include "ports/serial_ports.h"

namespace vexo::drivers {

DriverContext DriverContext::of(ports::PortsContext& station) {
  return DriverContext(station.ports, station.os.clock, station.log, station.frmMessage);
}

// Reading also logs, so bytes that a caller flushes and drops still pass through the port log.
std::string DriverContext::readAll(int handle) const {
  std::string bytes = ports::ReadFromPort(*ports_, handle);
  ports::LogPortBytes(*ports_, *log_, handle, false, bytes);
  return bytes;
}

void DriverContext::write(int handle, std::string_view bytes) const {
  // Logged before the write, so the attempt is passed to the log even when the handle has no port
  // to send on.
  ports::LogPortBytes(*ports_, *log_, handle, true, bytes);
  ports::WriteToPort(*ports_, bytes, handle);
}

int DriverContext::inCount(int handle) const {
  platform::SerialPort* d = ports_->deviceOf(handle);
  return d ? d->inBufferCount() : 0;
}

bool DriverContext::waitReadable(int handle, double deadline) const {
  return ports::WaitReadable(*ports_, *clock_, handle, deadline);
}

bool DriverContext::waitReply(int handle, double deadline) const {
  return ports::WaitForReply(*ports_, *clock_, handle, deadline);
}

void DriverContext::waitOutEmpty(int handle) const {
  ports::WaitOutBuffEmpty(*ports_, *clock_, handle);
}

double DriverContext::byteTime(int handle) const {
  ports::MSComm* c = ports_->byHandle(handle);
  platform::SerialSettings line;
  // The zero returned here tells ReadTerminatedFrame to do without its timed sleeps. With known
  // settings, 9600 baud gives 10 / 9600, about 1.04 ms a byte.
  if (!c || !c->PortOpen() || ports::ParseLineSettings(c->Settings, line) != 0) return 0;
  return 10.0 / static_cast<double>(line.baud);
}

double DriverContext::commandDelay(int handle) const {
  return ports_->commandDelay(handle);
}
double DriverContext::replyTimeout(int handle) const {
  return ports_->replyWait(handle);
}
double DriverContext::now() const {
  return clock_->now();
}
void DriverContext::sleepUntil(double deadline) const {
  clock_->sleepUntil(deadline);
}
void DriverContext::aside(int lane, const std::function<void()>& call) const {
  // Without timelines the call runs right here and blocks the caller until it returns.
  if (ports_->timelines)
    ports_->timelines->aside(lane, call);
  else
    call();
}
void DriverContext::logCommand(const std::string& line) const {
  log_->command(line);
}

void DriverContext::showMessage(const std::string& text, double timeout) const {
  if (ports_->messagesMuted) return;
  messages_->ShowMessage(text, timeout);
}

namespace {
// Times this close count as reached: far below any real clock's resolution, and it keeps
// sums of virtual-time steps from missing a deadline by a rounding error.
constexpr double kClockTolerance = 1e-9;
}  // namespace

// ---- reply texts -------------------------------------------------------------------------

std::string ReplyText(int status) {
  std::string s = std::to_string(status);
  // Pads to at least two digits: 1 becomes "01:", while 1020 stays "1020:".
  if (s.size() < 2) s.insert(0, "0");
  return s + ":";
}

std::string ReplyText(int status, std::string_view word) {
  return ReplyText(status) + " " + std::string(word);
}

std::string ReplyText(int status, std::string_view word1, std::string_view word2) {
  return ReplyText(status, word1) + " " + std::string(word2);
}

int ReplyStatus(std::string_view reply) {
  return static_cast<int>(ReplyNumber(reply, 1));
}

double ReplyNumber(std::string_view reply, int n) {
  auto word = core::PickWord(reply, n);
  return word ? core::ParseNumber(*word, ".") : 0;
}

// ---- command shapes ----------------------------------------------------------------------

void CommandDelayWait(const DriverContext& ctx, int handle) {
  ctx.sleepUntil(ctx.now() + ctx.commandDelay(handle));
}

void SendUnacknowledged(const DriverContext& ctx, std::string_view command, int handle) {
  ctx.readAll(handle);
  ctx.write(handle, command);
  ctx.readAll(handle);
  CommandDelayWait(ctx, handle);
}

std::string AwaitReply(const DriverContext& ctx, int handle, int expected,
                       const FrameReader& reader) {
  // The budget is fixed at the start: a time-out of 0.5 s allows 2.5 s in all, however many reads
  // that takes. With a zero time-out the deadline already lies in the past, so the loop ends after
  // one read.
  const double deadline = ctx.now() + 5 * ctx.replyTimeout(handle) - kClockTolerance;
  std::string reply = "00:";
  int status = kNoReply;
  do {
    std::string r = reader();
    int s = ReplyStatus(r);
    // The first read is stored whatever it holds; later an empty one cannot displace a real frame.
    // After "03:" and then "00:" the result is still "03:", and a following "01:" replaces it.
    if (s != kNoReply || status == kNoReply) {
      reply = std::move(r);
      status = s;
    }
    // A device found not answering meanwhile is not waited for any longer, and one that
    // refused has answered: nothing else is coming.
  } while (status != expected && status != kRejected && ctx.now() < deadline &&
           ctx.replyTimeout(handle) > 0);
  return reply;
}

Exchange SendAcknowledged(const DriverContext& ctx, std::string_view command, int bidir, int handle,
                          int expected, const FrameReader& reader) {
  ctx.readAll(handle);
  ctx.write(handle, command);
  // There is no second flush here, unlike in SendUnacknowledged, since it could discard the reply.
  // Draining first keeps transmission time from eating into the reply deadline, which starts in
  // AwaitReply.
  ctx.waitOutEmpty(handle);
  Exchange ex;
  if (bidir == 0) {
    CommandDelayWait(ctx, handle);
    // The untouched Exchange has read == false, which makes ok() true for any expected status.
    return ex;
  }
  ex.read = true;
  ex.reply = AwaitReply(ctx, handle, expected, reader);
  ex.status = ReplyStatus(ex.reply);
  return ex;
}

// Stops at the first success; with zero or fewer attempts the callback never runs and the result
// is false.
bool Attempts(int attempts, const std::function<bool()>& attempt) {
  for (int i = 0; i < attempts; ++i)
    if (attempt()) return true;
  return false;
}

void ShowCommsError(const DriverContext& ctx, std::string_view operation, double timeout) {
  ctx.showMessage("Comms. Error during\r" + std::string(operation), timeout);
}

// ---- frame reading -----------------------------------------------------------------------

namespace {

// Appends what arrived, up to the capacity; false once more arrived than it holds.
bool take(Frame& f, std::string_view data, std::size_t capacity) {
  // Cannot wrap, because bytes never grows beyond capacity. Data that fills the room exactly is no
  // overflow; one byte more is.
  std::size_t room = capacity - f.bytes.size();
  f.bytes.append(data.substr(0, room));
  if (data.size() > room) f.overflow = true;
  return !f.overflow;
}

}  // namespace

Frame ReadTerminatedFrame(const DriverContext& ctx, int handle, char terminator,
                          std::size_t capacity, const LeastFrameLength& leastLength) {
  Frame f;
  // Set once and not extended by arriving data, unlike in ReadFixedFrame, so a slow trickle cannot
  // prolong the read.
  const double deadline = ctx.now() + ctx.replyTimeout(handle);
  const double byteTime = leastLength ? ctx.byteTime(handle) : 0;
  while (ctx.now() < deadline && !f.complete) {
    if (byteTime > 0 && !f.bytes.empty()) {
      std::size_t last = f.bytes.rfind(terminator);
      // The part after the last terminator is the frame still arriving; with no terminator yet, it
      // is everything read so far.
      std::string_view open =
          std::string_view(f.bytes).substr(last == std::string::npos ? 0 : last + 1);
      std::size_t least = leastLength(open);
      // Sleeps only when at least two bytes are missing. With least 6 and 2 bytes in hand it
      // sleeps four byte times, about 4.2 ms at 9600 baud, but not past the deadline.
      if (least > open.size() + 1)
        ctx.sleepUntil(std::min(deadline, ctx.now() + (least - open.size()) * byteTime));
    }
    if (!ctx.waitReply(handle, deadline)) continue;
    std::string data = ctx.readAll(handle);
    if (data.empty()) {  // a line that reports readable without data: treat it as silent
      // Going straight back to the wait could spin, as the line would report readable again at
      // once.
      ctx.sleepUntil(deadline);
      continue;
    }
    // Leaves complete false and keeps only the first capacity bytes.
    if (!take(f, data, capacity)) break;
    // A read that ends inside the next frame goes on until that frame is closed too, so the
    // start of a reply read together with the end of the echo is not lost.
    f.complete = f.bytes.back() == terminator;
  }
  return f;
}

Frame ReadFixedFrame(const DriverContext& ctx, int handle, std::size_t count,
                     std::size_t capacity) {
  Frame f;
  double deadline = ctx.now() + ctx.replyTimeout(handle);
  // A count of 0 completes without reading. If 7 bytes arrive where 5 are wanted, the sizes can no
  // longer match, so reading goes on until the line falls silent or the buffer overflows, and the
  // frame stays incomplete.
  while (f.bytes.size() != count) {
    if (!ctx.waitReply(handle, deadline)) break;
    std::string data = ctx.readAll(handle);
    if (data.empty()) {
      ctx.sleepUntil(deadline);
      break;
    }
    if (!take(f, data, capacity)) break;
    // Each chunk earns a full new time-out, so the total wait can exceed one ReplyTimeout.
    deadline = ctx.now() + ctx.replyTimeout(handle);
  }
  f.complete = f.bytes.size() == count;
  return f;
}

std::string WaitThenTake(const DriverContext& ctx, int handle, double seconds) {
  // Sleeps on the clock alone, so early bytes do not shorten the wait and silence is not reported
  // through waitReply.
  ctx.sleepUntil(ctx.now() + seconds);
  return ctx.readAll(handle);
}

// ---- command log -------------------------------------------------------------------------

void LogCommand(const DriverContext& ctx, std::string_view description, std::string_view bytes) {
  ctx.logCommand(std::string(description) + core::StrToHex(bytes));
}

void LogReply(const DriverContext& ctx, std::string_view description, std::string_view bytes) {
  std::span<const std::uint8_t> raw(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                    bytes.size());
  // ArrayToHex is given the index of the last byte, not a count: 5 bytes pass 4, and an empty
  // reply passes -1.
  ctx.logCommand(std::string(description) +
                 core::ArrayToHex(raw, static_cast<int>(bytes.size()) - 1));
}

}  // namespace vexo::drivers
