// Library calls beside the engine: one lane's calls keep their order, a lane that waits holds
// no other lane, and the threads end after the calls still queued.
#include "platform/posix/lane_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace vexo::posix {
namespace {

TEST(LaneThreads, ALanesCallsKeepTheirOrderAndAWaitingLaneHoldsNoOther) {
  std::mutex m;
  std::condition_variable cv;
  bool gateOpen = false;
  std::vector<std::string> order;  // under m
  auto note = [&](const std::string& what) {
    std::lock_guard lock(m);
    order.push_back(what);
    cv.notify_all();
  };
  {
    LaneThreads lanes;
    lanes.run(4, [&] {
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return gateOpen; });  // a radio that takes its time
      order.push_back("radio 1st");
    });
    lanes.run(4, [&] { note("radio 2nd"); });
    lanes.run(1, [&] { note("rotor"); });
    {
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return !order.empty(); });
      EXPECT_EQ(order, (std::vector<std::string>{"rotor"}));  // not behind the radio
      gateOpen = true;
    }
    cv.notify_all();
    lanes.run(4, [&] { note("radio 3rd"); });
  }  // ends after what is queued
  EXPECT_EQ(order, (std::vector<std::string>{"rotor", "radio 1st", "radio 2nd", "radio 3rd"}));
}

}  // namespace
}  // namespace vexo::posix
