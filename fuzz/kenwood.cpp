// Kenwood: the TS-790/TS-2000 reply reader over any text, the eleven-digit frequency field it
// must read back, and the TS-711 port number taken from a settings text.
#include <cmath>
#include <cstdint>
#include <string>

#include "core/text_helpers.h"
#include "drivers/driver_conventions.h"
#include "drivers/kenwood_ts711.h"
#include "drivers/kenwood_ts790.h"
#include "fuzz_support.h"

using namespace vexo;

namespace {

// Word 1 is the status and word 2 its value, so the status decides whether word 2 must be absent
// or a decimal number in range.
void checkReply(const std::string& reply) {
  const int status = drivers::ReplyStatus(reply);
  auto word = [&](int n) { return core::PickWord(reply, n); };
  switch (status) {
    case drivers::kNoReply:
    case drivers::kAcknowledged:
    case drivers::kRejected:
    case drivers::kEcho:
      FUZZ_CHECK(!word(2));
      break;
    case drivers::kFrequency:
    case drivers::kKenwoodVfoB: {
      // Eleven digits of hertz: a whole number from 0 to 99999999999.
      FUZZ_CHECK(word(2) && fuzz::IsDecimal(*word(2)));
      const double hz = drivers::ReplyNumber(reply, 2);
      FUZZ_CHECK(hz >= 0 && hz <= 99999999999.0);
      break;
    }
    case drivers::kSignal:
    case drivers::kKenwoodMainMeter:
    case drivers::kKenwoodSubMeter: {
      FUZZ_CHECK(word(2) && fuzz::IsDecimal(*word(2)));
      const double v = drivers::ReplyNumber(reply, 2);
      FUZZ_CHECK(v >= -32768 && v <= 32767);
      break;
    }
    default:
      // A negated string literal is false, so a status with no case above fails the check; a new
      // status needs its own case.
      FUZZ_CHECK(!"unknown reply status");
  }
  FUZZ_CHECK(!word(3));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  // The order of these reads fixes what a saved input means; changing it gives the seeds other
  // values.
  const double hz = in.anyDouble();
  const std::string port = in.line();
  const std::string text = in.rest();

  checkReply(drivers::Ts790ReplyText(text));
  (void)drivers::Ts711PortNumber(port);

  const std::string field = drivers::KenwoodFrequencyField(hz);
  FUZZ_CHECK_EQ(field.size(), 11u);
  FUZZ_CHECK(fuzz::IsDecimal(field) && field.find('-') == std::string::npos);
  const std::string reply = drivers::Ts790ReplyText("FA" + field + ";");
  // Only a value that fits eleven digits can be compared, and casting NaN would be undefined. With
  // the default rounding, nearbyint takes halves to even: 145900000.5 must give the field
  // 00145900000 and the reply "10: 145900000", without leading zeros.
  if (std::isfinite(hz) && hz >= 0 && hz <= 99999999999.0)
    FUZZ_CHECK_EQ(reply, "10: " + std::to_string(static_cast<long long>(std::nearbyint(hz))));
  return 0;
}
