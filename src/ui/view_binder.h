// ViewBinder: builds the Qt widgets that stand for a window model's controls and keeps them
// in step with it.
//
// Each factory makes one widget named after its control (objectName = control name), puts
// it at a place given in twips, connects the operator's actions to the engine through the
// WindowBridge and registers how a ControlState is shown on it. apply() then shows a state
// with the widget's signals blocked, so showing never looks like an operator action.
// No rule of the station lives here: a click is passed on as a click, a selection as the
// selected text; what follows is the model's business.
//
// Owned by a view; the widgets belong to their Qt parents.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <string>

#include "core/window_model.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QSlider;
class QWidget;

namespace vexo::ui {

class WindowBridge;

// A place on the parent in twips.
struct Twips {
  int x = 0, y = 0, w = 0, h = 0;
};

// Logical DPI of the primary screen (96 when there is none): the one ratio between twips
// and pixels used by every view and by the desktop's screen size.
double PrimaryScreenDpi();

// Model text for Qt: carriage returns (alone or before a line feed) break lines.
QString DisplayText(const std::string& text);

class ViewBinder {
 public:
  // dpi: logical dots per inch used to turn twips into pixels.
  ViewBinder(WindowBridge& bridge, double dpi);

  QLineEdit* textBox(QWidget* parent, const char* name, Twips at);
  QLabel* label(QWidget* parent, const char* name, Twips at);
  QCheckBox* checkBox(QWidget* parent, const char* name, Twips at);
  QPushButton* button(QWidget* parent, const char* name, Twips at);
  // A push-style option button: shows the model's value as its pressed state.
  QPushButton* optionButton(QWidget* parent, const char* name, Twips at);
  QComboBox* comboBox(QWidget* parent, const char* name, Twips at);
  QGroupBox* frame(QWidget* parent, const char* name, Twips at);
  QSlider* slider(QWidget* parent, const char* name, Twips at);
  QProgressBar* progressBar(QWidget* parent, const char* name, Twips at);
  // A top-level menu-bar item that acts by itself ("Close").
  QAction* menuBarItem(QMenuBar* bar, const char* name);
  QMenu* menu(QMenuBar* bar, const char* name);
  QAction* menuItem(QMenu* menu, const char* name);

  // Shows `state` on the widget of control `name`; unknown names are ignored.
  void apply(const std::string& name, const core::ControlState& state);

  // The operator's click on button or menu item `name` runs `instead` on the GUI thread in
  // place of being passed to the model (a guard that asks or checks first).
  void intercept(const char* name, std::function<void()> instead);

  void place(QWidget* w, Twips at) const;
  int pixels(int twips) const;

 private:
  template <class W>
  W* make(QWidget* parent, const char* name, Twips at);
  void click(const char* name);

  WindowBridge& bridge_;
  double dpi_;
  std::map<std::string, std::function<void(const core::ControlState&)>> appliers_;
  std::map<std::string, std::function<void()>> intercepts_;
};

}  // namespace vexo::ui
