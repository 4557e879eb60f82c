// Absent devices: what a station sees when nothing is attached.
//
// A serial provider that names no device, a parallel port with no configured address and a
// link transport where no program serves anything. Every operation fails honestly with an
// error number, so code paths for missing hardware can be exercised.
#pragma once

#include <cerrno>

#include "platform/dde.h"
#include "platform/parallel_port.h"
#include "platform/serial_port.h"

namespace vexo::sim {

class NoSerialPorts : public platform::SerialPortProvider {
 public:
  std::unique_ptr<platform::SerialPort> make(int) override { return nullptr; }
};

class NoParallelPort : public platform::ParallelPort {
 public:
  int writeByte(std::uint16_t, std::uint8_t) override { return ENODEV; }
};

class NoDde : public platform::DdeTransport {
 public:
  std::unique_ptr<platform::DdeConversation> connect(const std::string&, const std::string&,
                                                     int& error) override {
    error = platform::kDdeNoServer;
    return nullptr;
  }
  std::unique_ptr<platform::DdeService> registerService(const std::string&, int& error) override {
    error = platform::kDdeRefused;
    return nullptr;
  }
};

}  // namespace vexo::sim
