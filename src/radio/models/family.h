// A radio family: everything the station knows of one family of radios, in one unit.
//
// A family unit (radio/models/<family>.cpp) holds its models' rows of the per-model tables,
// the adapters between those rows and its driver (drivers/<family>.h), any custom steps of its
// own, and its models' rules in the radio settings window: where each model stands in the
// model list, which controls apply to it, and a baud rate the model forces. It joins the
// station by one line in the family list (families.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "drivers/driver_conventions.h"
#include "radio/radio_models.h"

namespace vexo::radio {

// What the model rules do to one control (or group) of the radio settings window: leave it,
// enable, disable, or force a check state and disable.
enum class Rule : std::uint8_t { Keep, Enable, Disable, CheckDisable, UncheckDisable };

// One group of models and the controls that apply to them.
struct WindowRules {
  std::vector<std::string> models;
  Rule address, bidir, filters, volume, split, logCom;
  const char* baud = nullptr;         // forced baud rate, or nullptr
  Rule libraryModel = Rule::Disable;  // the field of a library's model number
};

// A model in the radio window's model list, at its place in that list (ascending), with the
// settings such a radio usually has out of the box: choosing the model fills them in.
struct ListedModel {
  int position;
  std::string name;
  const char* address = nullptr;  // usual bus address (hex, CI-V), or nullptr
  const char* baud = nullptr;     // usual baud rate, or nullptr
  // The pause after each command and the wait for a reply the model's interface needs, ms
  // (the family unit gives them, with where the figures come from).
  int commandDelayMs = 200;
  int replyTimeoutMs = 1000;
};

// The frequency ranges a model tunes (its VFO's range, from the radio's manual), MHz.
struct ModelBands {
  std::string model;
  std::vector<std::pair<double, double>> mhz;
};
// Sets the command pause and reply wait of every listed model named in `models` (all listed
// models of the family when `models` is empty).
void SetModelDelays(std::vector<ListedModel>& listed, std::vector<std::string> models,
                    int commandDelayMs, int replyTimeoutMs);

struct Family {
  std::string name;
  std::vector<ListedModel> listed;
  std::vector<ModelBands> bands;
  std::vector<WindowRules> windowRules;
  std::vector<ModelRow> rows;
  // The entries of the model-number field, for a family that drives a library's models
  // ("3044 Icom IC-910"); nullptr for the others.
  std::vector<std::string> (*libraryModels)() = nullptr;
};

// Every family, in the order of the family list.
const std::vector<Family>& Families();
// The model table of every family's rows (a fresh copy: each station owns its own).
ModelTable BuiltInModels();
// The radio window's model list: "None", then every family's models in list order.
std::vector<std::string> ModelList();
// The window rules of a model, or nullptr for a model no family gives rules for.
const WindowRules* WindowRulesFor(const std::string& model);
// The model list's entry of a model, or nullptr.
const ListedModel* ListedModelFor(const std::string& model);

// The entries of the library model-number field: every family's, in family-list order.
std::vector<std::string> LibraryModelChoices();

// The driver context of a table operation: the station's ports, clock, logs and messages.
drivers::DriverContext DriverContextOf(OpCall& call);

// The arguments a table operation can hand to a driver operation.
namespace arg {
struct Hz {  // the frequency to set, Hz
  static double get(const OpCall& c) { return c.hz; }
};
struct ModeText {  // the mode box's text
  static const std::string& get(const OpCall& c) { return c.mode; }
};
struct Address {  // the channel's bus address
  static int get(const OpCall& c) { return c.ch.Address; }
};
struct Bidir {  // the channel's interface direction
  static int get(const OpCall& c) { return c.ch.Bidir; }
};
struct Handle {  // the channel's port object
  static int get(const OpCall& c) { return c.ch.Handle; }
};
}  // namespace arg

// Step builders for the families' rows: the step kinds without options of their own.
namespace steps {
inline Step cmd(Op op, When when = When::Always) {
  return {StepKind::Command, op, when};
}
// A frequency set whose result is not checked (a radio that acknowledges nothing).
inline Step setFreqAny(Op op, When when = When::Always) {
  return {StepKind::SetFreqAny, op, when};
}
inline Step read(Op op, When when = When::Always) {
  return {StepKind::Read, op, when};
}
inline Step mode(Op op) {
  return {StepKind::Mode, op};
}
inline Step rssi(Op op) {
  return {StepKind::Rssi, op};
}
inline Step startA(Op readOp) {
  return {StepKind::StartA, readOp};
}
inline Step startB() {
  return {StepKind::StartB};
}
inline Step startC() {
  return {StepKind::StartC};
}
inline Step offset() {
  return {StepKind::Offset};
}
}  // namespace steps

// The generic adapter of a driver operation for the model tables: calls `operation` with the
// driver context and the arguments named by `Args` (from arg:: or a family's own), and gives
// back its result as the table's number (0 for an operation that returns nothing). A family
// names its table operations as Call<drivers::X, arg::Address, arg::Bidir, arg::Handle>.
template <auto operation, typename... Args>
double Call(OpCall& c) {
  const drivers::DriverContext ctx = DriverContextOf(c);
  using Result = decltype(operation(ctx, Args::get(c)...));
  if constexpr (std::is_void_v<Result>) {
    operation(ctx, Args::get(c)...);
    return 0;
  } else {
    return static_cast<double>(operation(ctx, Args::get(c)...));
  }
}

}  // namespace vexo::radio
