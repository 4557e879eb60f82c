// The serial devices present on this computer, for the operator to give COM numbers to.
//
// Lists, under a device folder (normally /dev): the stable names in serial/by-id/ (they
// survive re-plugging a USB adapter), then ttyUSB* and ttyACM*, then the ttyS* UARTs that
// exist. The kernel makes ttyS0..ttyS31 whether or not a UART is behind them; a UART is taken
// as present when the system folder (normally /sys) gives it a type other than 0
// (class/tty/ttySn/type). Both folders are parameters so tests list a fake tree.
// Numbers sort as numbers (ttyUSB2 before ttyUSB10).
#pragma once

#include <string>
#include <vector>

namespace vexo::posix {

struct DeviceFolders {
  std::string dev = "/dev";
  std::string sys = "/sys";
};

std::vector<std::string> ListSerialDevices(const DeviceFolders& folders);

}  // namespace vexo::posix
