#include "tracking/tracking_link.h"

#include "core/text_helpers.h"
#include "tracking/frm_ddelink.h"
#include "tracking/frm_sats.h"
#include "tracking/tracking_context.h"
#include "tracking/tracking_formats.h"

namespace vexo::tracking {

namespace {

// Polls run on the link's timeline: a poll waiting for the tracking program's answer leaves
// the engine free. Whatever else uses the conversation (a settings change, the notify-mode
// retry, shut-down) first ends a poll under way at its wait; the transport then ends that
// conversation, as an answer may still come for the abandoned request.
void claimLink(TrackingContext& st) {
  if (!st.timelines.inJob(core::Line::Link)) st.timelines.drop(core::Line::Link, "poll");
}

void dropConversation(TrackingContext& st) {
  claimLink(st);
  TrackingLink& link = st.link;
  link.conversation.reset();
  link.mode = LinkMode::None;
  link.openTopic.clear();
}

// Asks Nova to start sending, after the reading queued before it (the poke would otherwise
// end that reading at its wait).
void tuneOnAfterReading(TrackingContext& st) {
  st.timelines.run(core::Line::Link, [&st] { PokeLinkItem(st, "TUNE ON"); });
}

void showNoLink(TrackingContext& st) {
  st.state.setSatelliteColour(core::kGrey);
  st.state.setSatellite("No DDE Link");
}

// Marks a poll as running for its whole length.
class PollScope {
 public:
  explicit PollScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~PollScope() { flag_ = false; }
  PollScope(const PollScope&) = delete;
  PollScope& operator=(const PollScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

void StartUpLink(TrackingContext& st) {
  ShowStoredLink(st);
  const std::string format = st.settings.format;
  if (st.linkSettingsChanged) st.linkSettingsChanged();
  if (!IsLinkFormat(format)) {
    st.frmMain.DDEPollTimer.setEnabled(false);
    dropConversation(st);
    showNoLink(st);
    return;
  }
  st.log.ddeEvent("Configuring Program as DDE Client ");
  SetUpLink(st);
  if (!st.frmMain.DDEPollTimer.enabled()) {
    st.log.ddeEvent("Disabling DDEPoll Timer ");
    LinkNotified(st);  // the first update, as if the program had notified
    if (st.ended()) return;
  }
  if (format == "Nova") {
    st.log.ddeEvent("Sending TUNE ON DDE Command to Nova ");
    tuneOnAfterReading(st);
  }
  st.state.setSatellite("");
}

void StopLink(TrackingContext& st) {
  st.frmMain.DDEPollTimer.setEnabled(false);
  dropConversation(st);
}

void CloseLink(TrackingContext& st) {
  dropConversation(st);
  st.link.LinkTopic.clear();
}

void SetPollInterval(TrackingContext& st, double seconds) {
  core::Timer& timer = st.frmMain.DDEPollTimer;
  if (seconds == 0) {
    timer.setEnabled(false);
    return;
  }
  if (seconds > 0) {
    double ms = seconds * 1000.0;
    long long whole = ms >= 65535.0 ? 65535 : core::RoundHalfEven(ms);
    timer.setInterval(whole < 1 ? 1 : whole);
  }
  timer.setEnabled(true);
}

void SetUpLink(TrackingContext& st) {
  const core::LinkSettings& s = st.settings;
  TrackingLink& link = st.link;
  SetPollInterval(st, s.intervalSeconds);
  dropConversation(st);
  link.missedReadings = 0;
  link.LinkTopic = s.service + "|" + s.topic;
  link.LinkItem = s.item;
  DDE_Test(st);
}

bool DDE_Test(TrackingContext& st) {
  claimLink(st);
  TrackingLink& link = st.link;
  const bool manual = st.frmMain.DDEPollTimer.enabled();
  const LinkMode wanted = manual ? LinkMode::Manual : LinkMode::Notify;
  if (link.conversation && link.conversation->alive() && link.mode == wanted &&
      link.openTopic == link.LinkTopic)
    return true;

  dropConversation(st);
  std::size_t bar = link.LinkTopic.find('|');
  std::string service = link.LinkTopic.substr(0, bar);
  std::string topic = bar == std::string::npos ? std::string() : link.LinkTopic.substr(bar + 1);
  int error = platform::kDdeOk;
  std::unique_ptr<platform::DdeConversation> conversation =
      st.os.dde.connect(service, topic, error);
  if (!conversation) return false;
  if (!manual && conversation->advise(link.LinkItem, [&st](const std::string&) {
        LinkNotified(st);
      }) != platform::kDdeOk)
    return false;
  link.conversation = std::move(conversation);
  link.mode = wanted;
  link.openTopic = link.LinkTopic;
  return true;
}

int RequestLinkItem(TrackingContext& st, const std::string& item, std::string& text) {
  claimLink(st);
  TrackingLink& link = st.link;
  link.LinkItem = item;
  if (!link.conversation) return platform::kDdeNotOpen;
  int error = link.conversation->request(item, text);
  if (error == platform::kDdeNotOpen) {
    // The program went away since the last check; one fresh attempt.
    dropConversation(st);
    if (!DDE_Test(st)) return platform::kDdeNoServer;
    error = link.conversation->request(item, text);
  }
  if (error != platform::kDdeOk && !link.conversation->alive()) dropConversation(st);
  return error;
}

int PokeLinkItem(TrackingContext& st, const std::string& text) {
  claimLink(st);
  st.frmMain.DDELabel.setText(text);
  TrackingLink& link = st.link;
  if (!link.conversation) return platform::kDdeNotOpen;
  return link.conversation->poke(link.LinkItem, text);
}

void PollTrackingLink(TrackingContext& st) {
  TrackingLink& link = st.link;
  if (st.ended() || link.polling) return;
  PollScope scope(link.polling);
  core::FrmMain& w = st.frmMain;

  if (!DDE_Test(st)) {
    showNoLink(st);
    return;
  }
  std::string text;
  int error = RequestLinkItem(st, link.LinkItem, text);
  if (error == platform::kDdeNoServer) {
    showNoLink(st);
    return;
  }
  if (error != platform::kDdeOk) {
    // Values kept and the next poll tries again, unless the program keeps failing. In notify
    // mode no poll would come before the program's next change: the conversation is
    // dropped, so RetryNotifyLink opens it again and takes the reading.
    if (++link.missedReadings >= kMissedReadingsForNoLink) {
      dropConversation(st);
      showNoLink(st);
    } else if (!st.frmMain.DDEPollTimer.enabled()) {
      dropConversation(st);
    }
    return;
  }
  link.missedReadings = 0;
  w.DDELabel.setText(text);

  if (text.find("NO SATELLITE") != std::string::npos) {
    st.state.setSatelliteColour(core::kGrey);
    st.state.setSatellite(text);
    return;
  }
  ParseTrackingText(st, text);
  if (st.ended()) return;  // a single pass ended inside the satellite change
  if (st.anglesToRotor) st.anglesToRotor();
}

void RetryNotifyLink(TrackingContext& st) {
  TrackingLink& link = st.link;
  if (st.ended() || link.polling || st.frmMain.DDEPollTimer.enabled()) return;
  const std::string format = st.settings.format;
  if (!IsLinkFormat(format) || link.LinkTopic.empty()) return;
  if (link.conversation && link.conversation->alive()) return;
  const double now = st.os.clock.now();
  if (link.conversation) {  // it was alive at the last look: the program went away
    dropConversation(st);
    showNoLink(st);
    link.nextNotifyRetry = now;
  }
  // Called once a second: a retry due within a quarter second is taken now, so the
  // attempts stay kNotifyRetrySeconds apart and do not slip a tick.
  if (now + 0.25 < link.nextNotifyRetry) return;
  link.nextNotifyRetry = now + kNotifyRetrySeconds;
  if (!DDE_Test(st)) return;
  st.log.ddeEvent("Tracking program found, link set up ");
  LinkNotified(st);
  if (st.ended()) return;
  if (format == "Nova") tuneOnAfterReading(st);
}

void LinkNotified(TrackingContext& st) {
  if (st.frmMain.DDEPollTimer.enabled()) return;
  st.timelines.run(
      core::Line::Link, [&st] { PollTrackingLink(st); }, "poll");
}

void Wire(TrackingContext& st) {
  FrmDdelink& d = st.frmDdelink;
  d.DDEFormat.onChange = [&st] { DDEFormat_Change(st); };
  d.DDEFormat.onClick = [&st] { DDEFormat_Change(st); };
  d.Command1.onClick = [&st] { Command1_Click(st); };
  d.Command2.onClick = [&st] { Command2_Click(st); };
  d.Command3.onClick = [&st] {
    EnsureSatsLoaded(st);
    st.frmSats.show();
  };
  st.frmMain.DDEPollTimer.onTick = [&st] {
    st.timelines.run(
        core::Line::Link, [&st] { PollTrackingLink(st); }, "poll");
  };
  WireSats(st);
}

}  // namespace vexo::tracking
