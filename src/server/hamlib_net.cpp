/*
 * Turns client bytes into lines, lines into Request values and results into reply text, without
 * touching the station. Both parsers split a line into words, let common() take blank lines and
 * pass notes, look the first word up in their own name table, then check the arguments that
 * command needs. Failure comes back as an Op (Unknown or Malformed), so a caller has to look at
 * `op` before using the other fields. Only LineSplitter has state: it keeps the unfinished tail of
 * the bytes between feed() calls, so each connection needs its own.
 */
#include "server/hamlib_net.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace vexo::server::hamlib {

namespace {

// The views point into `line`, so they are valid only as long as its bytes are. A run of blanks is
// one separator, and a line of blanks gives an empty vector.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// A whole word as a finite number with "." as the decimal point.
std::optional<double> number(std::string_view word) {
  double v = 0;
  // from_chars ignores the locale but takes no leading "+", hence the skip. It does read "inf" and
  // "nan", which the isfinite test turns away; comparing `end` refuses a partly numeric word such
  // as "145.9MHz".
  const char* first = word.data();
  if (!word.empty() && word[0] == '+') ++first;
  auto [end, ec] = std::from_chars(first, word.data() + word.size(), v);
  if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(v)) return {};
  return v;
}

// The whole word or nothing: "2400" gives 2400, while "2400.0", "+1" and a value too large for int
// give nothing.
std::optional<int> integer(std::string_view word) {
  int v = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  if (ec != std::errc() || end != word.data() + word.size()) return {};
  return v;
}

bool modeName(std::string_view word) {
  if (word.empty() || word.size() > 16) return false;
  for (char c : word)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

struct Name {
  std::string_view shortForm;  // one character, or empty
  std::string_view longForm;   // after the backslash
  Op op;
};

constexpr std::array<Name, 19> kRigNames{{
    {"F", "set_freq", Op::SetFreq},
    {"f", "get_freq", Op::GetFreq},
    {"I", "set_split_freq", Op::SetTxFreq},
    {"i", "get_split_freq", Op::GetTxFreq},
    {"M", "set_mode", Op::SetMode},
    {"m", "get_mode", Op::GetMode},
    {"X", "set_split_mode", Op::SetTxMode},
    {"x", "get_split_mode", Op::GetTxMode},
    {"S", "set_split_vfo", Op::SetSplit},
    {"s", "get_split_vfo", Op::GetSplit},
    {"V", "set_vfo", Op::SetVfo},
    {"v", "get_vfo", Op::GetVfo},
    {"t", "get_ptt", Op::GetPtt},
    {"\x8b", "get_dcd", Op::GetDcd},
    {"", "get_lock_mode", Op::GetLockMode},
    {"", "chk_vfo", Op::ChkVfo},
    {"", "get_powerstat", Op::GetPowerstat},
    {"", "dump_state", Op::DumpState},
    {"q", "quit", Op::Quit},
}};

constexpr std::array<Name, 7> kRotNames{{
    {"P", "set_pos", Op::SetPos},
    {"p", "get_pos", Op::GetPos},
    {"S", "stop", Op::Stop},
    {"K", "park", Op::Park},
    {"", "dump_state", Op::DumpState},
    {"q", "quit", Op::Quit},
    {"Q", "", Op::Quit},
}};

// Case matters, since "F" and "f" are different commands. Long names match only after a backslash:
// "\set_freq" is found, "set_freq" is not.
template <std::size_t N>
std::optional<Op> lookUp(const std::array<Name, N>& names, std::string_view command) {
  bool isLong = command.size() > 1 && command[0] == '\\';
  for (const Name& n : names) {
    if (isLong ? (!n.longForm.empty() && command.substr(1) == n.longForm)
               : (!n.shortForm.empty() && command == n.shortForm))
      return n.op;
  }
  return std::nullopt;
}

Request of(Op op) {
  Request r;
  r.op = op;
  return r;
}

// The first word, or the whole line for a command that is one bare word (AOS, LOS).
std::optional<Request> common(const std::vector<std::string_view>& w) {
  if (w.empty()) return of(Op::Empty);
  if (w.size() == 1 && (w[0] == "AOS" || w[0] == "LOS")) return of(Op::Note);
  return std::nullopt;
}

Request malformed() {
  return of(Op::Malformed);
}

}  // namespace

bool LineSplitter::feed(std::string_view bytes, std::vector<std::string>& lines) {
  for (char c : bytes) {
    if (c == '\n') {
      if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
      lines.push_back(std::move(pending_));
      pending_.clear();
      continue;
    }
    // Tested before the append, so 512 bytes (a CR included) may wait for their LF and one more
    // fails. Lines completed earlier in the same call are already in `lines`.
    if (pending_.size() >= kMaxLine) return false;
    pending_.push_back(c);
  }
  return true;
}

Request ParseRigLine(std::string_view line) {
  std::vector<std::string_view> w = words(line);
  // Has to come before the lookup: it returns for an empty `w`, so w[0] exists below.
  if (auto r = common(w)) return *r;
  std::optional<Op> op = lookUp(kRigNames, w[0]);
  if (!op) return of(Op::Unknown);
  Request r = of(*op);
  switch (*op) {
    case Op::SetFreq:
    case Op::SetTxFreq: {
      std::optional<double> hz = w.size() >= 2 ? number(w[1]) : std::nullopt;
      // Above 0 and up to 1e12 Hz: "F 145888254" gives a = 145888254. Further words are ignored.
      if (!hz || *hz <= 0 || *hz > 1e12) return malformed();
      r.a = *hz;
      break;
    }
    case Op::SetMode:
    case Op::SetTxMode: {
      if (w.size() < 2 || !modeName(w[1])) return malformed();
      r.mode = std::string(w[1]);
      // Without a width r.width stays 0. A width of -1 is passed on for the caller to interpret;
      // anything lower is malformed.
      if (w.size() >= 3) {
        std::optional<int> width = integer(w[2]);
        if (!width || *width < -1) return malformed();
        r.width = *width;
      }
      break;
    }
    case Op::SetSplit: {
      std::optional<int> on = w.size() >= 2 ? integer(w[1]) : std::nullopt;
      if (!on) return malformed();
      r.a = *on != 0 ? 1 : 0;  // what follows (the TX VFO, or Gpredict's stray number) is not used
      break;
    }
    case Op::SetVfo:
      if (w.size() < 2) return malformed();
      break;
    default:
      break;
  }
  return r;
}

Request ParseRotLine(std::string_view line) {
  std::vector<std::string_view> w = words(line);
  if (auto r = common(w)) return *r;
  std::optional<Op> op = lookUp(kRotNames, w[0]);
  if (!op) return of(Op::Unknown);
  Request r = of(*op);
  if (*op == Op::SetPos) {
    // Both angles must be there, so "P 180" is malformed. No limits are checked: "P 500 10" comes
    // back as a = 500, b = 10, and the range is the caller's to test.
    std::optional<double> az = w.size() >= 3 ? number(w[1]) : std::nullopt;
    std::optional<double> el = w.size() >= 3 ? number(w[2]) : std::nullopt;
    if (!az || !el) return malformed();
    r.a = *az;
    r.b = *el;
  }
  return r;
}

std::string Report(int code) {
  return "RPRT " + std::to_string(code) + "\n";
}

std::string HzReply(double hz) {
  // Non-finite, zero and negative values are answered as 0, and the test shields llround, which
  // has no defined result for NaN. 145888253.6 becomes 145888254.
  long long whole = std::isfinite(hz) && hz > 0 ? std::llround(hz) : 0;
  return std::to_string(whole) + "\n";
}

// Takes the first word of the mode text in upper case, so " usb wide" gives "USB". Blank text
// gives "None", which keeps the reply at two lines.
std::string ModeReply(const std::string& mode, int width) {
  std::string name;
  for (char c : mode) {
    if (c == ' ' || c == '\t') {
      if (name.empty()) continue;
      break;
    }
    name.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  if (name.empty()) name = "None";
  return name + "\n" + std::to_string(width) + "\n";
}

std::string PosReply(double az, double el) {
  // Room for any double in %f form (309 digits and the fraction): the angles come from the
  // main window's fields, which a tracking program can fill with any number, and a cut reply
  // would leave the client waiting for its second line.
  auto line = [](double v) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%f\n", v);
    return std::string(buf);
  };
  return line(az) + line(el);
}

// The minimal block rigctl -m 2 takes: protocol 1, model 2 (NET rigctl), ITU region 2, empty
// receive and transmit ranges, no tuning steps or filters, no RIT/XIT/IF shift, no announces,
// preamps or attenuators, no functions, levels or parameters.
std::string RigDumpState() {
  return "1\n2\n2\n"
         "0 0 0 0 0 0 0\n"
         "0 0 0 0 0 0 0\n"
         "0 0\n"
         "0 0\n"
         "0\n0\n0\n0\n"
         "\n\n"
         "0x0\n0x0\n0x0\n0x0\n0x0\n0x0\n"
         "done\n";
}

std::string RotDumpState(const RotLimits& l) {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "1\n2\nmin_az=%f\nmax_az=%f\nmin_el=%f\nmax_el=%f\nsouth_zero=0\n"
                "rot_type=AzEl\ndone\n",
                l.minAz, l.maxAz, l.minEl, l.maxEl);
  return buf;
}

}  // namespace vexo::server::hamlib
