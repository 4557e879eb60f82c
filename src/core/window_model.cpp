/*
 * Holds the state of windows and their controls and tells observers of changes. A setter stores
 * the new value, notifies the window's observers and then runs the control's handler, all before
 * it returns. Setters that compare first stay silent on an equal value, which ends the loop when a
 * handler or view writes the same value back.
 */
#include "core/window_model.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vexo::core {

Control::Control(Window& owner, std::string name, ControlKind kind, std::string text)
    : owner_(owner), name_(std::move(name)), kind_(kind) {
  s_.text = std::move(text);
}

void Control::notify(Prop p) {
  owner_.notify(this, p);
}

void Control::setText(std::string text) {
  bool isList = kind_ == ControlKind::ComboBox || kind_ == ControlKind::ListBox;
  // The selection is matched before the text is compared, so writing the same text again still
  // selects an item added since. With items COM1 and COM3, "COM3" gives index 1; "COM7" gives -1
  // but stays as the text.
  if (isList) {
    auto it = std::find(s_.items.begin(), s_.items.end(), text);
    int index = it == s_.items.end() ? -1 : static_cast<int>(it - s_.items.begin());
    if (index != s_.listIndex) {
      s_.listIndex = index;
      notify(Prop::ListIndex);
    }
  }
  if (text == s_.text) return;
  s_.text = std::move(text);
  notify(Prop::Text);
  if (onChange) onChange();
}

void Control::setValue(int value) {
  if (kind_ == ControlKind::Slider || kind_ == ControlKind::ProgressBar) {
    value = std::clamp(value, s_.min, s_.max);
  }
  if (kind_ == ControlKind::OptionButton) {
    value = value != 0 ? 1 : 0;
    if (value == 1) {
      // The others are cleared before this one is set, so its onClick sees a single set option in
      // the group. They notify observers but run no handler.
      for (const auto& c : owner_.controls()) {
        if (c.get() != this && c->kind_ == ControlKind::OptionButton && c->group == group &&
            c->s_.value != 0) {
          c->s_.value = 0;
          c->notify(Prop::Value);
        }
      }
    }
  }
  if (value == s_.value) return;
  s_.value = value;
  notify(Prop::Value);
  // An option written to 0 runs no onClick, and a progress bar has no handler for its value.
  if (kind_ == ControlKind::CheckBox || (kind_ == ControlKind::OptionButton && value == 1)) {
    if (onClick) onClick();
  } else if (kind_ == ControlKind::Slider) {
    if (onChange) onChange();
  }
}

void Control::setEnabled(bool on) {
  if (on == s_.enabled) return;
  s_.enabled = on;
  notify(Prop::Enabled);
}

void Control::setVisible(bool on) {
  if (on == s_.visible) return;
  s_.visible = on;
  notify(Prop::Visible);
}

// The text stays, so a typed entry survives refilling the list. Observers hear only Items,
// although the selection is gone too.
void Control::clearItems() {
  s_.items.clear();
  s_.itemLabels.clear();
  s_.listIndex = -1;
  notify(Prop::Items);
}

void Control::setItemLabels(std::vector<std::string> labels) {
  if (labels == s_.itemLabels) return;
  s_.itemLabels = std::move(labels);
  notify(Prop::Items);
}

void Control::addItem(std::string item) {
  s_.items.push_back(std::move(item));
  notify(Prop::Items);
}

void Control::removeItem(int index) {
  if (index < 0 || index >= listCount()) return;
  s_.items.erase(s_.items.begin() + index);
  // Labels may be fewer than the items, so only an existing one is removed.
  if (index < static_cast<int>(s_.itemLabels.size()))
    s_.itemLabels.erase(s_.itemLabels.begin() + index);
  // Keeps the selection on the same item: with index 3 selected, removing item 1 gives 2, and
  // removing item 3 gives -1. The text is left alone and onClick does not run.
  if (s_.listIndex == index)
    s_.listIndex = -1;
  else if (s_.listIndex > index)
    --s_.listIndex;
  notify(Prop::Items);
}

void Control::setListIndex(int index) {
  // With three items, index 3 counts as -1, which empties the text. If nothing was selected
  // already, the next line returns and typed text is kept.
  if (index < -1 || index >= listCount()) index = -1;
  if (index == s_.listIndex) return;
  s_.listIndex = index;
  std::string text = index >= 0 ? s_.items[index] : std::string();
  // Index and text are both stored before either notification, so an observer never sees one
  // without the other. Only onClick runs, not onChange.
  bool textChanged = text != s_.text;
  s_.text = std::move(text);
  notify(Prop::ListIndex);
  if (textChanged) notify(Prop::Text);
  if (onClick) onClick();
}

void Control::setForeColour(Colour c) {
  if (c == s_.foreColour) return;
  s_.foreColour = c;
  notify(Prop::ForeColour);
}

void Control::setRange(int min, int max) {
  s_.min = min;
  s_.max = max;
  // A value of 80 becomes 50 when the range shrinks to 0..50. Observers hear only Range, and
  // onChange does not run.
  s_.value = std::clamp(s_.value, min, std::max(min, max));
  notify(Prop::Range);
}

void Control::setToolTip(std::string tip) {
  s_.toolTip = std::move(tip);
  notify(Prop::ToolTip);
}

void Control::click() {
  // Check boxes and options go through setValue(), which runs onClick itself; calling it here as
  // well would run it twice.
  if (kind_ == ControlKind::CheckBox) {
    setValue(s_.value ? 0 : 1);  // runs onClick
  } else if (kind_ == ControlKind::OptionButton) {
    if (s_.value == 0) setValue(1);  // runs onClick; a set option ignores a further click
  } else if (onClick) {
    onClick();
  }
}

void Control::dblClick() {
  if (onDblClick) onDblClick();
}

Window::Window(std::string name, std::string caption)
    : name_(std::move(name)), caption_(std::move(caption)) {}

void Window::setCaption(std::string caption) {
  if (caption == caption_) return;
  caption_ = std::move(caption);
  notify(nullptr, Prop::Text);
}

void Window::show() {
  if (visible_) return;
  visible_ = true;
  notify(nullptr, Prop::Visible);
}

void Window::hide() {
  if (!visible_) return;
  visible_ = false;
  notify(nullptr, Prop::Visible);
}

Control& Window::add(std::string name, ControlKind kind, std::string text) {
  // Each control is allocated on its own, so the returned reference stays valid as the list grows.
  // Names are not checked for duplicates; find() gives the first.
  controls_.push_back(std::make_unique<Control>(*this, std::move(name), kind, std::move(text)));
  return *controls_.back();
}

Control* Window::find(std::string_view name) {
  for (auto& c : controls_)
    if (c->name() == name) return c.get();
  return nullptr;
}

const Control* Window::find(std::string_view name) const {
  for (auto& c : controls_)
    if (c->name() == name) return c.get();
  return nullptr;
}

Control& Window::at(std::string_view name) {
  Control* c = find(name);
  if (!c) {
    // The name is printed with its length because a string_view need not end in a zero byte.
    std::fprintf(stderr, "window %s has no control %.*s\n", name_.c_str(),
                 static_cast<int>(name.size()), name.data());
    std::abort();
  }
  return *c;
}

int Window::subscribe(WindowObserver observer) {
  // Tokens count up from 1 and are not reused, so an old token cannot remove a newer observer.
  observers_.emplace_back(nextToken_, std::move(observer));
  return nextToken_++;
}

void Window::unsubscribe(int token) {
  std::erase_if(observers_, [token](const auto& o) { return o.first == token; });
}

void Window::notify(const Control* control, Prop p) {
  // Observers run in order of subscription, inside the writer. The loop walks the live list, so an
  // observer must not subscribe or unsubscribe from its callback.
  for (auto& [token, observer] : observers_) observer(control, p);
}

}  // namespace vexo::core
