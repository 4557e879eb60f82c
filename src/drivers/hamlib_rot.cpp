#include "drivers/hamlib_rot.h"

#include <hamlib/rotator.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace vexo::drivers {

namespace {

struct Slot {
  HamlibRotTarget target;
  ROT* rot = nullptr;
};

Slot& slot() {
  static Slot s;
  return s;
}

void closeRot(Slot& s) {
  if (!s.rot) return;
  rot_close(s.rot);
  rot_cleanup(s.rot);
  s.rot = nullptr;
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

int open(const DriverContext& ctx, Slot& s) {
  if (s.rot) return RIG_OK;
  if (s.target.model == 0) return -RIG_EINVAL;
  // The library waits and tries again for a device that is missing: ask before it does.
  std::error_code ec;
  if (s.target.model != kHamlibNetModel && !std::filesystem::exists(s.target.port, ec))
    return -RIG_EIO;
  rig_set_debug(RIG_DEBUG_NONE);
  ROT* rot = rot_init(static_cast<rot_model_t>(s.target.model));
  if (!rot) return -RIG_EINVAL;
  const HamlibRotTarget& t = s.target;
  setConf(rot, "rot_pathname", t.port);
  if (t.baud > 0 && t.model != kHamlibNetModel)
    setConf(rot, "serial_speed", std::to_string(t.baud));
  setConf(rot, "timeout", std::to_string(std::max(1L, std::lround(t.timeout * 1000))));
  setConf(rot, "retry", "0");
  int status = rot_open(rot);
  ctx.logCommand("Hamlib open rotator model " + std::to_string(t.model) + " at " + t.port + ": " +
                 HamlibErrorText(status) + ", ");
  if (status != RIG_OK) {
    rot_cleanup(rot);
    return status;
  }
  s.rot = rot;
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
  if (s.rot && !(s.target == target)) closeRot(s);
  s.target = target;
}

bool HamlibRotIsOpen() {
  return slot().rot != nullptr;
}

void HamlibRotRelease(const DriverContext& ctx) {
  Slot& s = slot();
  if (s.rot) ctx.logCommand("Hamlib close rotator, ");
  closeRot(s);
  s.target = {};
}

int HamlibRotSetPosition(const DriverContext& ctx, double az, double el) {
  Slot& s = slot();
  int status = open(ctx, s);
  if (status == RIG_OK) {
    status = rot_set_position(s.rot, static_cast<azimuth_t>(az), static_cast<elevation_t>(el));
    if (lostLink(status)) closeRot(s);
  }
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
