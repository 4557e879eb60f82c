// Test support for the port objects and the drivers: a Station on the simulated platform with
// its logs in a temporary directory, and a scripted serial device that answers each complete
// command with the next reply of its script. The band guard checks the simulated radios at the
// end of each test (see band_guard.h; allowOutOfBand() opts out).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drivers/driver_conventions.h"
#include "sim/device_sim.h"
#include "sim/sim_services.h"
#include "station/station.h"
#include "support/band_guard.h"

namespace vexo::testing {

// One scripted answer to a command, once its terminator has arrived: `heard` bytes reach the
// controller at once (like a bus echo), then `bytes` follow paced at the baud after `delay`.
struct ScriptedReply {
  std::string bytes;
  std::string heard{};
  double delay = 0;  // seconds
};

// A device that splits what it receives into commands at `terminator` and answers each with
// the next scripted reply (silence once the script is used up, or `repeat` for ever).
class ScriptedDevice : public sim::SimDevice {
 public:
  // Commands end with `terminator` (CI-V FD, Kenwood ';', CR) ...
  explicit ScriptedDevice(char terminator = '\xFD') : SimDevice("scripted"), end_(terminator) {}
  // ... or are blocks of a fixed length (the Yaesu five-byte commands).
  static std::shared_ptr<ScriptedDevice> FixedLength(std::size_t length) {
    auto d = std::make_shared<ScriptedDevice>();
    d->length_ = length;
    return d;
  }

  std::deque<ScriptedReply> script;
  std::optional<ScriptedReply> repeat;  // answer once the script is empty
  std::vector<std::string> commands;    // complete commands received, in order
  std::vector<double> commandTimes;     // when each command's last byte arrived, seconds
  long openedBaud = 0;                  // line speed of the last open
  bool rts = false;                     // RTS as last set by the controller

  void onOpen(const platform::SerialSettings& s) override { openedBaud = s.baud; }
  void onRts(bool on) override { rts = on; }

 protected:
  void onByte(std::uint8_t byte, sim::DeviceWire& wire) override {
    current_.push_back(static_cast<char>(byte));
    if (length_ ? current_.size() < length_ : static_cast<char>(byte) != end_) return;
    commands.push_back(current_);
    commandTimes.push_back(wire.now());
    current_.clear();
    std::optional<ScriptedReply> r;
    if (!script.empty()) {
      r = script.front();
      script.pop_front();
    } else {
      r = repeat;
    }
    if (!r) return;
    if (!r->heard.empty()) wire.echo(r->heard);
    if (!r->bytes.empty()) wire.send(r->bytes, r->delay);
  }

 private:
  char end_;
  std::size_t length_ = 0;  // > 0: fixed-length commands
  std::string current_;
};

// A port whose device has no modem-control lines: setRts fails with ENOTTY.
class NoRtsPort : public platform::SerialPort {
 public:
  explicit NoRtsPort(std::unique_ptr<platform::SerialPort> inner) : in_(std::move(inner)) {}
  int open(const platform::SerialSettings& s) override { return in_->open(s); }
  void close() override { in_->close(); }
  bool isOpen() const override { return in_->isOpen(); }
  int setRts(bool) override { return ENOTTY; }
  int inBufferCount() override { return in_->inBufferCount(); }
  int outBufferCount() override { return in_->outBufferCount(); }
  std::string readAll() override { return in_->readAll(); }
  int write(std::string_view b) override { return in_->write(b); }
  bool waitReadable(double d) override { return in_->waitReadable(d); }
  bool waitDrained(double d) override { return in_->waitDrained(d); }
  std::string describe() const override { return in_->describe(); }

 private:
  std::unique_ptr<platform::SerialPort> in_;
};

// The simulated provider, with chosen COM numbers made RTS-less or failing RTS outright.
class TestSerialProvider : public platform::SerialPortProvider {
 public:
  explicit TestSerialProvider(sim::SimSerialProvider& inner) : inner_(inner) {}
  std::vector<int> noRts;
  // Device paths that reach a simulated COM number's device, as a path typed into a Port
  // field reaches a real one.
  std::map<std::string, int> paths;
  std::unique_ptr<platform::SerialPort> makeDevice(const std::string& path) override {
    auto it = paths.find(path);
    return it == paths.end() ? nullptr : inner_.make(it->second);
  }
  std::unique_ptr<platform::SerialPort> make(int com) override {
    auto p = inner_.make(com);
    if (p && std::find(noRts.begin(), noRts.end(), com) != noRts.end())
      return std::make_unique<NoRtsPort>(std::move(p));
    return p;
  }

 private:
  sim::SimSerialProvider& inner_;
};

class PortStationTest : public ::testing::Test {
 protected:
  PortStationTest() { st.frmRadio.CheckLog.setValue(1); }
  ~PortStationTest() override { std::filesystem::remove_all(dir_); }
  void TearDown() override {
    if (!outOfBandAllowed_) ExpectInBand(sim.serial);
  }
  // This test sends a radio frequencies outside its bands on purpose: no band guard.
  void allowOutOfBand() { outOfBandAllowed_ = true; }
  bool outOfBandAllowed_ = false;

  // Puts a scripted device on COM `com`.
  std::shared_ptr<ScriptedDevice> attach(int com, char terminator = '\xFD') {
    auto d = std::make_shared<ScriptedDevice>(terminator);
    sim.serial.attach(com, d);
    return d;
  }
  // Opens port object `handle` on COM `com` at `baud`, as a channel opener would.
  void openHandle(int handle, int com, long baud = 9600) {
    ports::MSComm& c = *st.ports.byHandle(handle);
    c.CommPort = com;
    c.Settings = std::to_string(baud) + ",N,8,1";
    ASSERT_EQ(c.open(provider), 0);
  }
  void put(const std::string& section, const std::string& key, const std::string& value) {
    sim.settings.write("Vexo_DDE_Client", section, key, value);
  }
  std::vector<std::string> logLines() const {
    std::ifstream in(dir_ + "/Radio_Log.txt", std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
  // Log lines without their time of day (every event line ends in "HH:MM:SS").
  std::vector<std::string> eventTexts() const {
    std::vector<std::string> out;
    for (std::string l : logLines()) {
      if (l.size() >= 8 && l[l.size() - 3] == ':' && l[l.size() - 6] == ':') l.resize(l.size() - 8);
      out.push_back(l);
    }
    return out;
  }
  double now() const { return sim.clock.now(); }

  std::string dir_;
  sim::SimServices sim;
  TestSerialProvider provider{sim.serial};
  platform::Services os{sim.clock,    sim.loop, sim.settings, provider,
                        sim.parallel, sim.dde,  sim.desktop};
  station::Station st{os, makeDirFirst()};
  drivers::DriverContext ctx = drivers::DriverContext::of(st);

 private:
  // The station is built after the temporary directory exists.
  std::string makeDirFirst() {
    if (dir_.empty()) {
      char tmpl[] = "/tmp/vexodde-ports-XXXXXX";
      dir_ = mkdtemp(tmpl);
    }
    return dir_;
  }
};

// Byte strings from hex text: "FE FE E0 20 FB FD".
inline std::string Bytes(std::string_view hex) {
  std::string out;
  std::size_t i = 0;
  while (i < hex.size()) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    i += 2;
  }
  return out;
}

}  // namespace vexo::testing
