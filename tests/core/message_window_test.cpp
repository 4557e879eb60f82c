// frmMessage on the virtual clock: one message per 10 s, self-closing, answers.
#include "core/message_window.h"

#include <gtest/gtest.h>

#include "sim/recording_desktop.h"
#include "sim/virtual_time.h"

namespace vexo::core {
namespace {

class MessageWindowTest : public ::testing::Test {
 protected:
  sim::VirtualClock clock;
  sim::VirtualEventLoop loop{clock};
  sim::RecordingDesktop desktop;
  FrmMessage w{loop, clock, desktop};
};

TEST_F(MessageWindowTest, DesignState) {
  EXPECT_EQ(w.caption(), "Message");
  EXPECT_EQ(w.OKButton.text(), "OK");
  EXPECT_EQ(w.CancelButton.text(), "Cancel");
  EXPECT_EQ(w.MessageTimer.interval(), 10000);
  EXPECT_FALSE(w.MessageTimer.enabled());
  EXPECT_FALSE(w.visible());
  EXPECT_EQ(w.answer(), "");
}

TEST_F(MessageWindowTest, OnlyOneMessagePerTenSeconds) {
  w.ShowMessage("first", 10);
  EXPECT_TRUE(w.visible());
  EXPECT_EQ(desktop.beeps, 1);
  loop.runFor(3);
  w.ShowMessage("second", 10);  // lost without trace
  EXPECT_EQ(w.Label1.text(), "first");
  EXPECT_EQ(desktop.beeps, 1);
  loop.runFor(6.9);  // t = 9.9
  EXPECT_TRUE(w.visible());
  loop.runFor(0.2);  // the tick at 10 s closes it and stops the timer
  EXPECT_FALSE(w.visible());
  EXPECT_FALSE(w.MessageTimer.enabled());
  loop.runFor(0.9);           // t = 11
  w.ShowMessage("third", 5);  // the timeout argument changes nothing
  EXPECT_TRUE(w.visible());
  EXPECT_EQ(w.Label1.text(), "third");
  EXPECT_EQ(desktop.beeps, 2);
  loop.runFor(9.9);
  EXPECT_TRUE(w.visible());
  loop.runFor(0.2);
  EXPECT_FALSE(w.visible());
}

TEST_F(MessageWindowTest, DismissingDoesNotReopenTheTenSeconds) {
  w.ShowMessage("a", 10);
  w.OKButton.click();
  EXPECT_EQ(w.answer(), "OK");
  EXPECT_FALSE(w.visible());
  EXPECT_TRUE(w.MessageTimer.enabled());
  loop.runFor(2);
  w.ShowMessage("b", 10);
  EXPECT_FALSE(w.visible());
  EXPECT_EQ(w.answer(), "OK");
  EXPECT_EQ(w.Label1.text(), "a");
}

TEST_F(MessageWindowTest, AnswerIsClearedByShowMessageAndLoadOnly) {
  w.ShowMessage("a", 10);
  w.CancelButton.click();
  EXPECT_EQ(w.answer(), "Cancel");
  loop.runFor(10);  // hiding by the timer keeps the answer
  EXPECT_EQ(w.answer(), "Cancel");
  w.ShowMessage("b", 10);
  EXPECT_EQ(w.answer(), "");
  w.OKButton.click();
  w.load();
  EXPECT_EQ(w.answer(), "");
}

TEST_F(MessageWindowTest, ShowDirectBypassesTheTimerAndKeepsTheAnswer) {
  const std::string wait = "Waiting for answer from TrakBox\r\rStop Waiting?";
  w.ShowMessage("earlier", 10);
  w.OKButton.click();
  w.showDirect(wait);  // shown even within the 10 s, answer untouched
  EXPECT_TRUE(w.visible());
  EXPECT_EQ(w.Label1.text(), wait);
  EXPECT_EQ(w.answer(), "OK");
  loop.runFor(11);
  // Without its own timer the direct message stays until answered.
  w.showDirect(wait);
  loop.runFor(30);
  EXPECT_TRUE(w.visible());
  EXPECT_FALSE(w.MessageTimer.enabled());
}

// A message only closes: one button. A question shows both, each captioned with what it does,
// and a later message is back to one "OK".
TEST_F(MessageWindowTest, AMessageHasOneButtonAQuestionTwoThatSayWhatTheyDo) {
  w.ShowMessage("Comms. Error during\rSet frequency", 10);
  EXPECT_FALSE(w.CancelButton.visible());
  EXPECT_EQ("OK", w.OKButton.text());
  w.ask("Waiting for answer from TrakBox\r\rStop Waiting?", "Stop waiting", "Keep waiting");
  EXPECT_TRUE(w.visible());
  EXPECT_TRUE(w.CancelButton.visible());
  EXPECT_EQ("Stop waiting", w.OKButton.text());
  EXPECT_EQ("Keep waiting", w.CancelButton.text());
  w.CancelButton.click();
  EXPECT_EQ("Cancel", w.answer());
  w.showDirect("Fatal Error: no answer", "Quit");
  EXPECT_FALSE(w.CancelButton.visible());
  EXPECT_EQ("Quit", w.OKButton.text());
  loop.runFor(11);
  w.ShowMessage("Comms. Error during\rSet mode", 10);
  EXPECT_FALSE(w.CancelButton.visible());
  EXPECT_EQ("OK", w.OKButton.text());
}

}  // namespace
}  // namespace vexo::core
