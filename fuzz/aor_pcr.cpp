// AOR and Icom PCR receivers: the PCR signal reply, and the command fields built from any
// frequency, filter width and mode name (always well formed, whatever the value).
#include <cmath>
#include <cstdint>
#include <string>

#include "core/text_helpers.h"
#include "drivers/aor_receivers.h"
#include "drivers/icom_pcr.h"
#include "fuzz_support.h"

using namespace vexo;

namespace {

bool allDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const double hz = in.anyDouble();
  const double filter = in.anyDouble();
  const std::string mode = in.line();
  const std::string reply = in.rest();

  // Two hexadecimal digits after "I1": 0..255.
  const int signal = drivers::PcrSignalValue(reply);
  FUZZ_CHECK(signal >= 0 && signal <= 255);

  const std::string digits = drivers::AorFrequencyDigits(hz);
  FUZZ_CHECK(digits.size() == 10 && allDigits(digits));
  if (std::isfinite(hz) && hz >= 0 && hz <= 9999999999.0)
    FUZZ_CHECK_EQ(std::stoll(digits), core::RoundHalfEven(hz));

  const std::string ar8000 = drivers::AR8000ModeDigit(mode),
                    ar5000 = drivers::AR5000ModeDigit(mode);
  FUZZ_CHECK(ar8000.empty() || allDigits(ar8000));
  FUZZ_CHECK(ar5000.empty() || allDigits(ar5000));
  const char bw = drivers::AR5000BandwidthDigit(filter);
  FUZZ_CHECK(bw >= '0' && bw <= '6');

  // "K0", ten frequency digits, the mode digits (or none), two filter digits, "00", CR LF.
  const std::string modeDigits = drivers::PcrModeDigits(mode);
  FUZZ_CHECK(modeDigits.empty() || allDigits(modeDigits));
  const std::string k = drivers::PcrTuningCommand(hz, mode, filter);
  FUZZ_CHECK(k.starts_with("K0") && k.ends_with("00\r\n"));
  FUZZ_CHECK_EQ(k.size(), 2 + 10 + modeDigits.size() + 2 + 2 + 2);
  FUZZ_CHECK(allDigits(k.substr(2, k.size() - 4)));
  return 0;
}
