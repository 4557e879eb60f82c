// The tracking link: the conversation with the tracking program and its poll cycle.
//
// The station is a client of the tracking program: it opens a conversation on
// service|topic (the link topic, from the link window) and, at each poll, requests the link
// item and hands the text to the format's parser, then the angles to the rotor pipeline.
// Two link modes:
//  - manual: `DDEPollTimer` is enabled (interval not 0); every tick runs one poll;
//  - notify: the timer is off; the tracking program's change notification (an advise link
//    on the link item) runs one poll, which then requests the item.
// The caption of frmMain's `DDELabel` holds the last text received.
//
// Called by: start-up (StartUpLink), the link window's Save (SetUpLink), the timer tick and
// the advise notification (Poll), shut-down (CloseLink); the Winorbit and Nova parsers use
// RequestLinkItem and PokeLinkItem. Owns the TrackingLink record of the Station.
//
// Failure handling:
//  - DDE_Test false (program absent or topic refused): `Satellite` = "No DDE Link" in grey
//    (the no-satellite colour), no rotor hand-off; the next tick (manual) or notification
//    tries again.
//  - A conversation found broken at the request (the program exited since the last poll)
//    is re-established once in the same poll; if that fails the poll shows "No DDE Link",
//    so a vanished program shows on the next tick, not one tick later.
//  - Any other failed request (item refused, time-out): the poll stops there and the
//    values already written stay; a timed-out conversation is dropped and re-opened by the
//    next DDE_Test. After kMissedReadingsForNoLink such polls in a row the program counts as
//    lost (it hangs, or no longer offers the item): "No DDE Link", as for a program that
//    went away, and the conversation is dropped; the first reading restores the link. In
//    notify mode a failed request drops the conversation at once, so that RetryNotifyLink
//    takes the reading again (else none would come before the program's next change).
//  - Notify mode: a conversation found dead by the once-a-second RetryNotifyLink shows
//    "No DDE Link" at once (there is no poll that would), and the link is looked for again
//    every kNotifyRetrySeconds.
//  - A poll never runs inside another poll, and never after the program has ended.
#pragma once

#include <memory>
#include <string>

#include "platform/dde.h"

namespace vexo::tracking {

struct TrackingContext;

enum class LinkMode { None = 0, Automatic = 1, Manual = 2, Notify = 3 };

struct TrackingLink {
  std::string LinkTopic;  // "service|topic"
  std::string LinkItem;
  LinkMode mode = LinkMode::None;
  std::unique_ptr<platform::DdeConversation> conversation;
  // Link topic and item the open conversation was made for (an advise link is on that
  // item in notify mode).
  std::string openTopic;
  bool polling = false;        // a poll is running
  double nextNotifyRetry = 0;  // monotonic seconds: the next RetryNotifyLink attempt
  int missedReadings = 0;      // polls in a row whose request failed
};

// Seconds between attempts of RetryNotifyLink.
inline constexpr double kNotifyRetrySeconds = 5;
// Polls in a row without a reading after which the program shows as "No DDE Link": one
// time-out or refusal is weathered, a program that keeps failing is shown as lost (with the
// default interval of 3 s, within about 10 s).
inline constexpr int kMissedReadingsForNoLink = 3;

// The link window's load: the format list, "Log Events" disabled and clear.
void FrmDdelink_Load(TrackingContext& st);
// Start-up: the link window's fields from the store, the format, "Satellite Data", and
// the link configured (first update in notify mode, "TUNE ON" for "Nova", `Satellite`
// empty), or "No DDE Link" for an unknown format.
void StartUpLink(TrackingContext& st);
// No link for a format that polls nothing ("Hamlib NET"): poll timer off, conversation closed.
void StopLink(TrackingContext& st);
// Shut-down: link mode none, link topic empty, the conversation closed.
void CloseLink(TrackingContext& st);
// Notify mode has no poll that would find a tracking program which was not there when the
// link was set up (started after the station, or reached through a bridge that can only offer
// its services once the station runs) or which went away since. Called once a second. A
// conversation found dead shows "No DDE Link" at once (the rotor parks); every
// kNotifyRetrySeconds, while a link format is chosen and no conversation is alive, it tries the
// link again and, once it opens, takes the first reading as start-up does ("TUNE ON" for Nova).
// A failed attempt changes nothing shown: with SatPC32, whose rotor and radio commands may
// come pushed with no program serving the pull link, "No DDE Link" would park what they set.
void RetryNotifyLink(TrackingContext& st);
// Sets the handlers of the link window, the satellite window and `DDEPollTimer`.
void Wire(TrackingContext& st);

// Link set-up from the link window's fields: poll timer from the interval, link topic and
// item, DDE_Test. Used by start-up and the link window's Save.
void SetUpLink(TrackingContext& st);
// Sets the poll timer from an interval in seconds: enabled with interval x 1000 ms (halves
// to even) when not 0, disabled when 0. The timer takes 1..65535 ms: a longer interval
// runs at 65535 ms, a positive one under half a millisecond at 1 ms; a negative interval
// leaves the timer's previous interval in place.
void SetPollInterval(TrackingContext& st, double seconds);
// (Re)establishes the link in the mode matching the poll timer: manual when enabled,
// notify when disabled. True when the link mode could be set.
bool DDE_Test(TrackingContext& st);
// One complete poll cycle (the `DDEPollTimer` tick handler).
void PollTrackingLink(TrackingContext& st);
// The tracking program notified a change: polls only while the poll timer is disabled.
void LinkNotified(TrackingContext& st);

// Sets the link item to `item` and requests it; a broken conversation is re-established
// once. Returns a DdeError number.
int RequestLinkItem(TrackingContext& st, const std::string& item, std::string& text);
// Puts `text` into `DDELabel`'s caption and pokes it as the value of the link item.
int PokeLinkItem(TrackingContext& st, const std::string& text);

}  // namespace vexo::tracking
