/*
 * Lists serial device paths in a fixed group order: by-id names, then ttyUSB, ttyACM and finally
 * ttyS nodes, each group sorted by naturalLess(). Folder contents come from entries(), and ttyS
 * names must also pass uartPresent(). A device can appear twice, under its by-id name and its
 * plain node.
 */
#include "platform/posix/serial_devices.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <fstream>

namespace vexo::posix {

namespace {

// A folder that cannot be opened gives an empty list, so a system without by-id links still gets
// the other groups.
std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = opendir(folder.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return names;
}

// "ttyUSB10" after "ttyUSB2": digit runs compare by value.
bool naturalLess(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (std::isdigit(static_cast<unsigned char>(a[i])) &&
        std::isdigit(static_cast<unsigned char>(b[j]))) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
      std::string na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
      // With leading zeros gone, the longer run is the larger number and no conversion can
      // overflow: "10" sorts after "2" on length, and "007" equals "7". A run of zeros becomes
      // empty.
      na.erase(0, std::min(na.find_first_not_of('0'), na.size()));
      nb.erase(0, std::min(nb.find_first_not_of('0'), nb.size()));
      if (na.size() != nb.size()) return na.size() < nb.size();
      if (na != nb) return na < nb;
      i = ei;
      j = ej;
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j];
    ++i;
    ++j;
  }
  return a.size() - i < b.size() - j;
}

// ttyS nodes can exist without hardware behind them; a type of 0, or a file that cannot be read,
// counts as absent.
bool uartPresent(const std::string& sys, const std::string& name) {
  std::ifstream type(sys + "/class/tty/" + name + "/type");
  long value = 0;
  return type >> value && value != 0;
}

}  // namespace

std::vector<std::string> ListSerialDevices(const DeviceFolders& folders) {
  std::vector<std::string> out;
  std::vector<std::string> byId = entries(folders.dev + "/serial/by-id");
  std::sort(byId.begin(), byId.end(), naturalLess);
  for (const std::string& n : byId) out.push_back(folders.dev + "/serial/by-id/" + n);

  std::vector<std::string> all = entries(folders.dev);
  std::sort(all.begin(), all.end(), naturalLess);
  for (const char* prefix : {"ttyUSB", "ttyACM"})
    for (const std::string& n : all)
      if (n.rfind(prefix, 0) == 0 && n.size() > std::string(prefix).size())
        out.push_back(folders.dev + "/" + n);
  for (const std::string& n : all)
    if (n.rfind("ttyS", 0) == 0 && n.size() > 4 && uartPresent(folders.sys, n))
      out.push_back(folders.dev + "/" + n);
  return out;
}

}  // namespace vexo::posix
