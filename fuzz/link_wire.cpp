// Link framing: the stream reader over any bytes arriving in any pieces, and the encoder whose
// messages it must read back. Every message read, encoded again, gives the bytes it came from.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/posix/dde_wire.h"

using namespace vexo::posix;

namespace {

std::string encodeAgain(const wire::Message& m) {
  if (m.verb == wire::Verb::Nack) return wire::EncodeNack(m.number);
  return wire::Encode(m.verb, m.texts);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vexo::fuzz::Input in(data, size);
  std::uint32_t piece = in.byte();  // seeds the sizes of the pieces the bytes arrive in
  const std::string bytes = in.rest();

  wire::Reader reader;
  std::string read;  // the messages taken so far, encoded again
  wire::Reader::Status status = wire::Reader::Status::NeedMore;
  std::size_t fed = 0;
  while (true) {
    wire::Message m;
    status = reader.next(m);
    if (status == wire::Reader::Status::Message) {
      FUZZ_CHECK_EQ(static_cast<int>(m.texts.size()),
                    std::max(0, wire::TextFieldCount(static_cast<std::uint8_t>(m.verb))));
      const std::string again = encodeAgain(m);
      FUZZ_CHECK(!again.empty());
      read += again;
      FUZZ_CHECK(bytes.compare(0, read.size(), read) == 0);
      continue;
    }
    if (status != wire::Reader::Status::NeedMore || fed == bytes.size()) break;
    piece = piece * 1103515245u + 12345u;
    const std::size_t n = std::min<std::size_t>(1 + (piece >> 16) % 70000, bytes.size() - fed);
    reader.feed(bytes.data() + fed, n);
    fed += n;
  }
  if (status == wire::Reader::Status::NeedMore) {
    // Whatever was not taken is the start of one message still arriving.
    FUZZ_CHECK_EQ(reader.partial(), read.size() < bytes.size());
  } else {
    FUZZ_CHECK(status != wire::Reader::Status::Message);
  }

  // Any texts, encoded under a verb, read back as they were.
  if (!bytes.empty()) {
    const auto verb = static_cast<wire::Verb>(static_cast<std::uint8_t>(bytes[0]));
    const int fields = wire::TextFieldCount(static_cast<std::uint8_t>(verb));
    if (fields >= 0 && verb != wire::Verb::Nack) {
      std::vector<std::string> texts;
      for (int i = 0; i < fields; ++i) texts.push_back(bytes.substr(i, bytes.size() / 2));
      const std::string encoded = wire::Encode(verb, texts);
      if (!encoded.empty()) {
        wire::Reader back;
        back.feed(encoded.data(), encoded.size());
        wire::Message m;
        FUZZ_CHECK(back.next(m) == wire::Reader::Status::Message);
        FUZZ_CHECK(m.verb == verb && m.texts == texts && !back.partial());
      }
    }
  }
  return 0;
}
