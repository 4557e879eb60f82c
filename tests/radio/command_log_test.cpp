// "Log Commands" and the activation lines on real-hardware terms: every family's bytes, as the
// device saw them, and the name of the model that was driven.
#include <gtest/gtest.h>

#include <regex>

#include "radio/frequency_update.h"
#include "radio/radio_fixture.h"

namespace vexo::testing {
namespace {

struct LogCase {
  const char* model;
  bool text;  // a text protocol: logged as text, else in hex
};

void PrintTo(const LogCase& c, std::ostream* os) {
  *os << c.model;
}

class CommandLog : public RadioFixture, public ::testing::WithParamInterface<LogCase> {};

TEST_P(CommandLog, BytesSentAndReceivedAreLoggedForEveryFamily) {
  const LogCase& c = GetParam();
  radio(1, c.model, 1);
  ASSERT_TRUE(attachDevice(1, c.model)) << "no simulator for " << c.model;
  station::Station& st = station();
  st.frmRadio.CheckLogCom.setValue(1);
  st.frmMain.DownlinkDDEFreq.setText(" 145.9");
  st.frmMain.DownlinkMode.setText("USB");
  st.frmMain.DownlinkIndex.setText("1");
  radio::ReadDownlinkFreq(st);  // a query: every family answers it

  const std::regex hex(R"(([0-9A-F]{1,2}h )+)");
  const std::regex text(R"([ -~]+)");  // printable, CR and LF escaped
  std::size_t sent = 0, received = 0;
  for (const std::string& line : logLines()) {
    for (auto [prefix, count] :
         {std::pair{"Stream 1 sent: ", &sent}, std::pair{"Stream 1 received: ", &received}}) {
      if (line.rfind(prefix, 0) != 0) continue;
      ++*count;
      const std::string bytes = line.substr(std::string(prefix).size());
      const bool asHex = std::regex_match(bytes, hex);
      EXPECT_EQ(asHex, !c.text) << line;
      EXPECT_TRUE(std::regex_match(bytes, text)) << line;
    }
  }
  EXPECT_GT(sent, 0u);
  EXPECT_GT(received, 0u);
  EXPECT_TRUE(
      has(events(), std::string("Activating ") + c.model + " downlink radio on stream 1, "));
}

INSTANTIATE_TEST_SUITE_P(Families, CommandLog,
                         ::testing::Values(LogCase{"IC-910", false}, LogCase{"TS-2000", true},
                                           LogCase{"FT-847", false}, LogCase{"FT-817", false}),
                         [](const auto& info) {
                           std::string n = info.param.model;
                           for (char& ch : n)
                             if (ch == '-') ch = '_';
                           return n;
                         });

}  // namespace
}  // namespace vexo::testing
