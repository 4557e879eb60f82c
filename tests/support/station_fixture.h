// A Station on the simulated platform, with its logs in a private temporary directory. At the
// end of each test the band guard checks that no simulated radio was sent a frequency outside
// its bands (a test that does so on purpose calls allowOutOfBand()).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sim/sim_services.h"
#include "station/station.h"
#include "support/band_guard.h"

namespace vexo::testing {

class StationFixture : public ::testing::Test {
 protected:
  StationFixture() {
    char tmpl[] = "/tmp/vexodde-test-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  ~StationFixture() override { std::filesystem::remove_all(dir_); }
  void TearDown() override {
    if (!outOfBandAllowed_) ExpectInBand(sim_.serial);
  }

  // This test sends a radio frequencies outside its bands on purpose: no band guard.
  void allowOutOfBand() { outOfBandAllowed_ = true; }

  // Builds the station (after the test has put what it needs into the store).
  station::Station& station() {
    if (!station_) station_ = std::make_unique<station::Station>(sim_.services(), dir_);
    return *station_;
  }

  void put(const std::string& section, const std::string& key, const std::string& value) {
    sim_.settings.write("Vexo_DDE_Client", section, key, value);
  }
  std::string get(const std::string& section, const std::string& key) {
    return sim_.settings.read("Vexo_DDE_Client", section, key).value_or("<absent>");
  }

  // Lines of a log file in the test directory, without their CR LF.
  std::vector<std::string> logLines(const std::string& file = "Radio_Log.txt") const {
    std::ifstream in(dir_ + "/" + file, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  sim::SimServices sim_;
  std::string dir_;
  std::unique_ptr<station::Station> station_;
  bool outOfBandAllowed_ = false;
};

}  // namespace vexo::testing
