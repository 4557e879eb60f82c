// Icom CI-V: the reply parser over any bytes a reader may have collected, and the frequency
// bytes it must read back as sent.
#include <cmath>
#include <cstdint>
#include <string>

#include "core/text_helpers.h"
#include "drivers/driver_conventions.h"
#include "drivers/icom_civ.h"
#include "fuzz_support.h"

using namespace vexo;

namespace {

// Checks a reply text: a known status, and numbers where the status carries them.
void checkReply(const std::string& reply) {
  if (reply.empty()) return;  // a frame of a command the reader does not classify
  const int status = drivers::ReplyStatus(reply);
  auto word = [&](int n) { return core::PickWord(reply, n); };
  switch (status) {
    case drivers::kNoReply:
    case drivers::kAcknowledged:
    case drivers::kRejected:
    case drivers::kEcho:
      FUZZ_CHECK(!word(2));
      return;
    case drivers::kFrequency:
    case drivers::kBandEdges:
    case drivers::kSignal:
    case drivers::kCiv0C: {
      const int words = status == drivers::kBandEdges ? 2 : 1;
      for (int n = 2; n <= words + 1; ++n) {
        FUZZ_CHECK(word(n) && fuzz::IsDecimal(*word(n)));
        const double v = drivers::ReplyNumber(reply, n);
        // Ten BCD digits at most; a signal meter reads 0..255.
        FUZZ_CHECK(v >= 0 && v <= 9999999999.0);
        if (status == drivers::kSignal) FUZZ_CHECK(v <= 255);
      }
      FUZZ_CHECK(!word(words + 2));
      return;
    }
    default:
      FUZZ_CHECK(!"unknown reply status");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const double hz = in.anyDouble();
  const std::uint8_t address = in.byte();
  const std::string bytes = in.rest();

  checkReply(drivers::CivReplyText(bytes));

  // What we send is BCD, and a radio answering with it reads back as the whole hertz sent.
  const std::string freq = drivers::CivFrequencyBytes(hz);
  FUZZ_CHECK_EQ(freq.size(), 5u);
  for (char c : freq) {
    const auto b = static_cast<std::uint8_t>(c);
    FUZZ_CHECK((b >> 4) <= 9 && (b & 0x0F) <= 9);
  }
  const std::string reply =
      "\xFE\xFE\xE0" + std::string(1, static_cast<char>(address)) + "\x03" + freq + "\xFD";
  const std::string text = drivers::CivReplyText(reply);
  // (A radio address that looks like a preamble or an end byte makes another frame.)
  if (address == 0xFE || address == 0xFD || address == 0xE0) return 0;
  if (std::isfinite(hz) && hz >= 0 && hz < 9999999999.0)
    FUZZ_CHECK_EQ(text, "10: " + std::to_string(core::RoundHalfEven(hz)));
  // The same frame after the bus echo of our query still reads as the frequency.
  FUZZ_CHECK_EQ(drivers::CivReplyText(drivers::CivFrame(address, "\x03") + reply), text);
  return 0;
}
