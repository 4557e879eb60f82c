// SimServices: a whole simulated platform for a Station in tests and the demo.
//
// Virtual clock and loop, in-memory settings, simulated serial and parallel ports, an
// in-process link transport and a recording desktop, bundled so a test writes
//   sim::SimServices sim; station::Station station(sim.services(), tempDir);
// and then drives the station on virtual time with sim.loop.runFor(seconds).
#pragma once

#include "platform/posix/fibers.h"
#include "platform/services.h"
#include "sim/inproc_dde.h"
#include "sim/inproc_tcp.h"
#include "sim/memory_files.h"
#include "sim/memory_settings.h"
#include "sim/null_devices.h"
#include "sim/parallel_recorder.h"
#include "sim/recording_desktop.h"
#include "sim/sim_serial.h"
#include "sim/virtual_time.h"

namespace vexo::sim {

struct SimServices {
  VirtualClock clock;
  VirtualEventLoop loop{clock};
  // Device work on timelines as in the program (tests of the timelines set it), or at once:
  // the scenario tests drive steps one by one and read the wires in between.
  bool timelines = false;
  posix::UcontextFibers fibers;
  MemorySettings settings;
  SimSerialProvider serial{clock};  // sim.serial.attach(com, device); empty COMs name nothing
  ParallelRecorder parallel;        // sim.parallel.writes(), lastFodTrack(), lastIf100()
  InProcDde dde{clock, loop};
  RecordingDesktop desktop;
  InProcTcp tcp;      // sim.tcp.connect(port), send(), take(): the Hamlib NET clients
  MemoryFiles files;  // sim.files.put(path, text): other programs' files (Gpredict's)

  platform::Services services() {
    return platform::Services{clock, loop,    settings, serial, parallel,
                              dde,   desktop, &tcp,     &files, timelines ? &fibers : nullptr};
  }
};

}  // namespace vexo::sim
