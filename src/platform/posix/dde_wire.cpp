/*
 * Turns messages into length-prefixed frames and back. Encode and EncodeNack build a whole frame
 * as a string, while Reader::next takes one frame at a time off the front of the bytes collected
 * so far, so a frame may arrive in any number of pieces. TextFieldCount drives the decoding and
 * tells unknown verbs apart.
 */
#include "platform/posix/dde_wire.h"

namespace vexo::posix::wire {

namespace {

void PutU32(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v >> 24));
  out.push_back(static_cast<char>(v >> 16));
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

std::uint32_t GetU32(const std::string& s, std::size_t at) {
  auto b = [&](std::size_t i) {
    // Without the unsigned char step, a byte of 0x80 or more would be sign-extended where char is
    // signed and would fill the upper bits.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + i]));
  };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

}  // namespace

int TextFieldCount(std::uint8_t verb) {
  switch (static_cast<Verb>(verb)) {
    case Verb::Initiate:
    case Verb::Poke:
    case Verb::Data:
    case Verb::Register:
      return 2;
    case Verb::Request:
    case Verb::Execute:
    case Verb::Advise:
    case Verb::Unadvise:
    case Verb::Value:
    case Verb::Auth:
      return 1;
    case Verb::Terminate:
    case Verb::Ack:
    case Verb::Nack:
      return 0;
  }
  return -1;
}

std::string Encode(Verb verb, const std::vector<std::string>& texts) {
  // Counts the verb and body but not the length prefix: one text "ab" gives 1 + 4 + 2 = 7, in a
  // frame of 11 bytes.
  std::size_t n = 1;
  for (const auto& t : texts) n += 4 + t.size();
  if (n > kMaxMessage) return {};
  std::string out;
  out.reserve(4 + n);
  PutU32(out, static_cast<std::uint32_t>(n));
  out.push_back(static_cast<char>(verb));
  for (const auto& t : texts) {
    PutU32(out, static_cast<std::uint32_t>(t.size()));
    out += t;
  }
  return out;
}

std::string EncodeNack(std::uint32_t error) {
  std::string out;
  PutU32(out, 5);
  out.push_back(static_cast<char>(Verb::Nack));
  PutU32(out, error);
  return out;
}

Reader::Status Reader::next(Message& out) {
  if (buffer_.size() < 4) return Status::NeedMore;
  std::uint32_t n = GetU32(buffer_, 0);
  lastLength_ = n;
  if (n == 0 || n > kMaxMessage) return Status::TooLong;
  // Checked as soon as the verb is there, so an unknown one is refused without waiting for its
  // body.
  if (buffer_.size() >= 5) {
    lastVerb_ = static_cast<std::uint8_t>(buffer_[4]);
    if (TextFieldCount(lastVerb_) < 0) return Status::UnknownVerb;
  }
  if (buffer_.size() < 4 + n) return Status::NeedMore;

  out.verb = static_cast<Verb>(lastVerb_);
  out.texts.clear();
  out.number = 0;
  std::size_t at = 5;
  const std::size_t end = 4 + n;
  if (out.verb == Verb::Nack) {
    if (end - at != 4) return Status::Malformed;
    out.number = GetU32(buffer_, at);
    at += 4;
  }
  for (int i = 0; i < TextFieldCount(lastVerb_); ++i) {
    if (end - at < 4) return Status::Malformed;
    std::uint32_t len = GetU32(buffer_, at);
    at += 4;
    // Compared with what remains, which cannot wrap because at never passes end.
    if (len > end - at) return Status::Malformed;
    out.texts.push_back(buffer_.substr(at, len));
    at += len;
  }
  if (at != end) return Status::Malformed;
  buffer_.erase(0, end);
  return Status::Message;
}

}  // namespace vexo::posix::wire
