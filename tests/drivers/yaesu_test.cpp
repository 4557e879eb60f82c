// The Yaesu drivers (FT-847/FT-736, FT-100/FT-817/FT-897, VR-5000/FRG-9600): the block of
// every operation, the frequency encodings with their rounding, the frame decoders, the
// command log, the timing of sets and reads, and the failures of the fixed-length readers, on
// the virtual clock.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>

#include "drivers/port_test_support.h"
#include "drivers/yaesu_blocks.h"
#include "drivers/yaesu_ft817.h"
#include "drivers/yaesu_ft847.h"
#include "drivers/yaesu_receivers.h"

namespace vexo::drivers {
namespace {

using testing::Bytes;

constexpr double kByte = 10.0 / 9600;  // seconds per byte at 9600 baud
constexpr double kDelay = 0.05;        // CommandDelay
constexpr double kTimeout = 0.1;       // ReplyTimeout

// A radio that takes five-byte blocks and answers each with the next scripted reply.
class BlockDevice : public sim::SimDevice {
 public:
  BlockDevice() : SimDevice("blocks") {}
  // Each entry is five raw bytes, in order of arrival. Zero bytes are part of them, so tests
  // compare the hex text from sent() instead of C strings.
  std::vector<std::string> blocks;
  // One entry is taken from the front for each complete block, whether that block was a set or a
  // query.
  std::deque<std::string> replies;  // "" = no answer
  bool burst = false;  // replies arrive in one piece, as one read of a buffered port takes them

 protected:
  // Bytes collect in current_ until the fifth completes a block, which is then stored and answered
  // in the same call. A ten-byte write such as the FT-817 wake-up therefore counts as two blocks
  // and would use up two scripted replies.
  void onByte(std::uint8_t byte, sim::DeviceWire& wire) override {
    current_.push_back(static_cast<char>(byte));
    if (current_.size() < 5) return;
    blocks.push_back(current_);
    current_.clear();
    // An empty queue and an empty entry both leave the radio silent, but the empty entry is
    // removed, so it can stand for one unanswered block ahead of a later reply.
    if (replies.empty()) return;
    std::string r = replies.front();
    replies.pop_front();
    if (r.empty()) return;
    // With send() the bytes of a reply arrive one byte time apart, and a fixed-length reader can
    // stop at the last byte it needs. With echo() they are there together, which is how a reply
    // that is too long gets noticed.
    if (burst) {
      wire.echo(r);
    } else {
      wire.send(r);
    }
  }

 private:
  // Holds the block under way, zero to four bytes between calls. Only the fifth byte empties it,
  // so a write whose length is not a multiple of five would shift the blocks after it.
  std::string current_;
};

// Handle 1 is opened on port 1 with the scripted radio behind it; tests that want no device pass
// handle 0. Because time is virtual, waits can be checked to within a nanosecond and cost no real
// time.
class YaesuTest : public testing::PortStationTest {
 protected:
  YaesuTest() {
    radio = std::make_shared<BlockDevice>();
    sim.serial.attach(1, radio);
    openHandle(1, 1);
    // Delay and time-out are kept per handle, here in entry 1. The two values differ, so a
    // measured time shows which of them was waited for.
    st.ports.CommandDelay[1] = kDelay;
    st.ports.ReplyTimeout[1] = kTimeout;
  }
  // A reply has to be queued before the block it answers is complete, since the radio looks at the
  // queue on the fifth byte and not later.
  void reply(const std::string& hex) { radio->replies.push_back(Bytes(hex)); }
  // Every block the radio received, as hex text joined by " | ".
  std::string sent() const {
    std::string out;
    for (const auto& b : radio->blocks) {
      if (!out.empty()) out += " | ";
      // The unsigned type matters: a plain char holding 8A can be negative, and %02X would then be
      // given FFFFFF8A.
      for (unsigned char c : b) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
      }
      // Each stored block has five bytes, so there is always a trailing space to remove here.
      out.pop_back();
    }
    return out;
  }
  // Lets the last block reach the radio (the FRG-9600 does not wait for it).
  void drain() { sim.clock.sleepUntil(now() + 10 * kByte); }

  // Shared with the simulated serial port, so a test can script replies and inspect blocks while
  // the port uses the device.
  std::shared_ptr<BlockDevice> radio;
};

// The command-log test reuses this struct with the expected log text in `blocks`; there "" means
// that no descriptive line is written.
struct OpCase {
  const char* name;
  std::function<void(const DriverContext&)> call;
  const char* blocks;  // the blocks sent, "" = nothing
};

// ---- blocks sent -------------------------------------------------------------------------

TEST_F(YaesuTest, EveryOperationSendsItsBlock) {
  // For 145800000 Hz the count of 10 Hz steps is 14580000. The FT-847 sends its digits as 14 58 00
  // 00, the FT-100 sends the same pairs reversed as 00 00 58 14, and the VR-5000 sends the binary
  // number, DE7920 in hex. The read calls get no reply here: their query is checked and their
  // result dropped.
  const OpCase cases[] = {
      {"CATOn", [](auto& c) { FT847RadioCATOn(c, 1); }, "00 00 00 00 00"},
      {"CATOff", [](auto& c) { FT847RadioCATOff(c, 1); }, "00 00 00 00 80"},
      {"SatOn", [](auto& c) { FT847RadioSatOn(c, 1); }, "00 00 00 00 4E"},
      {"SatOff", [](auto& c) { FT847RadioSatOff(c, 1); }, "00 00 00 00 8E"},
      {"CTCSSRXOff", [](auto& c) { FT847RadioCTCSSRXOff(c, 1); }, "8A 00 00 00 1A"},
      {"CTCSSTXOff", [](auto& c) { FT847RadioCTCSSTXOff(c, 1); }, "8A 00 00 00 2A"},
      {"847RXFreq", [](auto& c) { FT847RadioSetRXFreq(c, 145812349, 1); }, "14 58 12 34 11"},
      {"847TXFreq", [](auto& c) { FT847RadioSetTXFreq(c, 435123456, 1); }, "43 51 23 45 21"},
      {"847ReadRX", [](auto& c) { FT847RadioReadRXFreq(c, 1); }, "00 00 00 00 13"},
      {"847ReadTX", [](auto& c) { FT847RadioReadTXFreq(c, 1); }, "00 00 00 00 23"},
      {"736SatOn", [](auto& c) { FT736RadioSatOn(c, 1); }, "00 00 00 00 0E"},
      {"736RXFreq", [](auto& c) { FT736RadioSetRXFreq(c, 145800000, 1); }, "14 58 00 00 1E"},
      {"736TXFreq", [](auto& c) { FT736RadioSetTXFreq(c, 435800000, 1); }, "43 58 00 00 2E"},
      {"100VFOA", [](auto& c) { FT100RadioSetVFOA(c, 1); }, "00 00 00 00 05"},
      {"100VFOB", [](auto& c) { FT100RadioSetVFOB(c, 1); }, "00 00 00 01 05"},
      {"100CTCSSOff", [](auto& c) { FT100RadioSetCTCSSOff(c, 1); }, "00 00 00 00 92"},
      {"100SplitOff", [](auto& c) { FT100RadioSetSplitOff(c, 1); }, "00 00 00 00 01"},
      {"100SplitOn", [](auto& c) { FT100RadioSetSplitOn(c, 1); }, "00 00 00 01 01"},
      {"100RptOff", [](auto& c) { FT100RadioSetRptOff(c, 1); }, "00 00 00 00 84"},
      {"100Freq", [](auto& c) { FT100RadioSetFreq(c, 145800000, 1); }, "00 00 58 14 0A"},
      {"100Read", [](auto& c) { FT100RadioReadFreq(c, 1); }, "00 00 00 00 10"},
      {"817CTCSSOff", [](auto& c) { FT817RadioSetCTCSSOff(c, 1); }, "8A 00 00 00 0A"},
      {"817Toggle", [](auto& c) { FT817RadioToggleVFO(c, 1); }, "00 00 00 00 81"},
      {"817WakeUp", [](auto& c) { FT817RadioWakeUp(c, 1); }, "FF FF FF FF FF | 00 00 00 00 0F"},
      {"817SplitOff", [](auto& c) { FT817RadioSetSplitOff(c, 1); }, "00 00 00 00 82"},
      {"817SplitOn", [](auto& c) { FT817RadioSetSplitOn(c, 1); }, "00 00 00 00 02"},
      {"817RptOff", [](auto& c) { FT817RadioSetRptOff(c, 1); }, "89 00 00 00 09"},
      {"817Freq", [](auto& c) { FT817RadioSetFreq(c, 145800000, 1); }, "14 58 00 00 01"},
      {"817Read", [](auto& c) { FT817RadioReadFreq(c, 1); }, "00 00 00 00 03"},
      {"817PTT", [](auto& c) { FT817RadioReadPTT(c, 1); }, "00 00 00 00 F7"},
      {"VRCATOn", [](auto& c) { VR5000RadioCATOn(c, 1); }, "00 00 00 00 00"},
      {"VRCATOff", [](auto& c) { VR5000RadioCATOff(c, 1); }, "00 00 00 00 80"},
      {"VRMain", [](auto& c) { VR5000RadioSetMainFreq(c, 145800000, 1); }, "00 DE 79 20 01"},
      {"VRSub", [](auto& c) { VR5000RadioSetSubFreq(c, 145800009, 1); }, "00 DE 79 20 31"},
      {"VRMainMode", [](auto& c) { VR5000RadioSetMainMode(c, "USB", 1); }, "01 21 00 00 07"},
      {"VRSubMode", [](auto& c) { VR5000RadioSetSubMode(c, "fm-n", 1); }, "88 21 00 00 37"},
      {"VRRSSI", [](auto& c) { VR5000RadioReadRSSI(c, 1); }, "00 00 00 00 E7"},
      {"FRGFreq", [](auto& c) { FRG9600RadioSetFreq(c, 145800000, 1); }, "0A 14 58 00 00"},
      {"FRGMode", [](auto& c) { FRG9600RadioSetMode(c, "LSB", 1); }, "10 00 00 00 00"},
      {"FRGOn", [](auto&) { FRG9600RadioOn(); }, ""},
  };
  for (const OpCase& c : cases) {
    radio->blocks.clear();
    st.ports.health[1] = {};  // each operation on a device not yet found silent
    c.call(ctx);
    // Without this wait the FRG-9600 blocks would still be on the wire and would show up in the
    // next case.
    drain();
    EXPECT_EQ(sent(), c.blocks) << c.name;
  }
}

TEST_F(YaesuTest, FrequenciesAreEncodedWithEachModelsRounding) {
  // Dividing 145812349 by 10 leaves 14581234, so the final 9 Hz vanish. 2400123450 gives the nine
  // digits 240012345, of which the top one is lost. For the FT-100, 145800005 is 14580000.5 steps
  // and goes down to the even 14580000, while 145800015 is 14580001.5 and goes up to 14580002,
  // whose low pair 02 is sent first. 29500000 is padded to 029500000 before the FRG-9600 drops the
  // last digit. Negative values are sent as zero.
  const OpCase cases[] = {
      // FT-847 and FT-817 truncate to 10 Hz, most significant pair first.
      {"847 truncates", [](auto& c) { FT847RadioSetRXFreq(c, 145812349, 1); }, "14 58 12 34 11"},
      {"817 truncates", [](auto& c) { FT817RadioSetFreq(c, 145812349, 1); }, "14 58 12 34 01"},
      {"817 negative", [](auto& c) { FT817RadioSetFreq(c, -5, 1); }, "00 00 00 00 01"},
      {"847 above 8 digits", [](auto& c) { FT847RadioSetTXFreq(c, 2400123450LL, 1); },
       "40 01 23 45 21"},
      // FT-100: 10 Hz count rounded halves to even, least significant pair first.
      {"100 down", [](auto& c) { FT100RadioSetFreq(c, 145800004, 1); }, "00 00 58 14 0A"},
      {"100 half to even", [](auto& c) { FT100RadioSetFreq(c, 145800005, 1); }, "00 00 58 14 0A"},
      {"100 half up", [](auto& c) { FT100RadioSetFreq(c, 145800015, 1); }, "02 00 58 14 0A"},
      {"100 up", [](auto& c) { FT100RadioSetFreq(c, 145800006, 1); }, "01 00 58 14 0A"},
      // VR-5000: binary 10 Hz count, truncated.
      {"VR truncates", [](auto& c) { VR5000RadioSetMainFreq(c, 145800009, 1); }, "00 DE 79 20 01"},
      {"VR negative", [](auto& c) { VR5000RadioSetMainFreq(c, -1e6, 1); }, "00 00 00 00 01"},
      // FRG-9600: nine hertz digits, the last one dropped.
      {"FRG nine digits", [](auto& c) { FRG9600RadioSetFreq(c, 905123456, 1); }, "0A 90 51 23 45"},
      {"FRG leading zero", [](auto& c) { FRG9600RadioSetFreq(c, 29500000, 1); }, "0A 02 95 00 00"},
  };
  for (const OpCase& c : cases) {
    radio->blocks.clear();
    c.call(ctx);
    drain();
    EXPECT_EQ(sent(), c.blocks) << c.name;
  }
}

// The same name can have different codes on close relatives: "fm-n" is 08 on the FT-817 but 88 on
// the FT-897, where 08 stands for "fm-w". The models also differ on unknown names: the VR-5000
// sends the LSB code, the others send nothing.
TEST_F(YaesuTest, ModeTablesPickCodesByLowerCaseNameAndSkipUnknownModes) {
  using SetMode = void (*)(const DriverContext&, std::string_view, int);
  struct Case {
    // A plain function pointer suffices because the mode setters listed here share one signature
    // and the lambdas of OpCase are not needed.
    SetMode op;
    const char* mode;
    const char* block;  // "" = nothing sent
  } cases[] = {
      {FT847RadioSetRXMode, "LSB", "00 00 00 00 17"},
      {FT847RadioSetRXMode, "cw-n", "82 00 00 00 17"},
      {FT847RadioSetTXMode, "FM-N", "88 00 00 00 27"},
      {FT847RadioSetTXMode, "fm-w", "08 00 00 00 27"},
      {FT847RadioSetTXMode, "am", ""},
      {FT100RadioSetMode, "usb", "00 00 00 01 0C"},
      {FT100RadioSetMode, "fm", "00 00 00 07 0C"},
      {FT100RadioSetMode, "FM-N", "00 00 00 06 0C"},
      {FT100RadioSetMode, "AM", ""},
      {FT817RadioSetMode, "cw-n", "03 00 00 00 07"},
      {FT817RadioSetMode, "fm-n", "08 00 00 00 07"},
      {FT817RadioSetMode, "am", ""},
      {FT897RadioSetMode, "fm-n", "88 00 00 00 07"},
      {FT897RadioSetMode, "Fm-W", "08 00 00 00 07"},
      {VR5000RadioSetMainMode, "AM-W", "44 21 00 00 07"},
      {VR5000RadioSetMainMode, "FM", "08 21 00 00 07"},   // FM, not the LSB of an unknown name
      {VR5000RadioSetMainMode, "DIG", "00 21 00 00 07"},  // unknown names go as LSB
      {VR5000RadioSetMainMode, "", "00 21 00 00 07"},
      {FRG9600RadioSetMode, "cw", "11 00 00 00 00"},
      {FRG9600RadioSetMode, "AM-N", "14 00 00 00 00"},
      {FRG9600RadioSetMode, "fm-w", "17 00 00 00 00"},
      {FRG9600RadioSetMode, "", ""},
      {FRG9600RadioSetMode, "dig", ""},
  };
  for (const Case& c : cases) {
    radio->blocks.clear();
    // Taken before the call to show that a skipped mode returns before the command delay; the
    // comparison is exact because the virtual clock must not have moved at all.
    const double t0 = now();
    c.op(ctx, c.mode, 1);
    if (*c.block == '\0') {
      EXPECT_EQ(now(), t0) << c.mode << ": no wait";
    }
    drain();
    EXPECT_EQ(sent(), c.block) << c.mode;
  }
}

// ---- timing ------------------------------------------------------------------------------

TEST_F(YaesuTest, SetsWaitTheCommandDelayButTheFrgNeverWaits) {
  // The delay counts from the start of the call, so the 5.2 ms that a block needs on the wire lie
  // inside the 50 ms and are not added to them.
  double t0 = now();
  FT847RadioSetRXFreq(ctx, 145900000, 1);
  EXPECT_NEAR(now() - t0, kDelay, 1e-9);
  t0 = now();
  FT817RadioWakeUp(ctx, 1);  // both blocks at once, one delay
  EXPECT_NEAR(now() - t0, kDelay, 1e-9);
  t0 = now();
  VR5000RadioSetMainFreq(ctx, 145900000, 1);
  EXPECT_NEAR(now() - t0, kDelay, 1e-9);
  t0 = now();
  FRG9600RadioSetFreq(ctx, 145900000, 1);
  FRG9600RadioSetMode(ctx, "usb", 1);
  // Both calls return with their ten bytes still queued, so the clock has not moved; the drain
  // below is just long enough to deliver them.
  EXPECT_EQ(now(), t0);
  drain();
  // One FT-847 block, two for the wake-up, one for the VR-5000 and two for the FRG-9600.
  EXPECT_EQ(radio->blocks.size(), 6u);
}

TEST_F(YaesuTest, ReadTakesTheFrameTheMomentItIsCompleteWithoutCommandDelay) {
  // The first four bytes are the digits 43512345, counted in 10 Hz, which makes 435123450 Hz; the
  // fifth is the mode.
  reply("43 51 23 45 08");
  const double t0 = now();
  EXPECT_EQ(FT847RadioReadRXFreq(ctx, 1), 435123450);
  // Ten byte times are about 10.4 ms, well below the 50 ms command delay, so a delay added to the
  // read would fail this check.
  EXPECT_NEAR(now() - t0, 10 * kByte, 1e-9);  // five bytes out, five back
}

TEST_F(YaesuTest, StaleBytesAreFlushedBeforeAQuery) {
  // The three bytes follow the set's block and arrive about 8.3 ms after the call began, inside
  // its command delay. They are thus waiting in the input when the read starts; unflushed, they
  // would become the head of the frame and the frequency would be wrong.
  reply("99 99 99");  // a stray answer to the set
  FT817RadioSetSplitOff(ctx, 1);
  reply("14 58 00 00 01");
  EXPECT_EQ(FT817RadioReadFreq(ctx, 1), 145800000);
}

TEST_F(YaesuTest, HandleZeroDropsWritesAndReadsGiveNothing) {
  // Handle 0 gets a time-out unlike the 0.1 s of handle 1, so the time measured below proves that
  // the read waits by the entry of its own handle, even with no device to answer.
  st.ports.ReplyTimeout[0] = 0.25;
  const double t0 = now();
  EXPECT_EQ(FT847RadioReadTXFreq(ctx, 0), 0);
  EXPECT_NEAR(now() - t0, 0.25, 1e-9);
  EXPECT_EQ(FT817RadioReadPTT(ctx, 0), "");
  EXPECT_EQ(VR5000RadioReadRSSI(ctx, 0), 0);
  FT817RadioSetFreq(ctx, 145800000, 0);
  // Gives a block sent by mistake the time to reach the radio before the list is checked.
  drain();
  EXPECT_TRUE(radio->blocks.empty());
}

// ---- frames ------------------------------------------------------------------------------

struct FrameCase {
  // Becomes the suffix of the generated test name, so it must be unique and hold nothing but
  // letters, digits and underscores.
  const char* name;
  // The decoders are pure functions from raw bytes to reply text, so these cases need neither a
  // radio nor a clock.
  std::string (*decode)(std::string_view);
  const char* bytes;
  const char* text;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages; without it
// the struct would be printed as raw bytes.
void PrintTo(const FrameCase& c, std::ostream* os) {
  *os << c.name;
}

class YaesuFrames : public ::testing::TestWithParam<FrameCase> {};

// A decoder answers unusable input with "00:" instead of failing, and the readers built on it turn
// that into zero or an empty string.
TEST_P(YaesuFrames, DecodeToReplyText) {
  EXPECT_EQ(GetParam().decode(Bytes(GetParam().bytes)), GetParam().text);
}

// The FT-100 frame holds a count of 1.25 Hz steps in its first five bytes: 06F3C900 hex is
// 116640000 steps, or 145800000 Hz. Two steps are 2.5 Hz and round to 2, three are 3.75 and round
// to 4. The meter scales the low five bits to 255: 10 hex is 16 of 31, which gives 132, and 20 hex
// has none of them set. An FT-847 mode of 40 or 81 rejects the frame, while 05 or FF merely leaves
// out the mode name.
INSTANTIATE_TEST_SUITE_P(
    All, YaesuFrames,
    ::testing::Values(
        FrameCase{"Ft847Fm", Ft847FrameText, "43 51 23 45 08", "1020: 435123450 FM"},
        FrameCase{"Ft847CwNr", Ft847FrameText, "14 58 00 00 83", "1020: 145800000 CW-NR"},
        FrameCase{"Ft847ValidUnnamedMode", Ft847FrameText, "14 58 00 00 05", "1020: 145800000"},
        FrameCase{"Ft847HighUnnamedMode", Ft847FrameText, "14 58 00 00 FF", "1020: 145800000"},
        FrameCase{"Ft847ModeGap", Ft847FrameText, "43 51 23 45 40", "00:"},
        FrameCase{"Ft847ModeGapEnd", Ft847FrameText, "43 51 23 45 81", "00:"},
        FrameCase{"Ft847NotBcd", Ft847FrameText, "4A 51 23 45 08", "00:"},
        FrameCase{"Ft847Short", Ft847FrameText, "43 51 23 45", "00:"},
        FrameCase{"Ft847Long", Ft847FrameText, "43 51 23 45 08 00", "00:"},
        FrameCase{"Ft817Fm", Ft817StatusText, "14 58 12 34 08", "1020: 145812340 FM"},
        FrameCase{"Ft817Pkt", Ft817StatusText, "43 58 00 00 0C", "1020: 435800000 PKT"},
        FrameCase{"Ft817UnnamedMode", Ft817StatusText, "14 58 00 00 05", "1020: 145800000"},
        FrameCase{"Ft817Long", Ft817StatusText, "14 58 00 00 08 00", "00:"},
        FrameCase{"Ft100Usb", Ft100StatusText, "00 06 F3 C9 00 01 00 00 00 00 00 00 00 00 00 00",
                  "1020: 145800000 USB"},
        FrameCase{"Ft100RoundsHalfToEven", Ft100StatusText,
                  "00 00 00 00 02 F6 00 00 00 00 00 00 00 00 00 00", "1020: 2 FM"},
        FrameCase{"Ft100FmW", Ft100StatusText, "00 00 00 00 03 37 00 00 00 00 00 00 00 00 00 00",
                  "1020: 4 FM-W"},
        FrameCase{"Ft100UnnamedMode", Ft100StatusText,
                  "00 00 00 00 08 09 00 00 00 00 00 00 00 00 00 00", "1020: 10"},
        FrameCase{"Ft100Long", Ft100StatusText,
                  "00 00 00 00 08 01 00 00 00 00 00 00 00 00 00 00 00", "00:"},
        FrameCase{"TxReceiving", Ft817TxStatusText, "80", "30: OFF"},
        FrameCase{"TxTransmitting", Ft817TxStatusText, "0F", "30: ON"},
        FrameCase{"TxNoStatus", Ft817TxStatusText, "FF", "02:"},
        FrameCase{"TxTwoBytes", Ft817TxStatusText, "80 80", "00:"},
        FrameCase{"MeterFull", Vr5000MeterText, "FF", "40: 255"},
        FrameCase{"MeterBit5Only", Vr5000MeterText, "20", "40: 0"},
        FrameCase{"MeterMid", Vr5000MeterText, "10", "40: 132"},
        FrameCase{"MeterNone", Vr5000MeterText, "", "00:"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(YaesuBcd, DecodesDecimalNibblesOfUpToNineBytes) {
  EXPECT_EQ(drivers::yaesu::DecodeBcd(Bytes("43 51 23 45")), 43512345);
  // Eighteen nines are the largest value that nine bytes can hold, and they still fit in a long
  // long.
  EXPECT_EQ(drivers::yaesu::DecodeBcd(Bytes("99 99 99 99 99 99 99 99 99")), 999999999999999999);
  // The nibble A is no decimal digit, and a single one voids the whole number.
  EXPECT_EQ(drivers::yaesu::DecodeBcd(Bytes("4A 51")), std::nullopt);
  // Ten bytes are twenty digits, beyond a long long: no value rather than an overflow.
  EXPECT_EQ(drivers::yaesu::DecodeBcd(Bytes("20 00 20 00 00 00 00 00 00 00")), std::nullopt);
}

// Callers get a bare number, so silence, a wrong length and a bad frame all look alike to them:
// zero.
TEST_F(YaesuTest, ReadsReturnTheirValueOrZeroForAnyOtherReply) {
  struct Case {
    const char* name;
    // A std::function is needed because the lambdas capture the fixture to reach ctx.
    std::function<double()> read;
    const char* reply;  // "" = silent
    double value;
  } cases[] = {
      {"847 RX", [&] { return FT847RadioReadRXFreq(ctx, 1); }, "14 58 00 00 01", 145800000},
      {"847 TX", [&] { return FT847RadioReadTXFreq(ctx, 1); }, "43 58 00 00 00", 435800000},
      {"847 bad mode", [&] { return FT847RadioReadTXFreq(ctx, 1); }, "43 51 23 45 40", 0},
      {"847 silent", [&] { return FT847RadioReadTXFreq(ctx, 1); }, "", 0},
      {"847 short", [&] { return FT847RadioReadRXFreq(ctx, 1); }, "14 58 00 00", 0},
      {"847 one too many", [&] { return FT847RadioReadRXFreq(ctx, 1); }, "14 58 00 00 01 00", 0},
      {"817", [&] { return FT817RadioReadFreq(ctx, 1); }, "14 58 12 34 05", 145812340},
      {"817 garbled", [&] { return FT817RadioReadFreq(ctx, 1); }, "41 0D 47 61 5D", 0},
      {"100", [&] { return FT100RadioReadFreq(ctx, 1); },
       "00 06 F3 C9 00 01 00 00 00 00 00 00 00 00 00 00", 145800000},
      {"100 short", [&] { return FT100RadioReadFreq(ctx, 1); },
       "00 06 F3 C9 00 01 00 00 00 00 00 00 00 00 00", 0},
      {"VR meter", [&] { return VR5000RadioReadRSSI(ctx, 1); }, "1F", 255},
      {"VR silent", [&] { return VR5000RadioReadRSSI(ctx, 1); }, "", 0},
  };
  // The case with one byte too many depends on this: arriving byte by byte, the first five would
  // be accepted as a complete frame before the sixth came.
  radio->burst = true;
  for (const auto& c : cases) {
    // Assigning replaces the whole queue, so a reply left from an earlier case cannot answer this
    // one. Empty text becomes an empty entry, which means silence.
    radio->replies.assign({Bytes(c.reply)});
    EXPECT_EQ(c.read(), c.value) << c.name;
    // Discards whatever the read left in the input, so each case starts with an empty buffer.
    ctx.readAll(1);
  }
}

TEST_F(YaesuTest, PttReadsOnOffAndNothingWithoutAStatus) {
  // FF decodes to the "02:" reply, which is neither on nor off, yet the read reports it as "OFF".
  // Only silence or a reply of the wrong length gives an empty string.
  struct Case {
    const char* reply;
    const char* ptt;
  } cases[] = {{"08", "ON"}, {"80", "OFF"}, {"FF", "OFF"}, {"", ""}, {"80 80", ""}};
  radio->burst = true;
  for (const auto& c : cases) {
    radio->replies.assign({Bytes(c.reply)});
    EXPECT_EQ(FT817RadioReadPTT(ctx, 1), c.ptt) << c.reply;
  }
}

TEST_F(YaesuTest, FixedReaderWaitsOneTimeoutAfterTheLastByte) {
  reply("14 58 00 00");  // one byte short
  const double t0 = now();
  EXPECT_EQ(FT817RadioReadFreq(ctx, 1), 0);
  // Five bytes out and four back take about 9.4 ms, and the full 100 ms then run from the last
  // byte. A time-out counted from the query would end earlier.
  EXPECT_NEAR(now() - t0, 9 * kByte + kTimeout, 1e-9);
}

TEST_F(YaesuTest, OverlongReplyIsInvalidAndStaysWithinTheBuffer) {
  radio->burst = true;
  // Thirty bytes are nearly twice the 16-byte frame and arrive in one piece, so the reader meets
  // them all at once.
  radio->replies.assign({std::string(30, '\x11')});
  // The frame reader does not send the query itself, and the radio answers nothing but a complete
  // block, so the query is written here by hand.
  ctx.write(1, Bytes("00 00 00 00 10"));
  EXPECT_EQ(FT100RadioReadStatusFrame(ctx, 1), "00:");
}

// ---- command log -------------------------------------------------------------------------

TEST_F(YaesuTest, CommandLogLinesWhileLogCommandsIsChecked) {
  st.frmRadio.CheckLogCom.setValue(1);
  // Bytes are logged in hex without leading zeros, each followed by "h " including the last. The
  // mode name keeps the caller's spelling ("Usb"), and the FT-817 line shows the full 145812349
  // although the bytes carry 14581234. The FT-847 and FT-897 sets write no descriptive line, nor
  // does an unknown mode.
  const OpCase cases[] = {
      {"100VFOA", [](auto& c) { FT100RadioSetVFOA(c, 1); },
       "Setting FT-100 VFO A, sending:0h 0h 0h 0h 5h "},
      {"100VFOB", [](auto& c) { FT100RadioSetVFOB(c, 1); },
       "Setting FT-100 VFO B, sending:0h 0h 0h 1h 5h "},
      {"100CTCSS", [](auto& c) { FT100RadioSetCTCSSOff(c, 1); },
       "Setting FT-100 CTCSS Off, sending:0h 0h 0h 0h 92h "},
      {"100SplitOff", [](auto& c) { FT100RadioSetSplitOff(c, 1); },
       "Setting FT-100 Split Off, sending:0h 0h 0h 0h 1h "},
      {"100SplitOn", [](auto& c) { FT100RadioSetSplitOn(c, 1); },
       "Setting FT-100 Split On, sending:0h 0h 0h 1h 1h "},
      {"100Rpt", [](auto& c) { FT100RadioSetRptOff(c, 1); },
       "Setting FT-100 Rpt Off, sending:0h 0h 0h 0h 84h "},
      {"100Mode", [](auto& c) { FT100RadioSetMode(c, "Usb", 1); },
       "Setting FT-100 Mode to Usb, sending:0h 0h 0h 1h Ch "},
      {"100Freq", [](auto& c) { FT100RadioSetFreq(c, 145800000, 1); },
       "Setting FT-100 freq., sending:0h 0h 58h 14h Ah "},
      {"817CTCSS", [](auto& c) { FT817RadioSetCTCSSOff(c, 1); },
       "Setting Off FT-817 CTCSS, sending:8Ah 0h 0h 0h Ah "},
      {"817Toggle", [](auto& c) { FT817RadioToggleVFO(c, 1); },
       "Toggling FT-817 VFO, sending:0h 0h 0h 0h 81h "},
      {"817SplitOff", [](auto& c) { FT817RadioSetSplitOff(c, 1); },
       "Setting FT-817 Split Off, sending:0h 0h 0h 0h 82h "},
      {"817SplitOn", [](auto& c) { FT817RadioSetSplitOn(c, 1); },
       "Setting FT-817 Split On, sending:0h 0h 0h 0h 2h "},
      {"817Rpt", [](auto& c) { FT817RadioSetRptOff(c, 1); },
       "Setting FT-817 Rpt Off, sending:89h 0h 0h 0h 9h "},
      {"817Mode", [](auto& c) { FT817RadioSetMode(c, "FM", 1); },
       "Setting FT-817 Mode to FM, sending:8h 0h 0h 0h 7h "},
      {"817Freq", [](auto& c) { FT817RadioSetFreq(c, 145812349, 1); },
       "Setting FT-817 freq. to 145812349, sending:14h 58h 12h 34h 1h "},
      {"817Wake", [](auto& c) { FT817RadioWakeUp(c, 1); },
       "Waking-Up FT-817, sending:FFh FFh FFh FFh FFh \n"
       "Waking-Up FT-817, sending:0h 0h 0h 0h Fh "},
      {"897Mode", [](auto& c) { FT897RadioSetMode(c, "usb", 1); }, ""},
      {"817UnknownMode", [](auto& c) { FT817RadioSetMode(c, "am", 1); }, ""},
      {"847", [](auto& c) { FT847RadioSetRXFreq(c, 145800000, 1); }, ""},
  };
  for (const OpCase& c : cases) {
    // The log grows over the whole test, so each case looks only at the lines added after this
    // point.
    const std::size_t before = logLines().size();
    c.call(ctx);
    std::string lines;
    auto all = logLines();
    for (std::size_t i = before; i < all.size(); ++i) {
      if (all[i].rfind("Stream ", 0) == 0) continue;  // the port layer's raw lines
      // The wake-up writes two lines, so lines are joined with a newline between them and none at
      // the end.
      lines += (lines.empty() ? "" : "\n") + all[i];
    }
    EXPECT_EQ(lines, c.blocks) << c.name;
  }
}

TEST_F(YaesuTest, ReadsLogTheQueryAndEveryByteReceivedValidOrNot) {
  st.frmRadio.CheckLogCom.setValue(1);
  radio->burst = true;
  // One byte more than a frame: the read returns 0, but the log still has to show the extra 2A.
  reply("00 06 F3 C9 00 01 00 00 00 00 00 00 00 00 00 00 2A");  // 17 bytes
  EXPECT_EQ(FT100RadioReadFreq(ctx, 1), 0);
  reply("80");
  EXPECT_EQ(FT817RadioReadPTT(ctx, 1), "OFF");
  // An empty entry keeps the radio silent, and the log line then ends right after "received:".
  reply("");
  EXPECT_EQ(FT817RadioReadFreq(ctx, 1), 0);
  const std::vector<std::string> expected = {
      "Reading FT-100 freq., sending:0h 0h 0h 0h 10h ",
      "Reading FT-100 status frame, received:0h 6h F3h C9h 0h 1h 0h 0h 0h 0h 0h 0h 0h 0h 0h 0h "
      "2Ah ",
      "Reading FT-817 PTT status, sending:0h 0h 0h 0h F7h ",
      "Reading FT-817 TX status frame, received:80h ",
      "Reading FT-817 freq., sending:0h 0h 0h 0h 3h ",
      "Reading FT-817 status frame, received:",
  };
  // The descriptions, each beside the port layer's raw line of the same bytes.
  std::vector<std::string> described, raw;
  // Splitting by prefix keeps the order within each kind, so the descriptions can be compared as
  // one list wherever the raw lines fall between them.
  for (const std::string& l : logLines())
    (l.rfind("Stream ", 0) == 0 ? raw : described).push_back(l);
  EXPECT_EQ(described, expected);
  EXPECT_EQ(raw.front(), "Stream 1 sent: 0h 0h 0h 0h 10h ");
  EXPECT_EQ(raw[1], "Stream 1 received: 0h 6h F3h C9h 0h 1h 0h 0h 0h 0h 0h 0h 0h 0h 0h 0h 2Ah ");
}

TEST_F(YaesuTest, NothingIsLoggedWhileLogCommandsIsUnchecked) {
  st.frmRadio.CheckLogCom.setValue(0);
  FT817RadioSetFreq(ctx, 145800000, 1);
  reply("14 58 00 00 01");
  FT817RadioReadFreq(ctx, 1);
  // The check covers the raw "Stream" lines too, so the box governs both kinds of logging.
  EXPECT_TRUE(logLines().empty());
}

}  // namespace
}  // namespace vexo::drivers
