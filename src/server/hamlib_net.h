// The Hamlib NET protocol, as rigctld and rotctld speak it: lines in, replies out.
//
// Pure functions, no station: the endpoints (hamlib_listener) frame a client's bytes into
// lines with LineSplitter, parse each with ParseRigLine / ParseRotLine, act on the station,
// and answer with the texts built here. What the clients send was measured with Hamlib 4.5
// (rigctl -m 2, rotctl -m 2) and Gpredict 2.3:
//  - rig: F/f and I/i (downlink and uplink frequency, Hz; Gpredict pads with blanks), M/m and
//    X/x (modes), S/s (split; Gpredict sends stray numbers after "S 1"), V/v, t, the byte
//    0x8B (get_dcd), the long forms \chk_vfo, \dump_state, \get_powerstat, \get_lock_mode;
//  - rotator: P/p (azimuth and elevation, degrees), S (stop), K (park), \dump_state;
//  - both: q ends the connection; "AOS" and "LOS" (Gpredict's pass notes) are accepted.
// Anything else gets "RPRT -11" (not available) and a value that does not parse "RPRT -1";
// the connection stays up either way. Numbers on the wire always use "." as the decimal point,
// whatever the station's separator.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexo::server::hamlib {

// Frames a client's bytes into lines (LF or CR LF). A line longer than kMaxLine bytes, or as
// many bytes without a line end, makes feed() return false: the client is then dropped.
class LineSplitter {
 public:
  static constexpr std::size_t kMaxLine = 512;
  bool feed(std::string_view bytes, std::vector<std::string>& lines);

 private:
  std::string pending_;
};

enum class Op {
  // rig
  SetFreq,       // F <Hz>: downlink
  GetFreq,       // f
  SetTxFreq,     // I <Hz>: uplink
  GetTxFreq,     // i
  SetMode,       // M <mode> <width>: downlink
  GetMode,       // m
  SetTxMode,     // X <mode> <width>: uplink
  GetTxMode,     // x
  SetSplit,      // S <0|1> [vfo]
  GetSplit,      // s
  SetVfo,        // V <vfo>
  GetVfo,        // v
  GetPtt,        // t
  GetDcd,        // 0x8B or \get_dcd
  GetLockMode,   // \get_lock_mode
  ChkVfo,        // \chk_vfo
  GetPowerstat,  // \get_powerstat
  // rotator
  SetPos,  // P <az> <el>
  GetPos,  // p
  Stop,    // S
  Park,    // K
  // both
  DumpState,
  Note,  // AOS, LOS
  Quit,
  Empty,      // a blank line: no answer
  Unknown,    // RPRT -11
  Malformed,  // RPRT -1
};

struct Request {
  Op op = Op::Unknown;
  double a = 0, b = 0;  // Hz; or azimuth and elevation, degrees; or split 0/1
  std::string mode;     // SetMode / SetTxMode
  int width = 0;        // Hz, SetMode / SetTxMode (0: the radio's normal width)
};

Request ParseRigLine(std::string_view line);
Request ParseRotLine(std::string_view line);

// Limits rotctl -m 2 learns from \dump_state (it refuses a P outside them on its own side).
struct RotLimits {
  double minAz = -180, maxAz = 360, minEl = 0, maxEl = 90;
};

std::string Report(int code);                               // "RPRT 0\n"
std::string HzReply(double hz);                             // "145888254\n": whole hertz
std::string ModeReply(const std::string& mode, int width);  // "USB\n2400\n"
std::string PosReply(double az, double el);                 // "123.000000\n45.000000\n", any size
std::string RigDumpState();
std::string RotDumpState(const RotLimits& limits);

inline constexpr int kOk = 0;
inline constexpr int kInvalid = -1;        // a value that does not parse or is out of range
inline constexpr int kNotAvailable = -11;  // a command this station does not offer

}  // namespace vexo::server::hamlib
