// Port objects and channels: line settings, profile loading, port sharing and probe order,
// the rotor port, the timing tables and the event lines, on simulated serial ports.
#include "radio/radio_channels.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "drivers/port_test_support.h"
#include "rotor/rotor_io.h"

namespace vexo::radio {
namespace {

using Lines = std::vector<std::string>;
using ports::ClosePort;
using ports::HexValue;
using ports::InitPortTables;
using ports::OpenErrorReason;
using ports::OpenFailure;
using ports::OpenPort;
using ports::ParseLineSettings;
using ports::ReadFromPort;
using ports::WaitOutBuffEmpty;
using ports::WriteToPort;
using rotor::OpenRotorPort;

TEST(LineSettings, ParsesTheSettingsTextAndRefusesWhatIsNoLine) {
  platform::SerialSettings s;
  ASSERT_EQ(ParseLineSettings("19200,N,8,1", s), 0);
  EXPECT_EQ(s.baud, 19200);
  EXPECT_EQ(s.parity, 'N');
  EXPECT_EQ(s.dataBits, 8);
  EXPECT_EQ(s.stopBits, 1);
  // Each entry breaks one rule: zero speed, no speed, a missing field, an unknown parity, nine
  // data bits, three stop bits, letters O in place of zeros, and a trailing comma.
  for (const char* bad : {"0,N,8,1", ",N,8,1", "9600,N,8", "9600,X,8,1", "9600,N,9,1", "9600,N,8,3",
                          "96OO,N,8,1", "9600,N,8,1,"})
    EXPECT_EQ(ParseLineSettings(bad, s), EINVAL) << bad;
}

TEST(HexValue, ReadsHexDigitsUpToTheFirstOtherCharacter) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"48", 72}, {"378 (LPT1)", 888}, {"3BC", 956}, {"2f8", 760}, {"12G", 18},
               {"", 0},    {"None", 0},         {" 60", 96},  {"FFFFF", 0}};
  // "378 (LPT1)" stops at the blank and gives 3*256 + 7*16 + 8 = 888, and "12G" gives 0x12 = 18. A
  // leading blank is skipped, text that starts with no hex digit gives 0, and five digits give 0
  // rather than a truncated value.
  for (const Case& c : cases) EXPECT_EQ(HexValue(c.text), c.value) << c.text;
}

TEST(OpenFailure, NamesThePortItsDeviceAndWhatToDo) {
  struct Case {
    OpenFailure failure;
    const char* text;
  } cases[] = {
      {{"COM3", "/dev/ttyUSB0", OpenErrorReason(EACCES)},
       "COM3 (/dev/ttyUSB0): Permission denied (add your user to the dialout group)"},
      {{"COM3", "/dev/ttyUSB0", OpenErrorReason(ENOENT)},
       "COM3 (/dev/ttyUSB0): No such file or directory"},
      {{"/dev/ttyACM0", "/dev/ttyACM0", OpenErrorReason(EBUSY)},
       "/dev/ttyACM0: Device or resource busy (another program is using it)"},
      {{"COM5", "", ""}, "COM5"},  // a library's port: nothing more is known
  };
  // The device is added in brackets when it differs from the port name, so a typed path appears
  // once. The advice at the end depends on the error code: EACCES and EBUSY have one, ENOENT has
  // none.
  for (const Case& c : cases) EXPECT_EQ(c.text, c.failure.text());
}

class ChannelTest : public testing::PortStationTest {
 protected:
  ChannelTest() {
    // The radio switch would open channels itself; these tests call the openers.
    st.state.radioSelected = nullptr;
    // With the handlers gone, a test can move a slider to 1 to make that radio the master without
    // side effects from the form.
    st.frmMain.SliderDownlink.onClick = nullptr;
    st.frmMain.SliderUplink.onClick = nullptr;
    // The index is the COM number, so slot 0 stays null. COM5 gets no device, and the probe test
    // relies on that.
    for (int com = 1; com <= 4; ++com) dev[com] = attach(com);
    InitPortTables(st.ports);
  }
  // A radio profile Rig<n> on COM `com`.
  void radio(int n, int com, std::vector<std::pair<std::string, std::string>> keys = {}) {
    std::string rig = "Rig" + std::to_string(n);
    // A `com` of 0 writes no port key, which gives a profile without a port or leaves room for a
    // device path in `keys`.
    if (com) put(rig, "Radio_port", "COM" + std::to_string(com));
    put(rig, "Radio_baud", "9600");
    // Written last, so a "Radio_baud" in `keys` replaces the 9600 above.
    for (auto& [k, v] : keys) put(rig, k, v);
  }
  int openDownlink(int n) { return OpenDownlinkPort(st, n); }
  int openUplink(int n) { return OpenUplinkPort(st, n); }
  // The rotor opener takes its settings from the form's text fields. This helper does not clear
  // RotorHandle, so a test that opens the rotor port a second time does that itself first.
  void rotorOn(const std::string& port, const std::string& baud = "9600") {
    st.frmRotor.RotorPort.setText(port);
    st.frmRotor.RotorBaud.setText(baud);
    OpenRotorPort(st);
  }
  // The event lines since the last call. The log is emptied, not deleted: the station keeps
  // it open and finds a file deleted under it only at its next second (of the clock, which
  // stands still here), while its appends follow an emptied file at once.
  Lines events() {
    Lines e = eventTexts();
    std::ofstream(dir_ + "/Radio_Log.txt", std::ios::binary | std::ios::trunc);
    return e;
  }

  std::shared_ptr<testing::ScriptedDevice> dev[5];
};

TEST_F(ChannelTest, DownlinkLoadsTheWholeProfileAndOpensItsPort) {
  radio(1, 3,
        {{"Radio_model", "IC-910"},
         {"Radio_baud", "19200"},
         {"Radio_address", "60"},
         {"Radio_bidir", "1"},
         {"Radio_tncupdn", "1"},
         {"Radio_DownlinkLO", "116"},
         {"Radio_UplinkLO", "999"},
         {"Radio_Split", "1"},
         {"Radio_Volume", "12"},
         {"Radio_ssbfilter", "2.4"},
         {"Radio_AutoSelAccPortEnable", "1"},
         {"Radio_AutoSelAccPortPort", "378 (LPT1)"},
         {"Radio_AutoSelAccPortValue", "16"},
         {"Radio_Control_delay", "30"},  // the radio window's spelling
         {"Radio_Reply_Timeout", "200"},
         {"Radio_delay", "750"}});
  st.frmMain.DownlinkMode.setText("usb");
  // Position 1 makes the downlink the master radio, whose "Radio_delay" sets the interval of the
  // control loop.
  st.frmMain.SliderDownlink.setValue(1);

  ASSERT_EQ(openDownlink(1), 0);
  const RadioChannel& ch = st.DownlinkChannel;
  EXPECT_EQ(ch.Handle, 1);
  EXPECT_EQ(ch.ComPort, 3);
  EXPECT_EQ(ch.Model, "IC-910");
  EXPECT_EQ(ch.Baud, 19200);
  // The address text is read as hex, so "60" means 0x60 (96), not 60.
  EXPECT_EQ(ch.Address, 0x60);
  EXPECT_EQ(ch.Bidir, 1);
  EXPECT_EQ(ch.TncUpDn, 1);
  // The downlink takes its own converter value, and the 999 meant for the uplink is ignored.
  EXPECT_EQ(ch.LO, 116);
  EXPECT_EQ(ch.Split, 1);
  EXPECT_EQ(ch.Volume, 12);
  // "usb" in lower case still selects the SSB filter key.
  EXPECT_EQ(ch.FilterKHz, 2.4);
  // The accessory port is hex text followed by a label: 0x378 is 888. The value beside it is
  // decimal.
  EXPECT_EQ(ch.AccPortAddress, 888);
  EXPECT_EQ(ch.AccPortValue, 16);
  // Profiles hold milliseconds and the port tables seconds, so 30 becomes 0.03 and 200 becomes
  // 0.2. The tables are indexed by handle, not by COM number.
  EXPECT_DOUBLE_EQ(st.ports.CommandDelay[1], 0.03);
  EXPECT_DOUBLE_EQ(st.ports.ReplyTimeout[1], 0.2);
  EXPECT_EQ(st.frmMain.RadioControlLoopTimer.interval(), 750);
  EXPECT_TRUE(sim.serial.isOpen(3));
  EXPECT_EQ(dev[3]->openedBaud, 19200);
  EXPECT_TRUE(dev[3]->rts);
  EXPECT_EQ(events(), (Lines{"Opening downlink port, ", "Opening stream 1 thru COM3, ",
                             "Downlink port opened succesfully, "}));
}

TEST_F(ChannelTest, AbsentKeysGiveTheOpenersOwnDefaults) {
  radio(1, 1);
  st.frmMain.RadioControlLoopTimer.setInterval(1000);
  st.frmMain.SliderDownlink.setValue(0);  // not the master: the loop interval stays
  ASSERT_EQ(openDownlink(1), 0);
  EXPECT_EQ(st.DownlinkChannel.Model, "None");
  EXPECT_EQ(st.DownlinkChannel.Address, 0);
  // The opener replaces the 0.05 s start-up delay even when the profile has no delay key.
  EXPECT_DOUBLE_EQ(st.ports.CommandDelay[1], 0.0002);
  EXPECT_DOUBLE_EQ(st.ports.ReplyTimeout[1], 0.001);
  EXPECT_EQ(st.frmMain.RadioControlLoopTimer.interval(), 1000);
}

// An interval of 0 would stop the control loop for good, and one the timer cannot take
// would keep an interval that belongs to no radio: the master runs at the default second
// instead, and the event log says why.
TEST_F(ChannelTest, MasterWithoutAUsableLoopDelayRunsTheLoopEverySecond) {
  const char* absent = nullptr;
  // "0.4" is above zero but less than one whole millisecond, and 70000 is more than the timer
  // takes, so both count as unusable, like text and negative numbers.
  for (const char* delay : {absent, "", " ", "0", "0.4", "abc", "-5", "70000"}) {
    SCOPED_TRACE(delay ? delay : "(absent)");
    // Without this, the delay stored by the previous round would still be there in a round that
    // writes none.
    st.store.deleteSection("Rig1");
    radio(1, 1);
    if (delay) put("Rig1", "Radio_delay", delay);
    // A start value other than 1000 shows that the opener really set the default.
    st.frmMain.RadioControlLoopTimer.setInterval(250);
    st.frmMain.SliderDownlink.setValue(1);
    ASSERT_EQ(openDownlink(1), 0);
    EXPECT_EQ(st.frmMain.RadioControlLoopTimer.interval(), 1000);
    Lines e = events();
    EXPECT_EQ(1, std::count(e.begin(), e.end(),
                            "Master radio has no usable loop delay (Radio_delay), control loop "
                            "every 1000 ms, "));
    // ClosePort frees the stream, and the channel's own handle is cleared separately so that the
    // next round opens from scratch.
    ClosePort(st, st.DownlinkChannel.Handle);
    st.DownlinkChannel.Handle = 0;
  }
}

TEST_F(ChannelTest, UplinkReadsItsOwnConverterAndLeavesTheDownlinkFields) {
  radio(2, 2,
        {{"Radio_DownlinkLO", "116"},
         {"Radio_UplinkLO", "1268"},
         {"Radio_tncupdn", "1"},
         {"Radio_Volume", "9"},
         {"Radio_delay", "300"}});
  st.frmMain.SliderUplink.setValue(1);
  ASSERT_EQ(openUplink(2), 0);
  // The same profile holds both converter values, and the uplink opener takes 1268, not 116.
  EXPECT_EQ(st.UplinkChannel.LO, 1268);
  // The profile sets this key and the volume, yet both stay at 0 in the uplink channel because
  // that opener does not load them.
  EXPECT_EQ(st.UplinkChannel.TncUpDn, 0);
  EXPECT_EQ(st.UplinkChannel.Volume, 0);
  EXPECT_EQ(st.frmMain.RadioControlLoopTimer.interval(), 300);
  EXPECT_EQ(events(), (Lines{"Opening uplink port, ", "Opening stream 1 thru COM2, ",
                             "Uplink port opened succesfuly, "}));
}

TEST_F(ChannelTest, DisabledAccessoryPortAndModeWithoutFilterKeepPreviousValues) {
  radio(1, 1,
        {{"Radio_AutoSelAccPortEnable", "1"},
         {"Radio_AutoSelAccPortPort", "278"},
         {"Radio_AutoSelAccPortValue", "16"},
         {"Radio_cwfilter", "0.5"}});
  // This profile names an accessory port but lacks the enable key, and its CW filter differs from
  // the first one so that a wrong read would show.
  radio(2, 1, {{"Radio_AutoSelAccPortPort", "3BC"}, {"Radio_cwfilter", "0.25"}});
  st.frmMain.DownlinkMode.setText("CW");
  ASSERT_EQ(openDownlink(1), 0);
  ClosePort(st, 1);
  st.DownlinkChannel.Handle = 0;

  st.frmMain.DownlinkMode.setText("AM");
  ASSERT_EQ(openDownlink(2), 0);
  // Without the enable key the address is cleared, while the old value 16 stays. AM has no filter
  // key, so the 0.5 loaded for CW stays too.
  EXPECT_EQ(st.DownlinkChannel.AccPortAddress, 0);
  EXPECT_EQ(st.DownlinkChannel.AccPortValue, 16);
  EXPECT_EQ(st.DownlinkChannel.FilterKHz, 0.5);
}

TEST_F(ChannelTest, FilterKeyFollowsTheDownlinkMode) {
  radio(1, 1,
        {{"Radio_ssbfilter", "2.4"},
         {"Radio_cwfilter", "0.5"},
         {"Radio_cwnfilter", "0.25"},
         {"Radio_fmnfilter", "12"},
         {"Radio_fmfilter", "15"},
         {"Radio_fmwfilter", "50"}});
  struct Case {
    const char* mode;
    double kHz;
  } cases[] = {{"LSB", 2.4}, {"cw", 0.5}, {"CW-N", 0.25}, {"fm-n", 12}, {"FM", 15}, {"FM-W", 50}};
  for (const Case& c : cases) {
    // -1 is in no profile, so a mode that loaded nothing would fail here instead of passing on the
    // previous round's filter.
    st.DownlinkChannel.FilterKHz = -1;
    st.frmMain.DownlinkMode.setText(c.mode);
    ASSERT_EQ(openDownlink(1), 0);
    EXPECT_EQ(st.DownlinkChannel.FilterKHz, c.kHz) << c.mode;
    ClosePort(st, st.DownlinkChannel.Handle);
    st.DownlinkChannel.Handle = 0;
  }
}

TEST_F(ChannelTest, RadiosOnOneComPortShareAHandleAndTheLastProfileSetsItsTiming) {
  radio(1, 1, {{"Radio_Control_delay", "100"}, {"Radio_Reply_Timeout", "300"}});
  radio(2, 1, {{"Radio_baud", "4800"}, {"Radio_Control_delay", "20"}});
  ASSERT_EQ(openDownlink(1), 0);
  events();
  ASSERT_EQ(openUplink(2), 0);
  EXPECT_EQ(st.UplinkChannel.Handle, 1);
  EXPECT_EQ(dev[1]->openedBaud, 9600);  // the second radio's line speed is not applied
  // Timing belongs to the handle, not to the radio: the second profile's 20 ms replaces the first
  // one's 100 ms. It has no reply time-out, so the default 0.001 s replaces the 0.3 s as well.
  EXPECT_DOUBLE_EQ(st.ports.CommandDelay[1], 0.02);
  EXPECT_DOUBLE_EQ(st.ports.ReplyTimeout[1], 0.001);
  EXPECT_EQ(events(), (Lines{"Opening uplink port, ", "Uplink port is same as downlink port, ",
                             "Uplink port opened succesfuly, "}));
}

TEST_F(ChannelTest, HandlesAreTakenInOrderAndAFourthPortFindsNone) {
  radio(1, 1);
  radio(2, 2);
  ASSERT_EQ(openDownlink(1), 0);
  ASSERT_EQ(openUplink(2), 0);
  // Takes the third and last handle, so the next radio on a new port finds none free.
  rotorOn("COM3");
  EXPECT_EQ(st.DownlinkChannel.Handle, 1);
  EXPECT_EQ(st.UplinkChannel.Handle, 2);
  EXPECT_EQ(st.ports.RotorHandle, 3);
  EXPECT_FALSE(dev[3]->rts);  // the rotor port leaves RTS alone
  events();

  radio(3, 4);
  st.UplinkChannel.Handle = 0;  // as the radio-change handler leaves it, port still held
  // Stream 2 still has COM2 open, so clearing the channel's handle does not make it available.
  EXPECT_NE(openUplink(3), 0);
  // Streams held by the other users are passed over without a line.
  EXPECT_EQ(events(), (Lines{"Opening uplink port, ", "Error opening uplink port, "}));
  EXPECT_FALSE(sim.serial.isOpen(4));
}

TEST_F(ChannelTest, DownlinkSkipsAHandleHeldByTheUplinkOnAnotherPort) {
  radio(1, 2);
  radio(2, 1);
  ASSERT_EQ(openUplink(2), 0);
  ASSERT_EQ(st.UplinkChannel.Handle, 1);
  events();
  ASSERT_EQ(openDownlink(1), 0);
  // Handles do not belong to a direction. The uplink came first and holds 1 for COM1, so the
  // downlink on COM2 gets 2.
  EXPECT_EQ(st.DownlinkChannel.Handle, 2);
  EXPECT_EQ(events(), (Lines{"Opening downlink port, ", "Opening stream 2 thru COM2, ",
                             "Downlink port opened succesfully, "}));
}

TEST_F(ChannelTest, MissingPortOrBadLineSettingsFailTheOpening) {
  radio(1, 0);  // no "Radio_port"
  EXPECT_NE(openDownlink(1), 0);
  EXPECT_EQ(st.DownlinkChannel.ComPort, 0);
  Lines e = events();
  // One opening line, two lines (opening and error) for each of the three streams tried, and the
  // closing error line: 1 + 3*2 + 1 = 8.
  ASSERT_EQ(e.size(), 8u);
  EXPECT_EQ(e[1], "Opening stream 1 thru COM0, ");
  EXPECT_EQ(e.back(), "Error opening downlink port, ");

  put("Rig2", "Radio_port", "COM2");  // no "Radio_baud": line speed 0
  // COM2 has a device, so a stream is found, but a speed of 0 is no valid line and the opening
  // ends with EINVAL.
  EXPECT_EQ(openDownlink(2), EINVAL);
  EXPECT_EQ(st.DownlinkChannel.Handle, 1);  // left for the caller to reset
  EXPECT_FALSE(sim.serial.isOpen(2));
  EXPECT_EQ(events().back(), "Error opening downlink port, ");
}

TEST_F(ChannelTest, PortWithoutModemLinesIsStillAWorkingPort) {
  // The simulated COM1 refuses RTS. That is logged between the opening and success lines and does
  // not fail the opening.
  provider.noRts = {1};
  radio(1, 1);
  ASSERT_EQ(openDownlink(1), 0);
  EXPECT_TRUE(sim.serial.isOpen(1));
  EXPECT_EQ(events(),
            (Lines{"Opening downlink port, ", "Opening stream 1 thru COM1, ",
                   "RTS not asserted on stream 1, ", "Downlink port opened succesfully, "}));
}

TEST_F(ChannelTest, RotorPortSharesARadioHandleOrOpensItsOwn) {
  radio(1, 2);
  ASSERT_EQ(openDownlink(1), 0);
  events();
  rotorOn("COM2");
  EXPECT_EQ(st.ports.RotorComPort, 2);
  EXPECT_EQ(st.ports.RotorHandle, 1);
  EXPECT_TRUE(events().empty());  // no probe, no lines of its own

  // Clearing the handle makes the rotor forget the stream, which stays open for the downlink, so
  // the next rotor port gets stream 2.
  st.ports.RotorHandle = 0;
  rotorOn("COM3", "4800");
  EXPECT_EQ(st.ports.RotorHandle, 2);
  EXPECT_EQ(dev[3]->openedBaud, 4800);

  ClosePort(st, 2);
  st.ports.RotorHandle = 0;
  rotorOn("COM3", "");  // no line speed: the port is not usable
  // Unlike the downlink opener, which leaves its handle set after bad line settings, the rotor
  // opener ends with 0.
  EXPECT_EQ(st.ports.RotorHandle, 0);
  EXPECT_FALSE(sim.serial.isOpen(3));
}

// A device path typed into a Port field: the radio and the rotor naming the same path share
// one port object; a path that reaches no device fails with the path and the reason.
TEST_F(ChannelTest, TypedDevicePathsOpenAndAreSharedLikeComNumbers) {
  // The path leads to the device of COM3, which is why the simulator reports port 3 as open.
  provider.paths["/dev/ttyUSB7"] = 3;
  radio(1, 0, {{"Radio_port", "/dev/ttyUSB7"}});
  ASSERT_EQ(openDownlink(1), 0);
  EXPECT_TRUE(sim.serial.isOpen(3));
  EXPECT_EQ(events(), (Lines{"Opening downlink port, ", "Opening stream 1 thru /dev/ttyUSB7, ",
                             "Downlink port opened succesfully, "}));
  rotorOn("/dev/ttyUSB7");
  EXPECT_EQ(st.ports.RotorHandle, st.DownlinkChannel.Handle);

  radio(2, 0, {{"Radio_port", "/dev/ttyUSB8"}});
  EXPECT_NE(openUplink(2), 0);
  // Name and device are the same path here, so the text shows it once.
  EXPECT_EQ(st.ports.lastOpenFailure.text(), "/dev/ttyUSB8: No such file or directory");
}

TEST_F(ChannelTest, RadioOnTheRotorsPortTakesTheRotorHandle) {
  rotorOn("COM3");
  ASSERT_EQ(st.ports.RotorHandle, 1);
  radio(1, 3);
  events();
  ASSERT_EQ(openUplink(1), 0);
  EXPECT_EQ(st.UplinkChannel.Handle, 1);
  // There is no "Opening stream" line, since the radio joins the stream the rotor already holds
  // and nothing is probed.
  EXPECT_EQ(events(), (Lines{"Opening uplink port, ", "Uplink port is same as rotor port, ",
                             "Uplink port opened succesfuly, "}));
}

TEST_F(ChannelTest, RotorPaceIsCappedAndAZeroTimeOutBecomesTheDefault) {
  struct Case {
    const char* pace;
    const char* timeout;
    float wantPace;
    float wantTimeout;
  } cases[] = {{"0.5", "0", 0.1f, 0.2f},
               {"0.05", "1.5", 0.05f, 1.5f},
               {"", "", 0, 0.2f},
               {"-1", "-0.5", -1, -0.5f}};
  for (const Case& c : cases) {
    st.frmRotor.RotorPaceDelay.setText(c.pace);
    st.frmRotor.RotorTimeOutDelay.setText(c.timeout);
    st.ports.RotorHandle = 0;
    rotorOn("COM1");
    EXPECT_FLOAT_EQ(st.ports.RotorPace, c.wantPace) << c.pace;
    EXPECT_FLOAT_EQ(st.ports.RotorTimeout, c.wantTimeout) << c.timeout;
    ClosePort(st, st.ports.RotorHandle);
  }
}

TEST_F(ChannelTest, ClosePortLogsAndClosesOnlyARealHandle) {
  radio(1, 1);
  ASSERT_EQ(openDownlink(1), 0);
  events();
  // Handle 0 stands for no port: the call succeeds and writes its line, but the open stream 1 is
  // untouched.
  EXPECT_EQ(ClosePort(st, 0), 0);
  EXPECT_TRUE(sim.serial.isOpen(1));
  EXPECT_EQ(ClosePort(st, 1), 0);
  EXPECT_FALSE(sim.serial.isOpen(1));
  EXPECT_EQ(events(), (Lines{"Closing stream 0, ", "Closing stream 1, "}));
}

TEST_F(ChannelTest, OpenPortProbesWithoutKeepingThePort) {
  // The arguments are the COM number, then the stream.
  EXPECT_TRUE(OpenPort(st, 2, 3));
  EXPECT_FALSE(sim.serial.isOpen(2));
  EXPECT_FALSE(OpenPort(st, 5, 1));  // nothing on COM5
  // There are three streams, so 4 is refused. The opening line is still written but no error line
  // follows, unlike the failed probe of COM5.
  EXPECT_FALSE(OpenPort(st, 2, 4));
  EXPECT_EQ(events(), (Lines{"Opening stream 3 thru COM2, ", "Opening stream 1 thru COM5, ",
                             "Error opening stream 1, ", "Opening stream 4 thru COM2, "}));
}

TEST_F(ChannelTest, TransmitWaitEndsWhenTheBufferEmptiesOrTheCommandDelayPasses) {
  openHandle(1, 1);
  // The handle's command delay is also the longest time the transmit wait may take.
  st.ports.CommandDelay[1] = 0.05;
  double t0 = now();
  WaitOutBuffEmpty(st, 1);
  EXPECT_EQ(now(), t0);  // empty: one check

  WriteToPort(st, std::string(5, 'x'), 1);
  WaitOutBuffEmpty(st, 1);
  // A character takes 10 bits on the line, so five need 50 / 9600 s, about 5.2 ms. That is below
  // the 50 ms limit, so the wait ends when the buffer is empty.
  EXPECT_NEAR(now() - t0, 5 * 10.0 / 9600, 1e-9);

  t0 = now();
  WriteToPort(st, std::string(100, 'x'), 1);  // about 104 ms on the wire
  WaitOutBuffEmpty(st, 1);
  // The 100 characters need longer than the limit, so the wait gives up after 50 ms with data
  // still to send.
  EXPECT_NEAR(now() - t0, 0.05, 1e-9);

  t0 = now();
  // On handle 0 waiting, writing and reading all return at once, without moving the simulated
  // clock.
  WaitOutBuffEmpty(st, 0);
  WriteToPort(st, "x", 0);
  EXPECT_EQ(ReadFromPort(st, 0), "");
  EXPECT_EQ(now(), t0);
}

TEST_F(ChannelTest, StartUpTablesHoldTheStartDelayAndNoReplyTimeOut) {
  // Ones in every slot show that the reset writes all of them, including slot 0, which stands for
  // no port and gets no delay.
  st.ports.CommandDelay = {1, 1, 1, 1};
  st.ports.ReplyTimeout = {1, 1, 1, 1};
  InitPortTables(st.ports);
  EXPECT_EQ(st.ports.CommandDelay, (std::array<double, 4>{0, 0.05, 0.05, 0.05}));
  EXPECT_EQ(st.ports.ReplyTimeout, (std::array<double, 4>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace vexo::radio
