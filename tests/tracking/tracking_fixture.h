// A station with a simulated tracking program on the in-process link transport.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "station/station.h"
#include "support/station_fixture.h"
#include "tracking/tracking_formats.h"
#include "tracking/tracking_link.h"

namespace vexo::testing {

class TrackingFixture : public StationFixture {
 protected:
  // The tracking program: registers `service` and offers `topic`, recording pokes.
  void startProgram(const std::string& service, const std::string& topic) {
    int error = 0;
    program_ = sim_.dde.registerService(service, error);
    ASSERT_NE(program_, nullptr) << "error " << error;
    topic_ = topic;
    platform::DdeTopicHandlers handlers;
    handlers.onPoke = [this](const std::string& item, const std::string& text) {
      pokes_.emplace_back(item, text);
    };
    program_->offerTopic(topic, std::move(handlers));
  }
  void publish(const std::string& item, const std::string& text) {
    program_->publish(topic_, item, text);
  }

  // Stores a format with its link defaults (and `period`) and runs the link's start-up.
  station::Station& startWithFormat(const std::string& format, const std::string& period) {
    const tracking::TrackingFormatInfo* f = tracking::FindTrackingFormat(format);
    put("Config", "Dde_format", format);
    if (f && f->hasDefaults) {
      put("Config", "Dde_source", std::string(f->service));
      put("Config", "Dde_topic", std::string(f->topic));
      put("Config", "Dde_item", std::string(f->item));
    }
    put("Config", "Dde_period", period);
    station::Station& st = station();
    tracking::FrmDdelink_Load(st);
    tracking::StartUpLink(st);
    sim_.loop.drainPosted();
    return st;
  }

  core::FrmMain& main() { return station().frmMain; }

  std::unique_ptr<platform::DdeService> program_;
  std::string topic_;
  std::vector<std::pair<std::string, std::string>> pokes_;
};

}  // namespace vexo::testing
