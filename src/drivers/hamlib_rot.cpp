#include "drivers/hamlib_rot.h"

#include <hamlib/rotator.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vexo::drivers {

namespace {

// The rotator of the library. Its calls run beside the engine on a lane of their own
// (DriverContext::aside): `rot` belongs to the lane; the target is written by the engine and
// read by the lane under `mutex`.
struct Slot {
  std::mutex mutex;
  HamlibRotTarget target;
  bool retarget = false;          // under mutex: the open rotator is for an older target
  std::atomic<bool> open{false};  // whether `rot` is open, for the engine to ask
  ROT* rot = nullptr;
};

Slot& slot() {
  static Slot s;
  return s;
}

// The rotator's lane: below the radios' (their handles), so no rig shares it.
constexpr int kRotLane = 1;

// On the lane.
void closeRot(Slot& s) {
  if (!s.rot) return;
  rot_close(s.rot);
  rot_cleanup(s.rot);
  s.rot = nullptr;
  s.open = false;
}

void setConf(ROT* rot, const char* name, const std::string& value) {
  token_t token = rot_token_lookup(rot, name);
  if (token != RIG_CONF_END) rot_set_conf(rot, token, value.c_str());
}

bool lostLink(int status) {
  switch (-status) {
    case RIG_EIO:
    case RIG_ETIMEOUT:
    case RIG_EPROTO:
    case RIG_BUSERROR:
      return true;
    default:
      return false;
  }
}

// On the lane: opens the rotator unless it is open for its target; the command log lines it
// owes go to `log`.
int open(Slot& s, std::vector<std::string>& log) {
  HamlibRotTarget t;
  bool stale = false;
  {
    std::lock_guard lock(s.mutex);
    stale = std::exchange(s.retarget, false);
    t = s.target;
  }
  if (stale) closeRot(s);
  if (s.rot) return RIG_OK;
  if (t.model == 0) return -RIG_EINVAL;
  // The library waits and tries again for a device that is missing: ask before it does.
  std::error_code ec;
  if (t.model != kHamlibNetModel && !std::filesystem::exists(t.port, ec)) return -RIG_EIO;
  rig_set_debug(RIG_DEBUG_NONE);
  ROT* rot = rot_init(static_cast<rot_model_t>(t.model));
  if (!rot) return -RIG_EINVAL;
  setConf(rot, "rot_pathname", t.port);
  if (t.baud > 0 && t.model != kHamlibNetModel)
    setConf(rot, "serial_speed", std::to_string(t.baud));
  setConf(rot, "timeout", std::to_string(std::max(1L, std::lround(t.timeout * 1000))));
  setConf(rot, "retry", "0");
  int status = rot_open(rot);
  log.push_back("Hamlib open rotator model " + std::to_string(t.model) + " at " + t.port + ": " +
                HamlibErrorText(status) + ", ");
  if (status != RIG_OK) {
    rot_cleanup(rot);
    return status;
  }
  s.rot = rot;
  s.open = true;
  return RIG_OK;
}

}  // namespace

bool HamlibRotKnown(int model) {
  rig_set_debug(RIG_DEBUG_NONE);
  if (model <= 0) return false;
  const auto m = static_cast<rot_model_t>(model);
  return rot_check_backend(m) == RIG_OK && rot_get_caps(m) != nullptr;
}

void HamlibRotAttach(const HamlibRotTarget& target) {
  Slot& s = slot();
  std::lock_guard lock(s.mutex);
  if (s.target == target) return;
  s.target = target;
  s.retarget = true;  // the lane closes a rotator open for the old target before its next call
}

bool HamlibRotIsOpen() {
  Slot& s = slot();
  if (!s.open) return false;
  std::lock_guard lock(s.mutex);
  return !s.retarget;
}

void HamlibRotRelease(const DriverContext& ctx) {
  Slot& s = slot();
  if (s.open) ctx.logCommand("Hamlib close rotator, ");
  {
    std::lock_guard lock(s.mutex);
    s.target = {};
    s.retarget = false;
  }
  ctx.aside(kRotLane, [&] { closeRot(s); });
}

int HamlibRotSetPosition(const DriverContext& ctx, double az, double el) {
  Slot& s = slot();
  int status = -RIG_EINVAL;
  std::vector<std::string> log;
  // Opening and the command are two calls: a job asked to end (shut-down) ends between them.
  if (!s.open) {
    ctx.aside(kRotLane, [&] { status = open(s, log); });
    for (const std::string& line : std::exchange(log, {})) ctx.logCommand(line);
  }
  if (s.open) {
    ctx.aside(kRotLane, [&] {
      status = open(s, log);  // at once, unless it was closed or retargeted meanwhile
      if (status != RIG_OK) return;
      status = rot_set_position(s.rot, static_cast<azimuth_t>(az), static_cast<elevation_t>(el));
      if (lostLink(status)) closeRot(s);
    });
  }
  for (const std::string& line : log) ctx.logCommand(line);
  char angles[48];
  std::snprintf(angles, sizeof angles, "%.1f %.1f", az, el);
  ctx.logCommand("Hamlib rotator to " + std::string(angles) + ": " + HamlibErrorText(status) +
                 ", ");
  return status;
}

std::vector<HamlibModel> HamlibRotModels() {
  rig_set_debug(RIG_DEBUG_NONE);
  rot_load_all_backends();
  std::vector<HamlibModel> out;
  rot_list_foreach(
      [](const rot_caps* caps, void* data) {
        static_cast<std::vector<HamlibModel>*>(data)->push_back(
            {static_cast<int>(caps->rot_model), caps->mfg_name, caps->model_name});
        return 1;
      },
      &out);
  std::sort(out.begin(), out.end(),
            [](const HamlibModel& a, const HamlibModel& b) { return a.number < b.number; });
  return out;
}

}  // namespace vexo::drivers
