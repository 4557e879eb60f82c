// The station's command endpoints: the rotor and CAT execute commands of the link ("Form1"),
// and the Hamlib NET rig and rotator lines, in any order on one station. Whatever they carry,
// frequency fields only take frequencies a radio could be sent, angle fields hold numbers, and
// every Hamlib reply is whole lines.
#include <cmath>
#include <cstdint>
#include <string>

#include "core/text_helpers.h"
#include "fuzz_support.h"
#include "server/dde_servers.h"
#include "server/hamlib_listener.h"
#include "station_box.h"

using namespace vexo;

namespace {

void checkFields(const core::FrmMain& w) {
  for (const core::Control* f : {&w.UplinkDDEFreq, &w.DownlinkDDEFreq}) {
    if (f->text().empty()) continue;
    FUZZ_CHECK(core::PlausibleFrequencyHz(core::ParseNumber(f->text(), ".") * 1e6));
  }
  for (const core::Control* a : {&w.Azimuth, &w.Elevation})
    FUZZ_CHECK(std::isfinite(core::ParseNumber(a->text(), ".")));
}

void checkReply(const std::string& reply) {
  FUZZ_CHECK(reply.empty() || reply.back() == '\n');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::StationBox& box = fuzz::StationBox::get();
  station::Station& st = box.st;
  static const bool ready = [&st] {
    st.frmDdelink.DDEFormat.onChange = nullptr;  // no link to open: the endpoints only
    st.frmDdelink.DDEFormat.setText("SatPC32");
    return true;
  }();
  (void)ready;
  core::FrmMain& w = st.frmMain;
  w.UplinkDDEFreq.setText(" 435.1");
  w.DownlinkDDEFreq.setText(" 145.9");
  w.Azimuth.setText(" 0");
  w.Elevation.setText(" 0");

  fuzz::Input in(data, size);
  w.RotorAuto.setValue(in.byte() & 1);
  while (!in.empty() && !st.ended()) {
    const std::uint8_t endpoint = in.byte();
    const std::string line = in.line();
    bool quit = false;
    switch (endpoint % 3) {
      case 0:
        server::Form1Execute(st, line);
        break;
      case 1:
        checkReply(server::HamlibRigLine(st, line, quit));
        break;
      case 2:
        checkReply(server::HamlibRotLine(st, line, quit));
        break;
    }
    checkFields(w);
  }
  box.sim.loop.drainPosted();
  return 0;
}
