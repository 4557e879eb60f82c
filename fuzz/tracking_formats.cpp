// Tracking formats: every format's parser over any text a tracking program may publish (for
// "Winorbit", any nine item values). Whatever the text, a frequency field only ever takes a
// frequency a radio could be sent, and angles written in the station's number form are numbers.
#include <cmath>
#include <cstdint>
#include <string>

#include "core/text_helpers.h"
#include "fuzz_support.h"
#include "station_box.h"
#include "tracking/tracking_formats.h"

using namespace vexo;

namespace {

// "Winorbit" asks the program for its items over the link: a simulated program serves them.
platform::DdeService& winorbit(fuzz::StationBox& box) {
  static std::unique_ptr<platform::DdeService> program = [&box] {
    int error = 0;
    auto p = box.sim.dde.registerService("WinOrbit", error);
    FUZZ_CHECK(p != nullptr);
    p->offerTopic("TrackingInfo", {});
    return p;
  }();
  return *program;
}

void checkFrequency(const core::Control& field, const std::string& before) {
  if (field.text() == before) return;
  const double mhz = core::ParseNumber(field.text(), ".");
  FUZZ_CHECK(core::PlausibleFrequencyHz(mhz * 1e6));
}

void checkNumberForm(const core::Control& field, const std::string& before) {
  if (field.text() == before) return;
  // What NumberText writes: a blank or a minus, then a number; it reads back finite.
  const std::string& t = field.text();
  FUZZ_CHECK(!t.empty() && (t[0] == ' ' || t[0] == '-'));
  FUZZ_CHECK(std::isfinite(core::ParseNumber(t, ".")));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::StationBox& box = fuzz::StationBox::get();
  station::Station& st = box.st;
  core::FrmMain& w = st.frmMain;
  fuzz::Input in(data, size);
  const std::uint8_t choice = in.byte();
  w.RotorAuto.setValue(choice & 0x80 ? 0 : 1);
  const std::string before = "unset";
  for (core::Control* c : {&w.Satellite, &w.Azimuth, &w.Elevation, &w.UplinkDDEFreq,
                           &w.DownlinkDDEFreq, &w.UplinkMode, &w.DownlinkMode})
    c->setText(before);

  switch (choice % 4) {
    case 0:
      tracking::ParseTagged(st, in.rest());
      break;
    case 1:
      tracking::ParseStation(st, in.rest());
      checkNumberForm(w.Azimuth, before);
      checkNumberForm(w.Elevation, before);
      break;
    case 2:
      tracking::ParseNova(st, in.rest());
      break;
    case 3: {
      platform::DdeService& program = winorbit(box);
      for (const char* item : {"FreqMHz", "DopplerHertz", "UplinkMHz", "DownlinkMHz", "ModeInfo",
                               "AzimuthDegrees", "ElevationDegrees", "SatelliteName"})
        program.publish("TrackingInfo", item, in.line());
      if (!st.link.conversation) {
        int error = 0;
        st.link.conversation = box.sim.dde.connect("WinOrbit", "TrackingInfo", error);
        FUZZ_CHECK(st.link.conversation != nullptr);
      }
      tracking::ParseWinorbit(st);
      checkNumberForm(w.Azimuth, before);
      checkNumberForm(w.Elevation, before);
      break;
    }
  }
  checkFrequency(w.UplinkDDEFreq, before);
  checkFrequency(w.DownlinkDDEFreq, before);
  box.sim.loop.drainPosted();
  return 0;
}
