/*
 * Loads the stored port map into an editable copy, lets the window change it one COM number at a
 * time, and writes it back. ShowFrmPorts fills `pending`, choosing a COM number shows its entry,
 * and a device edit goes into `pending` and redraws the summary. An entry has three states: absent
 * means the default device, an empty string means no device, and other text names the device. The
 * handlers installed by WireFrmPorts hold references, so the context and the window must outlive
 * them.
 */
#include "ports/frm_ports.h"

#include <cctype>

namespace vexo::ports {

using K = core::ControlKind;

namespace {

constexpr const char* kSection = "Ports";

// COM numbers start at 1 and these device names at 0, so COM3 gives /dev/ttyS2.
std::string defaultDevice(int com) {
  return "/dev/ttyS" + std::to_string(com - 1);
}

// The COM number of a map key ("COM3", "com3"), or 0.
int keyNumber(const std::string& key) {
  if (key.size() < 4) return 0;
  for (int i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(key[i])) != "COM"[i]) return 0;
  int n = 0;
  for (std::size_t i = 3; i < key.size(); ++i) {
    // The limit is tested before each further digit, so a long number cannot overflow: COM2000
    // stops once n is 200, while COM21 leaves the loop with 21 and fails the final range test.
    if (!std::isdigit(static_cast<unsigned char>(key[i])) || n > kMappedComPorts) return 0;
    n = n * 10 + (key[i] - '0');
  }
  return n >= 1 && n <= kMappedComPorts ? n : 0;
}

std::string trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// What COM `com` names with the window's edits: its entry, or the default without one.
std::string pendingDevice(const FrmPorts& w, int com) {
  auto it = w.pending.find(com);
  return it == w.pending.end() ? defaultDevice(com) : it->second;
}

void showMap(FrmPorts& w) {
  std::string text;
  for (const auto& [com, device] : w.pending) {
    if (!text.empty()) text += "\r";
    text += "COM" + std::to_string(com) + " = " + (device.empty() ? "None" : device);
  }
  w.PortsMap.setText(text.empty() ? "Every COMn is /dev/ttyS<n-1>" : text);
}

int chosenCom(const FrmPorts& w) {
  return keyNumber(w.PortsCom.text());
}

void listDevices(PortsContext& st, FrmPorts& w) {
  w.PortsDevice.clearItems();
  w.PortsDevice.addItem("None");
  for (const std::string& d : st.os.serial.devicesPresent()) w.PortsDevice.addItem(d);
}

// The text put in the box is one that deviceEdited turns back into the same meaning, so a change
// event raised by it does not alter what the number stands for.
void comChosen(FrmPorts& w) {
  const int com = chosenCom(w);
  w.PortsDevice.setEnabled(com != 0);
  if (com == 0) return;
  const std::string device = pendingDevice(w, com);
  w.PortsDevice.setText(device.empty() ? "None" : device);
}

void deviceEdited(FrmPorts& w) {
  const int com = chosenCom(w);
  if (com == 0) return;
  std::string device = trim(w.PortsDevice.text());
  if (device == "None") device.clear();
  // Choosing the default removes the entry instead of storing it: /dev/ttyS2 on COM3 leaves no
  // entry. An empty text is stored, because it means no device, which an absent entry does not.
  if (device == defaultDevice(com))
    w.pending.erase(com);
  else
    w.pending[com] = device;
  showMap(w);
}

}  // namespace

FrmPorts::FrmPorts()
    : Window("frmPorts", "Serial ports"),
      PortsCom(core::Tip(add("PortsCom", K::ComboBox), "The COM number to give a device.")),
      LabelPortsCom(add("LabelPortsCom", K::Label, "COM port:")),
      PortsDevice(core::Tip(add("PortsDevice", K::ComboBox),
                            "The device this COM number stands for: one found on this computer, "
                            "a simulated radio or rotor, or a path typed in.")),
      LabelPortsDevice(add("LabelPortsDevice", K::Label, "Device:")),
      PortsMap(core::Tip(add("PortsMap", K::Label), "COM numbers given a device of their own.")),
      PortsRefresh(core::Tip(add("PortsRefresh", K::Button, "Refresh"),
                             "List the devices present again (after plugging in an adapter).")),
      PortsSave(core::Tip(add("PortsSave", K::Button, "Save"),
                          "Save the port map; ports in use are opened again on their new "
                          "devices.")),
      PortsClose(core::Tip(add("PortsClose", K::Button, "Close"), "Close this window.")) {
  PortsCom.listOnly = true;
}

void ShowFrmPorts(PortsContext& st, FrmPorts& w) {
  w.pending.clear();
  // Keys that differ only in spelling, such as com3 and COM03, land on one number, and the later
  // one wins.
  for (const auto& [key, value] : st.store.list(kSection))
    if (int com = keyNumber(key)) {
      std::string device = trim(value);
      if (device == "None") device.clear();
      w.pending[com] = device;
    }
  w.PortsCom.clearItems();
  for (int n = 1; n <= kMappedComPorts; ++n) w.PortsCom.addItem("COM" + std::to_string(n));
  LabelPortList(st, w.PortsCom);
  listDevices(st, w);
  showMap(w);
  // With COM1 already in the box the device is refreshed directly; otherwise that is left to the
  // onChange handler, so WireFrmPorts has to run before the first showing.
  if (w.PortsCom.text() == "COM1")
    comChosen(w);
  else
    w.PortsCom.setText("COM1");
  w.show();
}

std::vector<int> FrmPorts_Save(PortsContext& st, FrmPorts& w) {
  std::vector<std::string> before;
  // The targets are taken before the store changes; COM n sits at index n - 1.
  for (int n = 1; n <= kMappedComPorts; ++n) before.push_back(st.os.serial.target(n));
  {
    core::SettingsStore::Batch oneWrite(st.store);
    // Entries beyond the numbers this window edits are kept as they stand.
    std::vector<std::pair<std::string, std::string>> others;
    for (const auto& [key, value] : st.store.list(kSection))
      if (keyNumber(key) == 0) others.emplace_back(key, value);
    // This removes the foreign entries too, so they must have been collected by now.
    st.store.deleteSection(kSection);
    for (const auto& [key, value] : others) st.store.write(kSection, key, value);
    for (const auto& [com, device] : w.pending)
      st.store.write(kSection, "COM" + std::to_string(com), device.empty() ? "None" : device);
  }
  std::vector<int> changed;
  // Resolved targets are compared, not entries, so rewriting an entry in another spelling does not
  // make a port in use reopen.
  for (int n = 1; n <= kMappedComPorts; ++n)
    if (st.os.serial.target(n) != before[n - 1]) changed.push_back(n);
  st.log.event("Port map saved, " + std::to_string(changed.size()) + " COM number(s) changed, ");
  LabelPortList(st, w.PortsCom);
  return changed;
}

void WireFrmPorts(PortsContext& st, FrmPorts& w,
                  std::function<void(const std::vector<int>&)> mapChanged) {
  w.PortsCom.onChange = [&w] { comChosen(w); };
  w.PortsCom.onClick = [&w] { comChosen(w); };
  w.PortsDevice.onChange = [&w] { deviceEdited(w); };
  w.PortsDevice.onClick = [&w] { deviceEdited(w); };
  w.PortsRefresh.onClick = [&st, &w] {
    // Rebuilding the list must not lose a path typed by hand, so the text is put back afterwards.
    const std::string keep = w.PortsDevice.text();
    listDevices(st, w);
    w.PortsDevice.setText(keep);
  };
  w.PortsSave.onClick = [&st, &w, mapChanged = std::move(mapChanged)] {
    std::vector<int> changed = FrmPorts_Save(st, w);
    if (mapChanged) mapChanged(changed);
  };
  w.PortsClose.onClick = [&w] { w.hide(); };
}

}  // namespace vexo::ports
