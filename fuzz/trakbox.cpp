// TrakBox: the reply classifier over anything the box may send before its prompt, the reply
// number the rotor and radio sides act on, and the commands built from any angle or frequency.
#include <cmath>
#include <cstdint>
#include <string>

#include "core/text_helpers.h"
#include "drivers/trakbox.h"
#include "fuzz_support.h"

using namespace vexo;

namespace {

std::string separatorFrom(std::uint8_t choice) {
  return choice % 3 == 0 ? "." : choice % 3 == 1 ? "," : "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::string sep = separatorFrom(in.byte());
  const char direction = in.byte() % 2 ? 'U' : 'D';
  const double hz = in.anyDouble();
  const double az = in.anyDouble(), el = in.anyDouble();
  const std::string received = in.rest();

  bool missingEl = true;
  const std::string reply = drivers::TBClassifyReply(received, sep, &missingEl);
  if (reply.starts_with("1020: ")) {
    for (int n = 2; n <= 3; ++n) {
      auto w = core::PickWord(reply, n);
      FUZZ_CHECK(w && fuzz::IsDecimal(*w));
      FUZZ_CHECK(std::isfinite(core::ParseNumber(*w, ".")));
    }
    FUZZ_CHECK(!core::PickWord(reply, 4));
  } else {
    FUZZ_CHECK(reply == "00:" || reply == "01:" || reply == "02:");
  }
  FUZZ_CHECK(!missingEl || reply == "01:");
  // The number the callers act on, from a reply text and from raw text alike.
  const int status = drivers::TBReplyNumber(reply, sep);
  FUZZ_CHECK(status == 0 || status == 1 || status == 2 || status == 1020);
  (void)drivers::TBReplyNumber(received, sep);

  // Commands: "AZ<az> EL<el>" CR with the elevation folded to 0..90 where the value allows,
  // "F<dir><digits>" CR, "M<dir><mode>" CR.
  const std::string pos = drivers::TBPositionCommand(az, el);
  FUZZ_CHECK(pos.starts_with("AZ") && pos.ends_with("\r") && pos.find(" EL") != std::string::npos);
  const std::string f = drivers::TBFrequencyCommand(direction, hz);
  FUZZ_CHECK(f.size() >= 11 && f[0] == 'F' && f[1] == direction && f.back() == '\r');
  const std::string units = f.substr(2, f.size() - 3);
  FUZZ_CHECK(units.find_first_not_of("0123456789") == std::string::npos);
  if (std::isfinite(hz) && hz >= 0 && hz <= 999999999.0)
    FUZZ_CHECK_EQ(std::stoll(units), core::RoundHalfEven(hz / 10));
  const std::string m = drivers::TBModeCommand(direction, received.substr(0, 8));
  FUZZ_CHECK(m[0] == 'M' && m[1] == direction && m.back() == '\r');
  return 0;
}
