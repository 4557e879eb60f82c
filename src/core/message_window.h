// frmMessage: the operator message window.
//
// One small modeless window that shows a failure and closes itself 10 s later. While its
// MessageTimer runs, every further ShowMessage is dropped (one message per 10 s), even when
// the operator has already dismissed the first. A message has one button, "OK", which hides
// it; a question (ask) shows both buttons with captions that say what each does. "OK" and
// "Cancel" set the answer and hide the window. The shut-down TrakBox wait asks directly and
// reads the answer.
// Label1 keeps the text as given; the view breaks lines at its carriage returns and draws
// the fixed warning picture.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "core/timer.h"
#include "core/window_model.h"
#include "platform/desktop.h"

namespace vexo::core {

class FrmMessage : public Window {
 public:
  FrmMessage(platform::EventLoop& loop, const platform::Clock& clock, platform::Desktop& desktop);

  // Shows `text` (carriage returns break lines) unless a message is within its 10 s.
  // `timeout` is accepted and not used: every message closes after 10 s.
  void ShowMessage(const std::string& text, double timeout);
  // Shows without the timer and without clearing the answer, with the one button captioned
  // `okCaption` (what closing the message does).
  void showDirect(const std::string& text, const std::string& okCaption = "OK");
  // A question without the timer and without clearing the answer (shut-down TrakBox wait):
  // "OK" captioned `yes`, "Cancel" captioned `no`.
  void ask(const std::string& text, const std::string& yes, const std::string& no);
  // Window load: clears the answer.
  void load();
  const std::string& answer() const { return answer_; }

  // The operator's "OK" as it happens. A wait that blocks the engine thread (the TrakBox
  // wait at shut-down) cannot see the queued click until it returns, so the view also sets
  // this latch from the GUI thread at the click. Cleared when a message is shown with
  // ShowMessage or the click itself is handled.
  using OkLatch = std::shared_ptr<std::atomic<bool>>;
  void setOkLatch(OkLatch latch) { okLatch_ = std::move(latch); }
  // "OK" answered, or pressed and still on its way to the engine.
  bool okPressed() const { return answer_ == "OK" || (okLatch_ && okLatch_->load()); }

  Control& Label1;
  Control& OKButton;
  Control& CancelButton;
  Timer MessageTimer;

 private:
  platform::Desktop& desktop_;
  std::string answer_;
  OkLatch okLatch_;
};

}  // namespace vexo::core
