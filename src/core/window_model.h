// Window models: the station's windows as engine objects, and the controls on them.
//
// Every window of the program (frmMain, frmDdelink, frmRotor, frmRadio, ...) is a Window that
// holds its controls by name. A Control keeps what the engine reads and writes: text or
// caption, check/option value, enabled, visible, list items and selection, colour, range,
// tooltip. Writing a property that has an event runs the handler at once, inside the writer
// (a changed text runs onChange, a changed check value or a selected option runs onClick),
// as the station's logic expects. Qt views never hold state of their own: they subscribe to
// a window's changes and post operator actions back to the engine thread.
//
// Only the engine thread touches a window model.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::core {

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

enum class ControlKind {
  TextBox,       // editable text
  Label,         // caption only
  CheckBox,      // value 0 (clear), 1 (set)
  OptionButton,  // value 0/1; setting one clears the others of its group
  ComboBox,      // drop-down list; text may be typed unless listOnly
  ListBox,
  Button,
  Frame,
  Slider,       // value within [min, max]
  ProgressBar,  // value within [min, max]
  MenuItem,
};

// Which property of a control changed, for views.
enum class Prop : std::uint8_t {
  Text,
  Value,
  Enabled,
  Visible,
  Items,
  ListIndex,
  ForeColour,
  Range,
  ToolTip
};

// Everything a control holds; views copy it when told of a change.
struct ControlState {
  std::string text;  // text of a field, caption of a label/button/check box/frame/menu
  int value = 0;     // check (0/1), option (0/1), slider and progress bar value
  bool enabled = true;
  bool visible = true;
  std::vector<std::string> items;
  // What a list shows for each item where that says more than the item ("COM3 — simulated
  // IC-910" for "COM3"), UTF-8; empty, or not one per item: the items themselves. Picking
  // an entry still gives the item.
  std::vector<std::string> itemLabels;
  int listIndex = -1;
  Colour foreColour{};
  int min = 0, max = 100;
  std::string toolTip;
};

class Window;

class Control {
 public:
  Control(Window& owner, std::string name, ControlKind kind, std::string text = {});
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const std::string& name() const { return name_; }
  ControlKind kind() const { return kind_; }
  Window& window() const { return owner_; }
  const ControlState& state() const { return s_; }

  // Text of a field or list, caption of anything else. A different text runs onChange.
  // On a list, the text selects the first item equal to it (or no item).
  const std::string& text() const { return s_.text; }
  void setText(std::string text);

  // Check box 0/1, option button 0/1 (True = 1), slider and progress value.
  // A changed check value runs onClick; an option set to 1 clears its group and runs onClick;
  // a changed slider value runs onChange.
  int value() const { return s_.value; }
  void setValue(int value);
  bool checked() const { return s_.value != 0; }

  bool enabled() const { return s_.enabled; }
  void setEnabled(bool on);
  bool visible() const { return s_.visible; }
  void setVisible(bool on);

  // List items. A list whose selection changes runs onClick.
  const std::vector<std::string>& items() const { return s_.items; }
  void clearItems();
  void addItem(std::string item);
  void removeItem(int index);
  int listIndex() const { return s_.listIndex; }
  void setListIndex(int index);
  int listCount() const { return static_cast<int>(s_.items.size()); }
  // Labels for the items, one per item (see ControlState::itemLabels); cleared with the items.
  const std::vector<std::string>& itemLabels() const { return s_.itemLabels; }
  void setItemLabels(std::vector<std::string> labels);

  Colour foreColour() const { return s_.foreColour; }
  void setForeColour(Colour c);
  void setRange(int min, int max);
  int min() const { return s_.min; }
  int max() const { return s_.max; }
  const std::string& toolTip() const { return s_.toolTip; }
  void setToolTip(std::string tip);

  // Option buttons with the same group number are exclusive.
  int group = 0;
  // Lists that only accept their own items (a drop-down list without typing).
  bool listOnly = false;

  // Runs the click handler as an operator click would.
  void click();
  void dblClick();

  std::function<void()> onChange;
  std::function<void()> onClick;
  std::function<void()> onDblClick;

 private:
  void notify(Prop p);
  Window& owner_;
  std::string name_;
  ControlKind kind_;
  ControlState s_;
};

// Sets a control's tooltip and hands it back, for building windows in one expression.
inline Control& Tip(Control& control, std::string tip) {
  control.setToolTip(std::move(tip));
  return control;
}

// A view's callback: (control, property) or (nullptr, property) for the window itself
// (Text = caption, Visible = shown/hidden).
using WindowObserver = std::function<void(const Control*, Prop)>;

class Window {
 public:
  explicit Window(std::string name, std::string caption = {});
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  virtual ~Window() = default;

  const std::string& name() const { return name_; }
  const std::string& caption() const { return caption_; }
  void setCaption(std::string caption);
  bool visible() const { return visible_; }
  void show();
  void hide();

  // Geometry in twips (1440 per inch).
  int left = 0, top = 0, width = 0, height = 0;

  Control& add(std::string name, ControlKind kind, std::string text = {});
  Control* find(std::string_view name);
  const Control* find(std::string_view name) const;
  Control& at(std::string_view name);  // aborts on an unknown name: a programming error
  const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }

  // Views subscribe; returns a token for unsubscribe().
  int subscribe(WindowObserver observer);
  void unsubscribe(int token);
  void notify(const Control* control, Prop p);

 private:
  std::string name_;
  std::string caption_;
  bool visible_ = false;
  std::vector<std::unique_ptr<Control>> controls_;
  std::vector<std::pair<int, WindowObserver>> observers_;
  int nextToken_ = 1;
};

}  // namespace vexo::core
