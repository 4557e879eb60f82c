// The station's link protocol on the Windows side: framing of messages, as the station's
// own transport writes them (docs/link-protocol.md). Header-only, no I/O.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexowin {

enum Verb : unsigned char {
  kInitiate = 0x01,
  kRequest = 0x02,
  kPoke = 0x03,
  kExecute = 0x04,
  kAdvise = 0x05,
  kUnadvise = 0x06,
  kTerminate = 0x07,
  kAuth = 0x08,
  kRegister = 0x09,
  kAck = 0x81,
  kNack = 0x82,
  kValue = 0x83,
  kData = 0x84,
};

inline constexpr std::size_t kMaxMessage = 64 * 1024;

struct Message {
  unsigned char verb = 0;
  std::vector<std::string> texts;
  std::uint32_t number = 0;  // Nack
};

inline void PutU32(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v >> 24));
  out.push_back(static_cast<char>(v >> 16));
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

inline std::uint32_t GetU32(const std::string& s, std::size_t at) {
  auto b = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + i]));
  };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

inline std::string Encode(unsigned char verb, const std::vector<std::string>& texts = {}) {
  std::string body(1, static_cast<char>(verb));
  for (const auto& t : texts) {
    PutU32(body, static_cast<std::uint32_t>(t.size()));
    body += t;
  }
  if (body.size() > kMaxMessage) return {};
  std::string out;
  PutU32(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}

inline std::string EncodeNack(std::uint32_t error) {
  std::string out;
  PutU32(out, 5);
  out.push_back(static_cast<char>(kNack));
  PutU32(out, error);
  return out;
}

// Number of text fields of a verb, -1 for an unknown one (Nack has a number instead).
inline int TextFieldCount(unsigned char verb) {
  switch (verb) {
    case kInitiate:
    case kPoke:
    case kData:
    case kRegister:
      return 2;
    case kRequest:
    case kExecute:
    case kAdvise:
    case kUnadvise:
    case kValue:
    case kAuth:
      return 1;
    case kTerminate:
    case kAck:
    case kNack:
      return 0;
    default:
      return -1;
  }
}

// Takes one whole message off the front of `buffer`: 1 taken, 0 more bytes needed, -1 the
// stream is broken (too long, unknown verb, fields not filling the length).
inline int TakeMessage(std::string& buffer, Message& m) {
  if (buffer.size() < 4) return 0;
  std::uint32_t n = GetU32(buffer, 0);
  if (n == 0 || n > kMaxMessage) return -1;
  if (buffer.size() < 4 + n) return 0;
  m = Message{};
  m.verb = static_cast<unsigned char>(buffer[4]);
  std::size_t at = 5, end = 4 + n;
  if (m.verb == kNack) {
    if (end - at != 4) return -1;
    m.number = GetU32(buffer, at);
  } else {
    while (at < end) {
      if (end - at < 4) return -1;
      std::uint32_t k = GetU32(buffer, at);
      at += 4;
      if (k > end - at) return -1;
      m.texts.push_back(buffer.substr(at, k));
      at += k;
    }
  }
  if (m.verb != kNack && static_cast<int>(m.texts.size()) != TextFieldCount(m.verb)) return -1;
  buffer.erase(0, end);
  return 1;
}

}  // namespace vexowin
