#include "drivers/hamlib_rig.h"

#include <hamlib/rig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <string_view>

namespace vexo::drivers {

namespace {

struct Slot {
  HamlibRigTarget target;
  RIG* rig = nullptr;
};

// The rigs by handle. The engine is one thread: nothing else touches them.
std::map<int, Slot>& slots() {
  static std::map<int, Slot> all;
  return all;
}

void quietLibrary() {
  static const bool done = [] {
    rig_set_debug(RIG_DEBUG_NONE);
    return true;
  }();
  (void)done;
}

void closeRig(Slot& s) {
  if (!s.rig) return;
  rig_close(s.rig);
  rig_cleanup(s.rig);
  s.rig = nullptr;
}

void setConf(RIG* rig, const char* name, const std::string& value) {
  token_t token = rig_token_lookup(rig, name);
  if (token != RIG_CONF_END) rig_set_conf(rig, token, value.c_str());
}

// A failure of the line or the connection: the rig is closed and opened afresh next time.
bool lostLink(int status) {
  switch (-status) {
    case RIG_EIO:
    case RIG_ETIMEOUT:
    case RIG_EPROTO:
    case RIG_BUSERROR:
    case RIG_ENTARGET:
      return true;
    default:
      return false;
  }
}

std::string vfoName(HamlibVfo v) {
  switch (v) {
    case HamlibVfo::Current:
      return "current";
    case HamlibVfo::Main:
      return "main";
    case HamlibVfo::Sub:
      return "sub";
    case HamlibVfo::SplitTx:
      return "split TX";
  }
  return "?";
}

vfo_t libraryVfo(RIG* rig, HamlibVfo v) {
  const vfo_t list = rig->state.vfo_list;
  switch (v) {
    case HamlibVfo::Main:
      return (list & RIG_VFO_MAIN) ? RIG_VFO_MAIN : RIG_VFO_A;
    case HamlibVfo::Sub:
      return (list & RIG_VFO_SUB) ? RIG_VFO_SUB : RIG_VFO_B;
    case HamlibVfo::Current:
    case HamlibVfo::SplitTx:
      break;
  }
  return RIG_VFO_CURR;
}

// Runs `op` on the open rig of `handle` (opening it first), logs the command and its outcome,
// and closes the rig after a failure of the link.
template <typename Op>
int onRig(const DriverContext& ctx, int handle, const std::string& what, Op op) {
  int status = HamlibRigOpen(ctx, handle);
  if (status == RIG_OK) {
    Slot& s = slots()[handle];
    status = op(s.rig);
    if (lostLink(status)) closeRig(s);
  }
  ctx.logCommand("Hamlib " + what + " on stream " + std::to_string(handle) + ": " +
                 (status == RIG_OK ? std::string("done") : HamlibErrorText(status)) + ", ");
  return status;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The library's mode and pass band for a mode box text.
bool libraryMode(RIG* rig, const std::string& text, rmode_t& mode, pbwidth_t& width) {
  std::string m = upper(text);
  bool narrow = false;
  if (m == "CW-N" || m == "FM-N") {
    narrow = true;
    m.resize(2);
  } else if (m == "FM-W") {
    m = "WFM";
  }
  mode = rig_parse_mode(m.c_str());
  if (mode == RIG_MODE_NONE) return false;
  width = narrow ? rig_passband_narrow(rig, mode) : RIG_PASSBAND_NOCHANGE;
  return true;
}

}  // namespace

bool HamlibRigKnown(int model) {
  quietLibrary();
  if (model <= 0) return false;
  const auto m = static_cast<rig_model_t>(model);
  return rig_check_backend(m) == RIG_OK && rig_get_caps(m) != nullptr;
}

HamlibRigTarget HamlibRigTargetOf(int handle) {
  auto it = slots().find(handle);
  return it == slots().end() ? HamlibRigTarget{} : it->second.target;
}

void HamlibRigClose(const DriverContext& ctx, int handle) {
  auto it = slots().find(handle);
  if (it == slots().end() || !it->second.rig) return;
  ctx.logCommand("Hamlib close stream " + std::to_string(handle) + ", ");
  closeRig(it->second);
}

void HamlibRigAttach(int handle, const HamlibRigTarget& target) {
  Slot& s = slots()[handle];
  if (s.rig && !(s.target == target)) closeRig(s);
  s.target = target;
}

int HamlibRigOpen(const DriverContext& ctx, int handle) {
  auto it = slots().find(handle);
  if (it == slots().end() || it->second.target.model == 0) return -RIG_EINVAL;
  Slot& s = it->second;
  if (s.rig) return RIG_OK;
  // The library waits and tries again for a device that is missing: ask before it does.
  std::error_code ec;
  if (s.target.model != kHamlibNetModel && !std::filesystem::exists(s.target.port, ec)) {
    ctx.logCommand("Hamlib open " + s.target.port + ": no such device, ");
    return -RIG_EIO;
  }
  quietLibrary();
  RIG* rig = rig_init(static_cast<rig_model_t>(s.target.model));
  if (!rig) {
    ctx.logCommand("Hamlib has no radio model " + std::to_string(s.target.model) + ", ");
    return -RIG_EINVAL;
  }
  const HamlibRigTarget& t = s.target;
  setConf(rig, "rig_pathname", t.port);
  if (t.baud > 0 && t.model != kHamlibNetModel)
    setConf(rig, "serial_speed", std::to_string(t.baud));
  const long ms = std::max(1L, std::lround(t.timeout * 1000));
  setConf(rig, "timeout", std::to_string(ms));
  setConf(rig, "retry", "0");
  setConf(rig, "cache_timeout", "0");
  int status = rig_open(rig);
  ctx.logCommand("Hamlib open model " + std::to_string(t.model) + " at " + t.port + ": " +
                 (status == RIG_OK ? std::string("done") : HamlibErrorText(status)) + ", ");
  if (status != RIG_OK) {
    rig_cleanup(rig);
    return status;
  }
  // The read-back must see the operator's dial, not what the library remembers it set.
  rig_set_cache_timeout_ms(rig, HAMLIB_CACHE_ALL, 0);
  s.rig = rig;
  return RIG_OK;
}

bool HamlibRigIsOpen(int handle) {
  auto it = slots().find(handle);
  return it != slots().end() && it->second.rig != nullptr;
}

void HamlibRigRelease(const DriverContext& ctx, int handle) {
  auto it = slots().find(handle);
  if (it == slots().end()) return;
  if (it->second.rig) ctx.logCommand("Hamlib close stream " + std::to_string(handle) + ", ");
  closeRig(it->second);
  slots().erase(it);
}

int HamlibRigSetFreq(const DriverContext& ctx, int handle, HamlibVfo vfo, double hz) {
  const std::string what = "set freq. " + vfoName(vfo) + " " + std::to_string(std::llround(hz));
  return onRig(ctx, handle, what, [&](RIG* rig) {
    if (vfo == HamlibVfo::SplitTx) return rig_set_split_freq(rig, RIG_VFO_CURR, hz);
    return rig_set_freq(rig, libraryVfo(rig, vfo), hz);
  });
}

int HamlibRigReadFreq(const DriverContext& ctx, int handle, HamlibVfo vfo, double& hz) {
  return onRig(ctx, handle, "read freq. " + vfoName(vfo), [&](RIG* rig) {
    freq_t f = 0;
    int status = vfo == HamlibVfo::SplitTx ? rig_get_split_freq(rig, RIG_VFO_CURR, &f)
                                           : rig_get_freq(rig, libraryVfo(rig, vfo), &f);
    if (status == RIG_OK) hz = f;
    return status;
  });
}

int HamlibRigSetMode(const DriverContext& ctx, int handle, HamlibVfo vfo, const std::string& mode) {
  return onRig(ctx, handle, "set mode " + vfoName(vfo) + " " + mode, [&](RIG* rig) {
    rmode_t m;
    pbwidth_t width;
    if (!libraryMode(rig, mode, m, width)) return -RIG_EINVAL;
    if (vfo == HamlibVfo::SplitTx) return rig_set_split_mode(rig, RIG_VFO_CURR, m, width);
    return rig_set_mode(rig, libraryVfo(rig, vfo), m, width);
  });
}

int HamlibRigSetSplit(const DriverContext& ctx, int handle, bool on) {
  return onRig(ctx, handle, on ? "split on" : "split off", [&](RIG* rig) {
    return rig_set_split_vfo(rig, libraryVfo(rig, HamlibVfo::Main),
                             on ? RIG_SPLIT_ON : RIG_SPLIT_OFF, libraryVfo(rig, HamlibVfo::Sub));
  });
}

std::string HamlibErrorText(int status) {
  if (status == RIG_OK) return "done";
  const char* text = rigerror(status);
  std::string s = text ? text : "error " + std::to_string(status);
  s = s.substr(0, s.find('\n'));  // the library may add its last debug lines
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  return s;
}

std::vector<HamlibModel> HamlibRigModels() {
  quietLibrary();
  rig_load_all_backends();
  std::vector<HamlibModel> out;
  rig_list_foreach(
      [](const rig_caps* caps, void* data) {
        static_cast<std::vector<HamlibModel>*>(data)->push_back(
            {static_cast<int>(caps->rig_model), caps->mfg_name, caps->model_name});
        return 1;
      },
      &out);
  std::sort(out.begin(), out.end(),
            [](const HamlibModel& a, const HamlibModel& b) { return a.number < b.number; });
  return out;
}

std::string HamlibModelEntry(const HamlibModel& m) {
  return std::to_string(m.number) + " " + m.maker + " " + m.name;
}

}  // namespace vexo::drivers
