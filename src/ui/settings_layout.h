// SettingsLayout: how the settings windows and the link endpoint windows are laid out, as data.
//
// One description per window: its columns of field groups (a group is a frame of the model,
// a titled box the model does not carry, or no box at all), each group's rows in the model's
// control order (which widget stands for the control, which label goes with it), and the row
// of buttons at the bottom. SettingsWindowView builds any of these windows from its
// description; no window has code of its own.
//
// Where a field's label is a control of the model (LabelModel, RotorPaceDelayLabel, ...), the
// row names that control so the label follows the model's enabling; where the model carries
// no label for a field (most of the rotor window), the row holds the label text itself.
//
// Used by SettingsWindowView and by the program's main(). Plain data, built once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/field_checks.h"

namespace vexo::station {
class Station;
}
namespace vexo::core {
class Window;
}  // namespace vexo::core

namespace vexo::ui {

// The widget that stands for a control.
enum class FieldKind {
  Text,    // line edit
  List,    // combo box; the operator may pick an item or type any text
  Check,   // check box
  Button,  // push button inside a group
  Box,     // bordered label showing a text the model sets (last command of an endpoint)
};

struct FieldRow {
  const char* control = nullptr;
  FieldKind kind = FieldKind::Text;
  const char* labelControl = nullptr;  // the model's label for this field, if it has one
  const char* labelText = nullptr;     // a fixed label where the model carries none
  int widthChars = 0;                  // width of the field in characters; 0 = the default
  int maxLength = 0;                   // longest text a line edit takes; 0 = no limit
  NumberRule number{};                 // what a number field accepts (checked before Save)
  bool digitsOnly = false;             // the field takes digits only as they are typed
  const char* unit = nullptr;          // written right of the field ("MHz", "\xb0"), Latin-1
  int lines = 0;  // a Box this many lines high, scrolled when its text is longer; 0 = as needed
};

struct FieldGroup {
  const char* frameControl = nullptr;  // the model's frame around these rows
  const char* frameTitle = nullptr;    // a fixed frame where the model carries none
  const char* frameToolTip = nullptr;  // tooltip of a fixed frame
  std::vector<FieldRow> rows;
};

// A button whose click runs only after a check or the operator's consent.
struct ButtonGuard {
  enum class Kind {
    Check,    // `ask` gives what is wrong; nothing wrong: the click runs at once
    Confirm,  // `ask` gives the question; the click runs when the operator says yes
  };
  const char* button = nullptr;
  Kind kind = Kind::Check;
  // Runs on the engine thread. Check: "" lets the click run, else the message to show.
  // Confirm: the question, or "" when there is nothing to do (the click is dropped).
  std::string (*ask)(station::Station&) = nullptr;
};

struct SettingsLayout {
  const char* window = nullptr;  // the model window's name, also the view's objectName
  core::Window& (*select)(station::Station&) = nullptr;
  std::vector<std::vector<FieldGroup>> columns;  // left to right, groups top to bottom
  std::vector<const char*> buttons;              // bottom row, left to right
  // The button whose click the close box and Escape stand for; none: they hide the window.
  const char* closeButton = nullptr;
  std::vector<ButtonGuard> guards{};
  // The button that stores the window's settings: the view shows when it has done so.
  const char* saveButton = nullptr;
};

// The five settings windows (link, satellite table, rotor, radio, auto-selection) and the two
// link endpoint windows.
const std::vector<SettingsLayout>& SettingsLayouts();
// The description of window `name`, or nullptr.
const SettingsLayout* FindSettingsLayout(std::string_view name);

// Every number field of `layout` that is enabled, checked against its rule: "" when all are
// good, else one line per fault ("Step (\xb0) is empty."). Engine thread.
std::string CheckNumberFields(const SettingsLayout& layout, station::Station& s);
// The radio window's guards: what "Save" and "Delete last radio" would do wrong or delete.
std::string CheckRadioSave(station::Station& s);
std::string AskRadioDelete(station::Station& s);

}  // namespace vexo::ui
