// Link protocol framing: how conversations are written on a stream socket.
//
// A message is a 4-byte big-endian length N (1..65536: the verb byte and the body), a
// verb byte and a body of fields. A text field is a 4-byte big-endian byte count and the
// bytes, so texts may hold any byte 0..255; a number field is 4 bytes big-endian. Each
// verb has a fixed list of fields (see Verb); a body with fields missing or bytes left
// over is malformed. docs/link-protocol.md is the description for other programs.
//
// Used by the socket transport (dde_socket.*) on both ends; pure functions, no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexo::posix::wire {

// Largest N (verb + body), bytes.
inline constexpr std::size_t kMaxMessage = 64 * 1024;

enum class Verb : std::uint8_t {
  // client -> server
  Initiate = 0x01,   // text service, text topic        -> Ack | Nack
  Request = 0x02,    // text item                       -> Value | Nack
  Poke = 0x03,       // text item, text value           -> Ack | Nack
  Execute = 0x04,    // text command                    -> Ack | Nack
  Advise = 0x05,     // text item                       -> Ack | Nack
  Unadvise = 0x06,   // text item                       -> Ack | Nack
  Terminate = 0x07,  // (no fields), either direction; no answer, the sender closes
  // TCP only, before anything else: the listener's token (hex text) -> Ack | Nack and close
  Auth = 0x08,
  // TCP only, after Auth and instead of Initiate: text service, text port (decimal). The
  // peer serves that service on 127.0.0.1:port for as long as this connection stays open.
  Register = 0x09,  // -> Ack | Nack
  // server -> client
  Ack = 0x81,    // (no fields)
  Nack = 0x82,   // number error (the DdeError numbers)
  Value = 0x83,  // text value: the answer to Request
  Data = 0x84,   // text item, text value: an advised item changed (unsolicited)
};

// Number of text fields of a verb, or -1 for an unknown verb. Nack has one number instead.
int TextFieldCount(std::uint8_t verb);

struct Message {
  Verb verb;
  std::vector<std::string> texts;
  std::uint32_t number = 0;  // Nack only
};

// Encodes a message; empty when it would exceed kMaxMessage.
std::string Encode(Verb verb, const std::vector<std::string>& texts = {});
std::string EncodeNack(std::uint32_t error);

// Incremental reader of a byte stream into messages.
class Reader {
 public:
  enum class Status { Message, NeedMore, TooLong, UnknownVerb, Malformed };

  void feed(const char* data, std::size_t n) { buffer_.append(data, n); }
  // Takes the next whole message from the buffer into `out`. After any error status the
  // stream cannot be resynchronised: the conversation must end.
  Status next(Message& out);
  // True when part of a message has arrived and the rest has not.
  bool partial() const { return !buffer_.empty(); }
  // For the error log line: the length or verb that was refused.
  std::uint32_t lastLength() const { return lastLength_; }
  std::uint8_t lastVerb() const { return lastVerb_; }

 private:
  std::string buffer_;
  std::uint32_t lastLength_ = 0;
  std::uint8_t lastVerb_ = 0;
};

}  // namespace vexo::posix::wire
