/*
 * Connects port objects to simulated devices through a SimComLine shared by all ports of one COM
 * number. Writes go to the device line, whose replies land in the shared inbox until readAll takes
 * them. The waits run the virtual clock, and that is what lets those replies arrive.
 */
#include "sim/sim_serial.h"

#include <cerrno>

namespace vexo::sim {

int SimSerialPort::open(const platform::SerialSettings& settings) {
  // open_ catches a second open of this object, com_->open one made through another object on the
  // same COM.
  if (open_ || com_->open) return EBUSY;
  if (!com_->line->device().plugged()) return ENOENT;
  if (settings.baud <= 0) return EINVAL;
  com_->line->setBaud(settings.baud);
  com_->line->device().onOpen(settings);
  com_->inbox.clear();
  com_->open = true;
  open_ = true;
  openedAt_ = com_->line->device().plugCount();
  // Comes last because setRts reaches the device only once live() holds, which needs open_ and
  // openedAt_ set.
  if (rtsWanted_) setRts(true);
  return 0;
}

void SimSerialPort::close() {
  // The destructor also calls close, so without this test a port that never opened would release
  // the line another port holds.
  if (!open_) return;
  open_ = false;
  com_->open = false;
  com_->inbox.clear();
}

int SimSerialPort::setRts(bool on) {
  rtsWanted_ = on;
  if (!open_) return 0;
  if (!live()) return EIO;
  com_->rts = on;
  com_->line->device().onRts(on);
  return 0;
}

int SimSerialPort::inBufferCount() {
  return live() ? static_cast<int>(com_->inbox.size()) : 0;
}

int SimSerialPort::outBufferCount() {
  return live() ? com_->line->pendingToDevice() : 0;
}

std::string SimSerialPort::readAll() {
  if (!live()) return {};
  std::string out;
  out.swap(com_->inbox);
  return out;
}

int SimSerialPort::write(std::string_view bytes) {
  if (!open_) return EBADF;
  if (!live()) return EIO;
  com_->line->transmit(bytes);
  return 0;
}

bool SimSerialPort::waitReadable(double deadline) {
  // A port that is no longer live never satisfies this, so the wait lasts until the deadline.
  return clock_.advanceUntil(deadline, [this] { return live() && !com_->inbox.empty(); });
}

bool SimSerialPort::waitDrained(double deadline) {
  // A dead port counts as drained, so a closed or unplugged one does not hold the caller until the
  // deadline.
  return clock_.advanceUntil(deadline,
                             [this] { return !live() || com_->line->pendingToDevice() == 0; });
}

std::string SimSerialPort::describe() const {
  return "sim:" + com_->line->device().model();
}

SimSerialProvider::SimSerialProvider(VirtualClock& clock) : clock_(clock), scheduler_(clock) {}

void SimSerialProvider::attach(int com, std::shared_ptr<SimDevice> device) {
  attached_.push_back({com, device});
  auto entry = std::make_shared<SimComLine>();
  // The entry owns the line and the line keeps this callback; a shared pointer here would form a
  // cycle and neither would be freed.
  std::weak_ptr<SimComLine> weak = entry;
  entry->line = DeviceLine::create(scheduler_, std::move(device), [weak](std::string_view bytes) {
    // Bytes arriving while no port is open are discarded.
    if (auto e = weak.lock(); e && e->open) e->inbox.append(bytes);
  });
  lines_[com] = std::move(entry);
}

void SimSerialProvider::detach(int com) {
  // A port already made for this COM shares ownership of the entry and keeps its line; only later
  // lookups find nothing.
  lines_.erase(com);
}

std::shared_ptr<SimDevice> SimSerialProvider::device(int com) const {
  auto it = lines_.find(com);
  return it == lines_.end() ? nullptr : it->second->line->devicePtr();
}

bool SimSerialProvider::isOpen(int com) const {
  auto it = lines_.find(com);
  return it != lines_.end() && it->second->open;
}

std::unique_ptr<platform::SerialPort> SimSerialProvider::make(int comPort) {
  auto it = lines_.find(comPort);
  if (it == lines_.end()) return nullptr;
  return std::make_unique<SimSerialPort>(clock_, it->second);
}

}  // namespace vexo::sim
