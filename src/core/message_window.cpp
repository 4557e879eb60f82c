#include "core/message_window.h"

namespace vexo::core {

namespace {
constexpr int kMessageMs = 10000;  // every message closes itself after 10 s
}

FrmMessage::FrmMessage(platform::EventLoop& loop, const platform::Clock& clock,
                       platform::Desktop& desktop)
    : Window("frmMessage", "Message"),
      Label1(add("Label1", ControlKind::Label)),
      OKButton(add("OKButton", ControlKind::Button, "OK")),
      CancelButton(add("CancelButton", ControlKind::Button, "Cancel")),
      MessageTimer("MessageTimer", loop, clock, kMessageMs, false),
      desktop_(desktop) {
  MessageTimer.onTick = [this] {
    hide();
    MessageTimer.setEnabled(false);
  };
  // The buttons only hide the window: the timer keeps running, so a dismissed message still
  // blocks new ones until its 10 s are over.
  OKButton.onClick = [this] {
    answer_ = "OK";
    if (okLatch_) okLatch_->store(false);
    hide();
  };
  CancelButton.onClick = [this] {
    answer_ = "Cancel";
    if (okLatch_) okLatch_->store(false);
    hide();
  };
  load();
}

void FrmMessage::ShowMessage(const std::string& text, double /*timeout*/) {
  if (MessageTimer.enabled()) return;
  Label1.setText(text);
  answer_.clear();
  if (okLatch_) okLatch_->store(false);
  OKButton.setText("OK");
  CancelButton.setVisible(false);  // both would only close it: one button says so
  show();
  desktop_.beep();
  MessageTimer.setEnabled(true);
}

void FrmMessage::showDirect(const std::string& text, const std::string& okCaption) {
  Label1.setText(text);
  OKButton.setText(okCaption);
  CancelButton.setVisible(false);
  show();
}

void FrmMessage::ask(const std::string& text, const std::string& yes, const std::string& no) {
  Label1.setText(text);
  OKButton.setText(yes);
  CancelButton.setText(no);
  CancelButton.setVisible(true);
  show();
}

void FrmMessage::load() {
  answer_.clear();
}

}  // namespace vexo::core
