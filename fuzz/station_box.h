// A station on the simulated platform for the harnesses that drive it: built once per fuzz
// process (building one costs far more than a fuzz input), its logs in a private folder.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "sim/sim_services.h"
#include "station/station.h"

namespace vexo::fuzz {

struct StationBox {
  sim::SimServices sim;
  bool seeded = seed(sim);
  station::Station st{sim.services(), logFolder()};

  static StationBox& get() {
    static StationBox* box = new StationBox;  // lives as long as the process
    return *box;
  }

 private:
  // One satellite in the table, so the formats that look names up ("Nova") find one.
  static bool seed(sim::SimServices& sim) {
    auto put = [&sim](const char* section, const char* key, const char* value) {
      sim.settings.write("Vexo_DDE_Client", section, key, value);
    };
    put("Sat1", "SatName", "AO-7");
    put("Sat1", "SatDownlinkFreq", "145.9");
    put("Sat1", "SatUplinkFreq", "435.1");
    put("Sat1", "SatSatEnabled", "1");
    return true;
  }
  static std::string logFolder() {
    return TemporaryFolder(std::filesystem::temp_directory_path().string(), "vexodde-fuzz");
  }
};

}  // namespace vexo::fuzz
