#include "drivers/hamlib_rig.h"

#include <hamlib/rig.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace vexo::drivers {

namespace {

// A rig of the library. The library waits on the device itself, so its calls run beside the
// engine on the rig's lane (DriverContext::aside): `rig` belongs to the lane; the target is
// written by the engine and read by the lane under `mutex`.
struct Slot {
  std::mutex mutex;
  HamlibRigTarget target;
  bool retarget = false;          // under mutex: the open rig is for an older target
  std::atomic<bool> open{false};  // whether `rig` is open, for the engine to ask
  RIG* rig = nullptr;
};

// The rigs by handle: the engine thread's. A call on a lane holds its slot, so a rig released
// meanwhile is closed after it.
std::map<int, std::shared_ptr<Slot>>& slots() {
  static std::map<int, std::shared_ptr<Slot>> all;
  return all;
}

std::shared_ptr<Slot> slotOf(int handle) {
  auto it = slots().find(handle);
  return it == slots().end() ? nullptr : it->second;
}

// Each rig's calls keep their order on a lane of their own: the lane is the handle.
int laneOf(int handle) {
  return handle;
}

void quietLibrary() {
  static const bool done = [] {
    rig_set_debug(RIG_DEBUG_NONE);
    return true;
  }();
  (void)done;
}

// On the lane.
void closeRig(Slot& s) {
  if (!s.rig) return;
  rig_close(s.rig);
  rig_cleanup(s.rig);
  s.rig = nullptr;
  s.open = false;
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

// On the lane: opens the rig of `s` unless it is open for its target; the command log lines
// it owes go to `log`.
int openRig(Slot& s, std::vector<std::string>& log);

void logAll(const DriverContext& ctx, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) ctx.logCommand(line);
}

// Runs `op` on the open rig of `handle` (opening it first) beside the engine, logs the command
// and its outcome, and closes the rig after a failure of the link.
template <typename Op>
int onRig(const DriverContext& ctx, int handle, const std::string& what, Op op) {
  int status = -RIG_EINVAL;
  std::vector<std::string> log;
  if (std::shared_ptr<Slot> s = slotOf(handle)) {
    // Opening and the command are two calls: a job asked to end (shut-down) ends between
    // them, after one library time-out at most.
    if (!s->open) {
      ctx.aside(laneOf(handle), [&] { status = openRig(*s, log); });
      logAll(ctx, std::exchange(log, {}));
    }
    if (s->open) {
      ctx.aside(laneOf(handle), [&] {
        status = openRig(*s, log);  // at once, unless it was closed or retargeted meanwhile
        if (status != RIG_OK) return;
        status = op(s->rig);
        if (lostLink(status)) closeRig(*s);
      });
    }
  }
  logAll(ctx, log);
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
  std::shared_ptr<Slot> s = slotOf(handle);
  if (!s) return {};
  std::lock_guard lock(s->mutex);
  return s->target;
}

void HamlibRigClose(const DriverContext& ctx, int handle) {
  std::shared_ptr<Slot> s = slotOf(handle);
  if (!s || !s->open) return;
  ctx.logCommand("Hamlib close stream " + std::to_string(handle) + ", ");
  ctx.aside(laneOf(handle), [&] { closeRig(*s); });
}

void HamlibRigAttach(int handle, const HamlibRigTarget& target) {
  std::shared_ptr<Slot>& s = slots()[handle];
  if (!s) s = std::make_shared<Slot>();
  std::lock_guard lock(s->mutex);
  if (s->target == target) return;
  s->target = target;
  s->retarget = true;  // the lane closes a rig open for the old target before its next call
}

namespace {

int openRig(Slot& s, std::vector<std::string>& log) {
  HamlibRigTarget t;
  bool stale = false;
  {
    std::lock_guard lock(s.mutex);
    stale = std::exchange(s.retarget, false);
    t = s.target;
  }
  if (stale) closeRig(s);
  if (t.model == 0) return -RIG_EINVAL;
  if (s.rig) return RIG_OK;
  // The library waits and tries again for a device that is missing: ask before it does.
  std::error_code ec;
  if (t.model != kHamlibNetModel && !std::filesystem::exists(t.port, ec)) {
    log.push_back("Hamlib open " + t.port + ": no such device, ");
    return -RIG_EIO;
  }
  quietLibrary();
  RIG* rig = rig_init(static_cast<rig_model_t>(t.model));
  if (!rig) {
    log.push_back("Hamlib has no radio model " + std::to_string(t.model) + ", ");
    return -RIG_EINVAL;
  }
  setConf(rig, "rig_pathname", t.port);
  if (t.baud > 0 && t.model != kHamlibNetModel)
    setConf(rig, "serial_speed", std::to_string(t.baud));
  const long ms = std::max(1L, std::lround(t.timeout * 1000));
  setConf(rig, "timeout", std::to_string(ms));
  setConf(rig, "retry", "0");
  setConf(rig, "cache_timeout", "0");
  int status = rig_open(rig);
  log.push_back("Hamlib open model " + std::to_string(t.model) + " at " + t.port + ": " +
                (status == RIG_OK ? std::string("done") : HamlibErrorText(status)) + ", ");
  if (status != RIG_OK) {
    rig_cleanup(rig);
    return status;
  }
  // The read-back must see the operator's dial, not what the library remembers it set.
  rig_set_cache_timeout_ms(rig, HAMLIB_CACHE_ALL, 0);
  s.rig = rig;
  s.open = true;
  return RIG_OK;
}

}  // namespace

int HamlibRigOpen(const DriverContext& ctx, int handle) {
  std::shared_ptr<Slot> s = slotOf(handle);
  if (!s) return -RIG_EINVAL;
  int status = -RIG_EINVAL;
  std::vector<std::string> log;
  ctx.aside(laneOf(handle), [&] { status = openRig(*s, log); });
  logAll(ctx, log);
  return status;
}

bool HamlibRigIsOpen(int handle) {
  std::shared_ptr<Slot> s = slotOf(handle);
  if (!s || !s->open) return false;
  std::lock_guard lock(s->mutex);
  return !s->retarget;
}

void HamlibRigRelease(const DriverContext& ctx, int handle) {
  std::shared_ptr<Slot> s = slotOf(handle);
  if (!s) return;
  slots().erase(handle);
  if (s->open) ctx.logCommand("Hamlib close stream " + std::to_string(handle) + ", ");
  ctx.aside(laneOf(handle), [&] { closeRig(*s); });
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
