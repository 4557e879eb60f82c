// The radio readers on a serial line: a simulated radio answers each query with any bytes, in
// any pieces and at any pace, and every family's read operation takes them. Whatever arrives,
// a read ends and gives a value in the range its radio can report.
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "drivers/driver_conventions.h"
#include "drivers/icom_civ.h"
#include "drivers/icom_pcr.h"
#include "drivers/kenwood_ts711.h"
#include "drivers/kenwood_ts790.h"
#include "drivers/trakbox.h"
#include "drivers/yaesu_ft817.h"
#include "drivers/yaesu_ft847.h"
#include "drivers/yaesu_receivers.h"
#include "fuzz_support.h"
#include "ports/serial_ports.h"
#include "sim/device_sim.h"
#include "station_box.h"

using namespace vexo;

namespace {

// Answers every complete command with the same pieces of bytes.
class ReplyDevice : public sim::SimDevice {
 public:
  ReplyDevice() : SimDevice("fuzz") {}
  std::string terminators;                             // a command ends with one of these bytes ...
  std::size_t blockLength = 0;                         // ... or after this many (Yaesu blocks)
  std::vector<std::pair<std::string, double>> pieces;  // bytes, delay in seconds

 protected:
  void onByte(std::uint8_t byte, sim::DeviceWire& wire) override {
    ++count_;
    const bool end = blockLength ? count_ % blockLength == 0
                                 : terminators.find(static_cast<char>(byte)) != std::string::npos;
    if (!end) return;
    for (const auto& [bytes, delay] : pieces) wire.send(bytes, delay);
  }

 private:
  std::size_t count_ = 0;
};

constexpr int kHandle = 1;

// With FUZZ_TRACE set, each read's result is printed (to see what a seed exercises).
double traced(double v) {
  static const bool trace = std::getenv("FUZZ_TRACE") != nullptr;
  if (trace) std::fprintf(stderr, "read: %.17g\n", v);
  return v;
}

bool within(double v, double lo, double hi) {
  traced(v);
  return std::isfinite(v) && v >= lo && v <= hi;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::StationBox& box = fuzz::StationBox::get();
  station::Station& st = box.st;
  static const auto device = [&box] {
    auto d = std::make_shared<ReplyDevice>();
    box.sim.serial.attach(1, d);
    return d;
  }();
  fuzz::Input in(data, size);
  const std::uint8_t family = in.byte() % 11;
  // A short reply time-out keeps reads that never complete quick (on the virtual clock).
  st.ports.ReplyTimeout[kHandle] = 0.05 + (in.byte() % 8) * 0.05;
  st.ports.CommandDelay[kHandle] = 0.05;
  device->pieces.clear();
  for (int n = 1 + in.byte() % 4; n > 1; --n) {
    const std::size_t length = in.byte();
    const double delay = in.byte() * 0.002;
    device->pieces.emplace_back(in.take(length), delay);
  }
  device->pieces.emplace_back(in.rest(), 0);
  device->blockLength = 0;
  device->terminators.clear();
  switch (family) {
    case 0:
    case 1:
    case 2:
      device->terminators = "\xFD";
      break;
    case 3:
    case 4:
    case 5:
      device->terminators = ";";
      break;
    case 9:
      device->terminators = "\n";
      break;
    case 10:
      device->terminators = "\r";
      break;
    default:
      device->blockLength = 5;
  }

  ports::MSComm& port = *st.ports.byHandle(kHandle);
  if (!port.PortOpen()) {
    port.CommPort = 1;
    port.Settings = "9600,N,8,1";
    FUZZ_CHECK(port.open(box.sim.serial) == 0);
  }
  const drivers::DriverContext ctx = drivers::DriverContext::of(st);
  ctx.readAll(kHandle);
  switch (family) {
    case 0:
      FUZZ_CHECK(within(drivers::IC821RadioReadFreq(ctx, 0x60, kHandle), 0, 9999999999.0));
      break;
    case 1: {
      const auto edges = drivers::IC821RadioReadBandLimits(ctx, 0x60, kHandle);
      FUZZ_CHECK(traced(static_cast<double>(edges[0])) >= 0 &&
                 traced(static_cast<double>(edges[1])) >= 0);
      break;
    }
    case 2:
      FUZZ_CHECK(within(drivers::IC706RadioReadRSSI(ctx, 0x60, kHandle), 0, 255));
      break;
    case 3:
      FUZZ_CHECK(within(drivers::TS790RadioReadVFOA(ctx, kHandle), 0, 99999999999.0));
      break;
    case 4:
      FUZZ_CHECK(within(drivers::TS2000RadioReadMainRSSI(ctx, kHandle), -32768, 32767));
      break;
    case 5:
      FUZZ_CHECK(within(drivers::TS711RadioReadVFOA(ctx, kHandle), 0, 99999.999999));
      break;
    case 6:
      FUZZ_CHECK(within(drivers::FT817RadioReadFreq(ctx, kHandle), 0, 999999990.0));
      break;
    case 7:
      FUZZ_CHECK(within(drivers::FT847RadioReadRXFreq(ctx, kHandle), 0, 999999990.0));
      break;
    case 8:
      FUZZ_CHECK(within(drivers::VR5000RadioReadRSSI(ctx, kHandle), 0, 255));
      break;
    case 9:
      FUZZ_CHECK(within(drivers::ICPCRRadioReadRSSI(ctx, kHandle), 0, 255));
      break;
    case 10: {
      drivers::TrakBoxLine line;
      line.handle = kHandle;
      drivers::TBSendPaced(ctx, line, drivers::TBFrequencyCommand('D', 145900000));
      const std::string reply = drivers::TBRadioReadFrame(ctx, line);
      if (std::getenv("FUZZ_TRACE")) std::fprintf(stderr, "read: %s\n", reply.c_str());
      FUZZ_CHECK(reply == "00:" || reply == "01:" || reply == "02:" || reply.starts_with("1020: "));
      break;
    }
  }
  // Nothing is left over for the next input.
  box.sim.loop.runFor(1.0);
  ctx.readAll(kHandle);
  device->clearReceived();
  return 0;
}
