// Hamlib NET: a client's bytes framed into lines, each line parsed as a rig and as a rotator
// command, and the replies built from what was parsed, which a client must read back.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "server/hamlib_net.h"

using namespace vexo::server;

namespace {

std::vector<std::string> replyLines(const std::string& reply) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t nl = reply.find('\n'); nl != std::string::npos; nl = reply.find('\n', from)) {
    lines.push_back(reply.substr(from, nl - from));
    from = nl + 1;
  }
  FUZZ_CHECK_EQ(from, reply.size());  // every reply ends with its line feed
  return lines;
}

double readBack(const std::string& text) {
  std::size_t used = 0;
  double v = std::stod(text, &used);
  FUZZ_CHECK_EQ(used, text.size());
  return v;
}

void checkLine(const std::string& line) {
  FUZZ_CHECK(line.size() <= hamlib::LineSplitter::kMaxLine);
  FUZZ_CHECK(line.find('\n') == std::string::npos);

  const hamlib::Request rig = hamlib::ParseRigLine(line);
  if (rig.op == hamlib::Op::SetFreq || rig.op == hamlib::Op::SetTxFreq) {
    FUZZ_CHECK(std::isfinite(rig.a) && rig.a > 0 && rig.a <= 1e12);
    auto l = replyLines(hamlib::HzReply(rig.a));
    FUZZ_CHECK(l.size() == 1 && std::fabs(readBack(l[0]) - rig.a) <= 0.5);
  }
  if (rig.op == hamlib::Op::SetMode || rig.op == hamlib::Op::SetTxMode) {
    FUZZ_CHECK(!rig.mode.empty() && rig.width >= -1);
    auto l = replyLines(hamlib::ModeReply(rig.mode, rig.width));
    FUZZ_CHECK(l.size() == 2 && !l[0].empty());
  }
  if (rig.op == hamlib::Op::SetSplit) FUZZ_CHECK(rig.a == 0 || rig.a == 1);

  const hamlib::Request rot = hamlib::ParseRotLine(line);
  if (rot.op == hamlib::Op::SetPos) {
    FUZZ_CHECK(std::isfinite(rot.a) && std::isfinite(rot.b));
    // The position goes back to the client as two lines it can read.
    auto l = replyLines(hamlib::PosReply(rot.a, rot.b));
    FUZZ_CHECK_EQ(l.size(), 2u);
    FUZZ_CHECK(std::fabs(readBack(l[0]) - rot.a) <= 1e-6 * std::max(1.0, std::fabs(rot.a)));
    FUZZ_CHECK(std::fabs(readBack(l[1]) - rot.b) <= 1e-6 * std::max(1.0, std::fabs(rot.b)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vexo::fuzz::Input in(data, size);
  std::uint32_t piece = in.byte();
  const std::string bytes = in.rest();
  hamlib::LineSplitter splitter;
  std::vector<std::string> lines;
  std::size_t fed = 0;
  bool ok = true;
  while (ok && fed < bytes.size()) {
    piece = piece * 1103515245u + 12345u;
    const std::size_t n = std::min<std::size_t>(1 + (piece >> 16) % 600, bytes.size() - fed);
    ok = splitter.feed(std::string_view(bytes).substr(fed, n), lines);
    fed += n;
  }
  for (const std::string& line : lines) checkLine(line);
  return 0;
}
