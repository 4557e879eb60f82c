// WireTrace: a simulated device wrapped so that every frame on its wire is written to a text
// file with its time and what it means.
//
// Used by vexodde-sim --trace, so a session with a real client (a tracking program driving
// the station, the station driving this device) can be read back frame by frame: which
// frequency or position reached the wire, when, and whether the device took it. One line per
// frame, in order:
//
//   1765874400.123456 0.0104 > fe fe 60 e0 05 00 50 95 45 01 fd  set 145.955000 MHz
//   1765874400.135001 0.0063 < fe fe e0 60 fb fd  ok
//   1765874400.135001 - = main 145.955000 sub 432.150000 sel main
//
// Fields: wall-clock time (seconds since 1970) of the frame's first byte on the wire, the
// frame's wire time in seconds, then ">" controller to device, "<" device to controller, or
// "=" the device's state after a frame that changed it; the bytes in hex (text for the
// GS-232's lines) and a reading of them. The bus echo of CI-V is not written.
//
// Frames are cut by the family's end mark (CI-V FD, CR for text lines, five bytes for the
// Yaesu blocks), or by a pause of more than 50 ms inside a frame.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "sim/device_sim.h"

namespace vexo::sim {

struct WireFrame {
  double start = 0;     // the frame's first byte on the wire, seconds on the line's clock
  double seconds = 0;   // the frame's wire time ('=': 0)
  char dir = '>';       // '>' controller to device, '<' device to controller, '=' state after
  std::string bytes;    // the frame as sent ('=': empty)
  std::string reading;  // what it means: "set 145.950000 MHz", "REFUSED", the state
};
using WireObserver = std::function<void(const WireFrame&)>;

// Wraps `device`; the observer sees every frame, on the device's line thread.
std::shared_ptr<SimDevice> TraceDevice(std::shared_ptr<SimDevice> device, WireObserver observer);
// An observer writing the lines above to `out` (flushed at each line, not closed here).
WireObserver WriteTrace(std::FILE* out);

}  // namespace vexo::sim
