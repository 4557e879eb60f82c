// Services: the platform facilities the engine is built on, handed to the Station.
//
// The program wires the real ones (posix/), tests and the demo wire simulated ones (sim/).
// The engine never knows which.
#pragma once

#include "platform/blocking_calls.h"
#include "platform/clock.h"
#include "platform/dde.h"
#include "platform/desktop.h"
#include "platform/event_loop.h"
#include "platform/fibers.h"
#include "platform/file_reader.h"
#include "platform/parallel_port.h"
#include "platform/serial_port.h"
#include "platform/settings_backend.h"
#include "platform/tcp_server.h"

namespace vexo::platform {

struct Services {
  Clock& clock;
  EventLoop& loop;
  SettingsBackend& settings;
  SerialPortProvider& serial;
  ParallelPort& parallel;
  DdeTransport& dde;
  Desktop& desktop;
  // Listening TCP sockets (the Hamlib NET endpoints); none: those endpoints cannot open.
  TcpServer* tcp = nullptr;
  // Other programs' files (Gpredict's transponder files); none: the station reads no such file.
  FileReader* files = nullptr;
  // Stacks for device work that waits without holding the engine (core/timelines.h); none:
  // device work runs at once and its waits sleep the engine, as tests calling steps expect.
  Fibers* fibers = nullptr;
  // Threads for library calls that wait on their devices by themselves (Hamlib); none: those
  // calls run on the engine thread.
  BlockingCalls* blocking = nullptr;
};

}  // namespace vexo::platform
