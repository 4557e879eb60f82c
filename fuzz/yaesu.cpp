// Yaesu: the fixed-length frame readers (FT-100, FT-817, FT-847, VR-5000), the BCD decoder
// they share, and the BCD encoders whose output must decode to what was meant.
#include <cstdint>
#include <string>

#include "core/text_helpers.h"
#include "drivers/driver_conventions.h"
#include "drivers/yaesu_blocks.h"
#include "drivers/yaesu_ft817.h"
#include "drivers/yaesu_ft847.h"
#include "drivers/yaesu_receivers.h"
#include "fuzz_support.h"

using namespace vexo;

namespace {

// A reply text: "00:", "02:", "30: ON|OFF", "40: level", or "1020: Hz [mode]" with the
// frequency a whole number below `maxHz`.
void checkReply(const std::string& reply, double maxHz) {
  const int status = drivers::ReplyStatus(reply);
  auto word = [&](int n) { return core::PickWord(reply, n); };
  switch (status) {
    case drivers::kNoReply:
    case drivers::kRejected:
      FUZZ_CHECK(!word(2));
      break;
    case drivers::kTxStatus:
      FUZZ_CHECK(word(2) == "ON" || word(2) == "OFF");
      break;
    case drivers::kSignal: {
      FUZZ_CHECK(word(2) && fuzz::IsDecimal(*word(2)));
      const double v = drivers::ReplyNumber(reply, 2);
      FUZZ_CHECK(v >= 0 && v <= 255);
      break;
    }
    case drivers::kFreqAndMode: {
      FUZZ_CHECK(word(2) && fuzz::IsDecimal(*word(2)) && word(2)->find('-') == std::string::npos);
      FUZZ_CHECK(drivers::ReplyNumber(reply, 2) <= maxHz);
      FUZZ_CHECK(!word(4));
      break;
    }
    default:
      FUZZ_CHECK(!"unknown reply status");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const long long value = static_cast<long long>(in.u64());
  const std::string frame = in.rest();

  checkReply(drivers::Ft100StatusText(frame), 4294967295.0 * 1.25 + 1);
  checkReply(drivers::Ft817StatusText(frame), 999999990.0);
  checkReply(drivers::Ft817TxStatusText(frame), 0);
  checkReply(drivers::Ft847FrameText(frame), 999999990.0);
  checkReply(drivers::Vr5000MeterText(frame), 0);
  // Every frame of the right length reads as something.
  if (frame.size() == 5) FUZZ_CHECK(drivers::Ft847FrameText(frame) != "");

  // DecodeBcd takes exactly the strings of decimal nibbles that fit a long long.
  auto decoded = drivers::yaesu::DecodeBcd(frame);
  bool bcd = true;
  for (char c : frame) {
    const auto b = static_cast<std::uint8_t>(c);
    bcd = bcd && (b >> 4) <= 9 && (b & 0x0F) <= 9;
  }
  FUZZ_CHECK_EQ(decoded.has_value(), bcd && frame.size() <= 9);
  if (decoded) FUZZ_CHECK(*decoded >= 0);

  // The encoders carry the low eight digits (0 for a negative value) both ways round.
  const long long expected = value < 0 ? 0 : value % 100000000;
  const std::string big = drivers::yaesu::BcdBigEndian(value);
  FUZZ_CHECK_EQ(big.size(), 4u);
  FUZZ_CHECK(drivers::yaesu::DecodeBcd(big) == expected);
  const std::string little = drivers::yaesu::BcdLittleEndian(value);
  FUZZ_CHECK(drivers::yaesu::DecodeBcd(std::string(little.rbegin(), little.rend())) == expected);
  return 0;
}
