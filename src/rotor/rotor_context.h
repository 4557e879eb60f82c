// RotorContext: what the rotor reaches. The ground, the port objects, the rotor settings
// window (for its own handlers: load, Save, Close) and the rotor module state with the typed
// settings; the station fills it in at wiring, with the one hook through which the rotor
// learns whether a radio already holds the COM port it wants.
#pragma once

#include <functional>

#include "ports/serial_ports.h"
#include "rotor/frm_rotor.h"
#include "rotor/rotor_state.h"

namespace vexo::rotor {

struct RotorContext : ports::PortsContext {
  FrmRotor& frmRotor;
  RotorState& rotor;
  // The handle of a radio channel that is open on COM `comPort`, or 0.
  std::function<int(int comPort)> radioHandleOnPort;
  // Whether a radio channel uses port object `handle` (it then stays open for the radio).
  std::function<bool(int handle)> radioUsesHandle;
};

}  // namespace vexo::rotor
