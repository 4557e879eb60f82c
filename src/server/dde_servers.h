// The rotor and CAT link endpoints through which a tracking program drives the station, and
// the main window's fields published for other programs.
//
// Served under the service name "vexodde":
//  - topic "Form1": execute commands for the two endpoints, each shown in its own window
//    ("Rotor DDE Server", "Cat DDE Server") whose Label1 holds the last command it took.
//    Both endpoints share the topic name, so every command on "Form1" goes through one
//    dispatcher that hands it to the endpoint it is meant for: "ClientOn" and "Close" to
//    both, a command that begins with a digit (azimuth and elevation) to the rotor
//    endpoint, a command holding "SM" or "SF" to the CAT endpoint, anything else to both
//    (where it only updates the labels).
//  - topic "VexoDDE": every text field, list and label of frmMain by control name
//    (`Satellite`, `Azimuth`, `DownlinkFreq`, ...), for request and advise; republished
//    whenever a text changes. No executes on this topic.
//
// Commands are taken only while the link window's format is "SatPC32"; under any other
// format they are ignored completely, labels included.
// Who can send commands: the transport accepts only the same user's processes (a private
// socket directory, peer credentials checked) and, when enabled, loopback TCP.
//
// Choices where the behaviour is open:
//  - a rotor or CAT command without a blank carries no second value: the second field
//    (`Elevation`, `UplinkMode`, `UplinkDDEFreq`) keeps its value;
//  - "ClientOn" on the CAT endpoint only updates its label.
//
// Called by: start-up (StartServers), shut-down (StopOffering), the transport (executes,
// run on the engine loop). Owns the two server windows and the registered service.
#pragma once

#include <memory>
#include <string>

#include "core/window_model.h"
#include "platform/dde.h"
#include "server/hamlib_listener.h"

namespace vexo::server {

struct ServerContext;

inline constexpr const char* kServiceName = "vexodde";
inline constexpr const char* kCommandTopic = "Form1";
inline constexpr const char* kFieldsTopic = "VexoDDE";

class FrmRotddesvr : public core::Window {
 public:
  FrmRotddesvr() : Window("frmRotddesvr", "Rotor DDE Server"), Label1(add("Label1", K::Label)) {}
  core::Control& Label1;  // last command accepted

 private:
  using K = core::ControlKind;
};

class FrmCatddesvr : public core::Window {
 public:
  FrmCatddesvr() : Window("frmCatddesvr", "Cat DDE Server"), Label1(add("Label1", K::Label)) {}
  core::Control& Label1;  // last command accepted

 private:
  using K = core::ControlKind;
};

struct Servers {
  Servers() = default;
  ~Servers();
  Servers(const Servers&) = delete;
  Servers& operator=(const Servers&) = delete;

  FrmRotddesvr frmRotddesvr;
  FrmCatddesvr frmCatddesvr;
  std::unique_ptr<platform::DdeService> service;
  // The main window while its fields are published, and its subscription.
  core::Window* published = nullptr;
  int subscription = 0;
  // The Hamlib NET endpoints (hamlib_listener.h).
  HamlibServers hamlib;
};

// Registers "vexodde" and offers "Form1" and "VexoDDE". A name already served by another
// running station, or a transport that cannot serve, leaves the station without endpoints.
void StartServers(ServerContext& st);
// Offers nothing any more (shut-down).
void StopOffering(ServerContext& st);
// Republishes the main window's changed texts while the fields are offered.
void Wire(ServerContext& st);

// The "Form1" dispatcher and the two endpoints.
void Form1Execute(ServerContext& st, const std::string& command);
void RotorExecute(ServerContext& st, const std::string& command);
void CatExecute(ServerContext& st, const std::string& command);

}  // namespace vexo::server
