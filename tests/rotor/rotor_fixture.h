// A station with simulated rotor controllers on its COM ports and a recording parallel port.
#pragma once

#include <gtest/gtest.h>

#include "rotor/rotor_io.h"

#include <memory>
#include <string>

#include "radio/radio_channels.h"
#include "sim/rotor_easycomm.h"
#include "sim/rotor_gs232.h"
#include "sim/trakbox.h"
#include "support/station_fixture.h"

namespace vexo::testing {

class RotorFixture : public StationFixture {
 protected:
  // The station with "Auto update" checked and event logging on.
  station::Station& st() {
    if (!station_) {
      station();
      station_->frmMain.RotorAuto.setValue(1);
      station_->frmRadio.CheckLog.setValue(1);
      for (int h = 1; h <= 3; ++h)  // as start-up leaves them
        station_->ports.CommandDelay[h] = ports::Ports::kStartCommandDelay;
    }
    return *station_;
  }

  template <class Device>
  std::shared_ptr<Device> attach(int com) {
    auto device = std::make_shared<Device>();
    sim_.serial.attach(com, device);
    return device;
  }

  // Rotor type and port as the operator picks them; no pace, the default time-out.
  void configure(const std::string& type, const std::string& port) {
    st().frmRotor.RotorType.setText(type);
    st().frmRotor.RotorPort.setText(port);
    st().frmRotor.RotorBaud.setText("9600");
    st().frmRotor.RotorPaceDelay.setText("0");
    st().frmRotor.RotorTimeOutDelay.setText("0.2");
  }
  // Configures and opens the rotor port (satellite change style).
  void open(const std::string& type, const std::string& port) {
    configure(type, port);
    rotor::OpenRotorPort(st());
    ASSERT_NE(0, st().ports.RotorHandle) << "rotor port did not open";
  }

  bool logHas(const std::string& fragment) const {
    for (const auto& line : logLines())
      if (line.find(fragment) != std::string::npos) return true;
    return false;
  }
  double now() const { return sim_.clock.now(); }
};

}  // namespace vexo::testing
