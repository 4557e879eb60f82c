// The tracking link: the conversation with the tracking program and its poll cycle.
#pragma once

#include <memory>
#include <string>

#include "platform/dde.h"

namespace vexo::tracking {

enum class LinkMode { None = 0, Automatic = 1, Manual = 2, Notify = 3 };

struct TrackingLink {
  std::string LinkTopic;  // "service|topic"
  std::string LinkItem;
  LinkMode mode = LinkMode::None;
  std::unique_ptr<platform::DdeConversation> conversation;
};

}  // namespace vexo::tracking
