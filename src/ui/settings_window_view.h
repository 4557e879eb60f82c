// SettingsWindowView: the Qt view of a settings window (link, satellite table, rotor, radio,
// auto-selection) or of a link endpoint window, built from its SettingsLayout.
//
// A non-modal dialog over the main window: columns of label + field rows in the model's
// control order, frames where the layout names them, the buttons in a row at the bottom. It
// is sized to its content and keeps that size as the content changes (a longer frame title,
// a field the model hides). Widgets come from ViewBinder, named after their controls, and
// mirror the model through a WindowBridge; every rule (type rules, enabling, loading a
// profile) stays in the model.
//
// Visibility follows the model: the view opens when the model's window is shown and closes
// when it hides. The close box and Escape run the model's close button (or hide the model
// where it has none), and the view then follows the model; one Escape does it from any field,
// an editable list included. The first opening places the dialog over the main window;
// afterwards it reopens where the operator left it. A Save that went through shows "Saved" with the
// time beside the buttons for a few seconds.
//
// Lists accept typed text as the models do (a port or address not in the list), and always
// show the model's text, whether or not it is one of the items. Buttons never act on Enter:
// a stray Enter in a field must not press "Delete last radio".
//
// Guarded buttons (the layout's guards) run only after their check on the engine thread:
// "Save" with a number field that is blank or wrong shows which field and why and saves
// nothing; "Delete last radio" asks first, naming the radio it deletes.
//
// Created by main() and the view tests on the GUI thread, with the main window as owner;
// needs the EngineHost to outlive it.
#pragma once

#include <QDialog>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/settings_layout.h"
#include "ui/view_binder.h"
#include "ui/window_bridge.h"

class QComboBox;
class QFormLayout;
class QLabel;
class QTimer;
class QWidget;

namespace vexo::ui {

class EngineHost;

class SettingsWindowView : public QDialog {
  Q_OBJECT

 public:
  // `layout` must outlive the view (the descriptions of SettingsLayouts() do).
  SettingsWindowView(EngineHost& host, const SettingsLayout& layout, QWidget* owner);
  ~SettingsWindowView() override;

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* buildGroup(const FieldGroup& group);
  void addRow(QFormLayout* form, QWidget* parent, const FieldRow& row);
  QWidget* makeField(QWidget* parent, const FieldRow& row);
  void makeTypable(QComboBox* list, const std::string& control);
  void applyControl(const std::string& name, const core::ControlState& state);
  void applyWindow(const WindowSnapshot& w);
  void runGuard(const ButtonGuard& guard);
  void showSaved();

  const SettingsLayout& layout_;
  WindowBridge bridge_;
  ViewBinder binder_;
  std::map<std::string, QComboBox*> lists_;  // lists that show typed text
  QLabel* saved_ = nullptr;                  // "Saved 10:42:07" after a Save
  QTimer* savedTimer_ = nullptr;
};

// The views of every window in SettingsLayouts(), owned by the caller.
std::vector<std::unique_ptr<SettingsWindowView>> CreateSettingsViews(EngineHost& host,
                                                                     QWidget* owner);

}  // namespace vexo::ui
