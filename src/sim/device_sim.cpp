/*
 * Joins simulated devices to a controller by turning each byte into a scheduled event at the
 * moment it has crossed the wire. The two directions keep separate idle times, so bytes within one
 * queue up while the directions run independently. Deliveries carry a weak reference and a
 * generation number, which makes those left over from a reset or a destroyed line do nothing. The
 * rest is a mutex-guarded table of device factories, filled with the built-in families on the
 * first lookup.
 */
#include "sim/device_sim.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "sim/aor_receivers.h"
#include "sim/icom_civ.h"
#include "sim/icom_pcr.h"
#include "sim/kenwood.h"
#include "sim/rotor_mount.h"
#include "sim/yaesu.h"

namespace vexo::sim {

// The normal commands in `after` are used up before `remaining` counts. With after = 1 and
// remaining = 2, the first call gives None, the next two give the fault, and later ones None. A
// negative `remaining` is never decremented, so that fault does not run out.
DeviceFaults::Mode DeviceFaults::take() {
  if (remaining == 0) return Mode::None;
  if (after > 0) {
    --after;
    return Mode::None;
  }
  if (remaining > 0) --remaining;
  return mode;
}

std::shared_ptr<DeviceLine> DeviceLine::create(LineScheduler& scheduler,
                                               std::shared_ptr<SimDevice> device, Sink sink) {
  return std::shared_ptr<DeviceLine>(new DeviceLine(scheduler, std::move(device), std::move(sink)));
}

void DeviceLine::setBaud(long baud) {
  baud_ = baud > 0 ? baud : 9600;
}

void DeviceLine::reset() {
  ++generation_;
  pendingTx_ = 0;
  txFree_ = rxFree_ = scheduler_.now();
}

// At 9600 baud a byte takes about 1.04 ms, so three bytes sent on an idle line arrive near 1.04,
// 2.08 and 3.13 ms.
void DeviceLine::transmit(std::string_view bytes) {
  std::weak_ptr<DeviceLine> weak = weak_from_this();
  const auto gen = generation_;
  for (char c : bytes) {
    txFree_ = std::max(txFree_, scheduler_.now()) + byteTime();
    ++pendingTx_;
    scheduler_.at(txFree_, [weak, gen, c] {
      auto self = weak.lock();
      // The generation is tested before the count drops, because reset() has already zeroed
      // pendingTx_ and a stale delivery would push it negative.
      if (!self || self->generation_ != gen) return;
      --self->pendingTx_;
      if (self->device_->plugged()) self->device_->receive(static_cast<std::uint8_t>(c), *self);
    });
  }
}

void DeviceLine::send(std::string_view bytes, double delaySeconds) {
  std::weak_ptr<DeviceLine> weak = weak_from_this();
  const auto gen = generation_;
  // The delay runs alongside a reply still on the wire rather than after it: the later of the two
  // moments wins.
  rxFree_ = std::max(rxFree_, scheduler_.now() + std::max(0.0, delaySeconds));
  for (char c : bytes) {
    rxFree_ += byteTime();
    scheduler_.at(rxFree_, [weak, gen, c] {
      auto self = weak.lock();
      if (!self || self->generation_ != gen || !self->device_->plugged()) return;
      self->sink_(std::string_view(&c, 1));
    });
  }
}

void DeviceLine::echo(std::string_view bytes) {
  if (device_->plugged()) sink_(bytes);
}

void DeviceLine::after(double delaySeconds, std::function<void(DeviceWire&)> fn) {
  std::weak_ptr<DeviceLine> weak = weak_from_this();
  scheduler_.at(scheduler_.now() + std::max(0.0, delaySeconds), [weak, fn = std::move(fn)] {
    if (auto self = weak.lock()) fn(*self);
  });
}

namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::pair<std::string, DeviceFactory>> byKey;  // key: upper-case name
};

void RegisterBuiltins();

Registry& rawRegistry() {
  static Registry r;
  return r;
}

// The built-in families register on first use of the registry.
Registry& registry() {
  static std::once_flag once;
  std::call_once(once, RegisterBuiltins);
  return rawRegistry();
}

}  // namespace

void RegisterDevice(const std::string& model, DeviceFactory factory) {
  // Uses rawRegistry() because the built-ins register from inside call_once, and entering
  // registry() there would wait on itself.
  auto& r = rawRegistry();
  std::lock_guard lock(r.mutex);
  r.byKey[upper(model)] = {model, std::move(factory)};
}

std::unique_ptr<SimDevice> MakeDevice(std::string_view model, const DeviceOptions& options) {
  auto& r = registry();
  DeviceFactory factory;
  {
    std::lock_guard lock(r.mutex);
    auto it = r.byKey.find(upper(model));
    if (it == r.byKey.end()) return nullptr;
    // The factory is copied out and run after the lock is released, so it may use the registry
    // itself.
    factory = it->second.second;
  }
  return factory(options);
}

std::vector<std::string> KnownDevices() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  std::vector<std::string> names;
  for (auto& [key, entry] : r.byKey) names.push_back(entry.first);
  return names;
}

namespace {

// One line per simulator family.
void RegisterBuiltins() {
  RegisterIcomCivDevices();
  RegisterKenwoodDevices();
  RegisterRotorDevices();
  RegisterAorDevices();
  RegisterPcrDevices();
  RegisterYaesuDevices();
}

}  // namespace

}  // namespace vexo::sim
