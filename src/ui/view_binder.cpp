/*
 * Each factory ties one control name to two paths: a Qt connection that sends operator input to
 * the bridge, and an entry in appliers_ that apply() looks up to show a state. Button and menu
 * clicks first pass through click(), where an intercept can take them over. The connections
 * capture the binder and the appliers capture raw widget pointers, so the binder must outlive the
 * widgets' signals, and apply() must not be called for a widget that has been deleted.
 */
#include "ui/view_binder.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>

#include "ui/frame_box.h"
#include "ui/qt_text.h"
#include "ui/twips.h"
#include "ui/window_bridge.h"

namespace vexo::ui {

using core::ControlState;

double PrimaryScreenDpi() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->logicalDotsPerInchX() : 96.0;
}

QString DisplayText(const std::string& text) {
  QString s = ToQt(text);
  // The pair goes first so that it counts as one break: "a\r\nb" becomes "a\nb", while replacing
  // lone returns first would give "a\n\nb".
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

namespace {

// A state is shown whole whenever any part of it changes (a tracked field's text every
// second): each setter below runs only for what differs from the widget, so an unchanged
// property costs no event, relayout or repaint.

template <class W>
void showText(W* w, const QString& text) {
  if (w->text() != text) w->setText(text);
}

// The properties every control widget shows the same way.
void applyCommon(QWidget* w, const ControlState& s) {
  w->setEnabled(s.enabled);  // both ignore an unchanged value (and know a parent's part)
  w->setVisible(s.visible);
  const QString tip = ToQt(s.toolTip);
  if (w->toolTip() != tip) w->setToolTip(tip);
}

// Black is the models' "not set" colour: the widget keeps the style's own text colour then.
void applyColour(QWidget* w, const ControlState& s, QPalette::ColorRole role) {
  // Qt sets this attribute while a widget has a palette of its own and clears it when a default
  // QPalette is set, so going back to the style's colour is done once and not on every state.
  const bool own = w->testAttribute(Qt::WA_SetPalette);
  if (s.foreColour == core::Colour{}) {
    if (own) w->setPalette(QPalette());
    return;
  }
  QColor c(s.foreColour.r, s.foreColour.g, s.foreColour.b);
  QPalette p = w->palette();
  // Only the active and inactive groups are compared and set. The disabled group is left alone, so
  // a disabled widget can still look greyed.
  if (own && p.color(QPalette::Active, role) == c && p.color(QPalette::Inactive, role) == c) return;
  p.setColor(QPalette::Active, role, c);
  p.setColor(QPalette::Inactive, role, c);
  w->setPalette(p);
}

// Passes a double click on a button to the model and keeps the button from seeing it as a
// second press, so the model gets Click then DblClick, as from one double click.
class DoubleClickRelay : public QObject {
 public:
  DoubleClickRelay(QObject* parent, std::function<void()> onDouble)
      : QObject(parent), onDouble_(std::move(onDouble)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    // Qt sends press, release, double click, release. By default a widget treats the double click
    // as another press, and the last release would then emit clicked() again. Returning true
    // swallows the event, so that release finds the button up and emits nothing.
    if (e->type() != QEvent::MouseButtonDblClick) return false;
    onDouble_();
    return true;
  }

 private:
  std::function<void()> onDouble_;
};

}  // namespace

ViewBinder::ViewBinder(WindowBridge& bridge, double dpi) : bridge_(bridge), dpi_(dpi) {}

int ViewBinder::pixels(int twips) const {
  return TwipsToPixels(twips, dpi_);
}

void ViewBinder::place(QWidget* w, Twips at) const {
  // Position and size are rounded separately. At 96 dpi a width of 1215 twips gives 1215 * 96 /
  // 1440 = 81 pixels.
  w->setGeometry(pixels(at.x), pixels(at.y), pixels(at.w), pixels(at.h));
}

template <class W>
W* ViewBinder::make(QWidget* parent, const char* name, Twips at) {
  auto* w = new W(parent);
  w->setObjectName(QLatin1String(name));
  place(w, at);
  return w;
}

void ViewBinder::click(const char* name) {
  // Looked up at click time, so intercept() may be called before or after the widget is made. An
  // intercepted click never reaches act(), so no action is counted as in flight. Option buttons
  // and double clicks call the bridge directly and are not intercepted.
  if (auto it = intercepts_.find(name); it != intercepts_.end()) {
    it->second();
    return;
  }
  bridge_.act(name, [](core::Control& c) { c.click(); });
}

void ViewBinder::intercept(const char* name, std::function<void()> instead) {
  // A second call for the same name replaces the first. The function must be callable, since
  // click() runs it without a test.
  intercepts_[name] = std::move(instead);
}

void ViewBinder::apply(const std::string& name, const ControlState& state) {
  auto it = appliers_.find(name);
  if (it != appliers_.end()) it->second(state);
}

QLineEdit* ViewBinder::textBox(QWidget* parent, const char* name, Twips at) {
  auto* w = make<QLineEdit>(parent, name, at);
  std::string control = name;
  // textEdited comes from the operator's editing only, not from setText(), and each edit sends the
  // whole text rather than the difference.
  QObject::connect(w, &QLineEdit::textEdited, w, [this, control](const QString& text) {
    bridge_.act(control, [t = FromQt(text)](core::Control& c) { c.setText(t); });
  });
  appliers_[name] = [w](const ControlState& s) {
    QSignalBlocker block(w);
    // The comparison in showText() matters most here: setText() moves the cursor to the end and
    // drops the selection, even when the text is the same.
    showText(w, ToQt(s.text));
    applyCommon(w, s);
    applyColour(w, s, QPalette::Text);
  };
  return w;
}

QLabel* ViewBinder::label(QWidget* parent, const char* name, Twips at) {
  auto* w = make<QLabel>(parent, name, at);
  w->setTextFormat(Qt::PlainText);  // link texts may hold '<' and must show as they are
  appliers_[name] = [w](const ControlState& s) {
    showText(w, DisplayText(s.text));
    applyCommon(w, s);
    applyColour(w, s, QPalette::WindowText);
  };
  return w;
}

QCheckBox* ViewBinder::checkBox(QWidget* parent, const char* name, Twips at) {
  auto* w = make<QCheckBox>(parent, name, at);
  std::string control = name;
  // clicked, unlike toggled, is not emitted by setChecked(). The model gets 1 or 0, while the
  // applier shows any non-zero value as checked.
  QObject::connect(w, &QCheckBox::clicked, w, [this, control](bool on) {
    bridge_.act(control, [on](core::Control& c) { c.setValue(on ? 1 : 0); });
  });
  appliers_[name] = [w](const ControlState& s) {
    QSignalBlocker block(w);
    showText(w, ToQt(s.text));
    if (w->isChecked() != (s.value != 0)) w->setChecked(s.value != 0);
    applyCommon(w, s);
    applyColour(w, s, QPalette::WindowText);
  };
  return w;
}

QPushButton* ViewBinder::button(QWidget* parent, const char* name, Twips at) {
  auto* w = make<QPushButton>(parent, name, at);
  std::string control = name;
  QObject::connect(w, &QPushButton::clicked, w, [this, control] { click(control.c_str()); });
  w->installEventFilter(new DoubleClickRelay(
      w, [this, control] { bridge_.act(control, [](core::Control& c) { c.dblClick(); }); }));
  appliers_[name] = [w](const ControlState& s) {
    showText(w, ToQt(s.text));
    applyCommon(w, s);
  };
  return w;
}

QPushButton* ViewBinder::optionButton(QWidget* parent, const char* name, Twips at) {
  auto* w = make<QPushButton>(parent, name, at);
  // A checkable button flips itself on a click before the model has answered. The applier compares
  // with the widget's current look, so if the model keeps the value non-zero, a selected button
  // that popped up is pressed down again.
  w->setCheckable(true);
  std::string control = name;
  // Selecting is the model's decision (and clearing the group too); the button shows what
  // the model says once the click has run.
  QObject::connect(w, &QPushButton::clicked, w,
                   [this, control] { bridge_.act(control, [](core::Control& c) { c.click(); }); });
  w->installEventFilter(new DoubleClickRelay(
      w, [this, control] { bridge_.act(control, [](core::Control& c) { c.dblClick(); }); }));
  appliers_[name] = [w](const ControlState& s) {
    QSignalBlocker block(w);
    showText(w, ToQt(s.text));
    if (w->isChecked() != (s.value != 0)) w->setChecked(s.value != 0);
    applyCommon(w, s);
  };
  return w;
}

QComboBox* ViewBinder::comboBox(QWidget* parent, const char* name, Twips at) {
  auto* w = make<QComboBox>(parent, name, at);
  std::string control = name;
  // An entry shows its label where the model gives one and stands for its item (kept as the
  // entry's data): picking "COM3 — simulated IC-910" gives the model "COM3".
  QObject::connect(w, &QComboBox::activated, w, [this, w, control](int index) {
    // activated reports the operator's picks only, including a pick of the entry already shown, so
    // the model also hears of a repeated choice.
    bridge_.act(control,
                [t = FromQt(w->itemData(index).toString())](core::Control& c) { c.setText(t); });
  });
  appliers_[name] = [w](const ControlState& s) {
    QSignalBlocker block(w);
    // Labels count only when there is one for each item. With three items and two labels, all
    // three entries show their item text.
    const bool labelled = s.itemLabels.size() == s.items.size();
    QStringList items, labels;
    for (std::size_t i = 0; i < s.items.size(); ++i) {
      items << ToQt(s.items[i]);
      labels << (labelled ? QString::fromStdString(s.itemLabels[i]) : items.back());
    }
    // The present content is read back from the widget, so there is no second copy of the list to
    // keep in step.
    QStringList shownItems, shownLabels;
    for (int i = 0; i < w->count(); ++i) {
      shownItems << w->itemData(i).toString();
      shownLabels << w->itemText(i);
    }
    // Refilling loses the current entry, so it is done only when an item or a label differs. A
    // state that changes just the selection leaves the entries in place.
    if (shownItems != items || shownLabels != labels) {
      w->clear();
      for (int i = 0; i < items.size(); ++i) w->addItem(labels[i], items[i]);
    }
    // Must follow the refill: adding the first entry to an empty box makes index 0 current by
    // itself. A listIndex of -1 then clears the selection again.
    if (w->currentIndex() != s.listIndex) w->setCurrentIndex(s.listIndex);
    applyCommon(w, s);
  };
  return w;
}

QGroupBox* ViewBinder::frame(QWidget* parent, const char* name, Twips at) {
  auto* w = make<FrameBox>(parent, name, at);
  appliers_[name] = [w](const ControlState& s) {
    if (const QString title = ToQt(s.text); w->title() != title) w->setTitle(title);
    applyCommon(w, s);
  };
  return w;
}

QSlider* ViewBinder::slider(QWidget* parent, const char* name, Twips at) {
  auto* w = make<QSlider>(parent, name, at);
  w->setOrientation(Qt::Horizontal);
  w->setTracking(false);  // one change when the operator lets go, not one per pixel dragged
  std::string control = name;
  // valueChanged is also emitted for changes made by setValue() and setRange(), so without the
  // applier's blocker a shown state would return to the model as an operator action.
  QObject::connect(w, &QSlider::valueChanged, w, [this, control](int v) {
    bridge_.act(control, [v](core::Control& c) { c.setValue(v); });
  });
  appliers_[name] = [w](const ControlState& s) {
    QSignalBlocker block(w);
    // The range goes first because setValue() clamps to the present one: with 0..100 still set, a
    // new state of 0..255 and value 200 would end at 100.
    if (w->minimum() != s.min || w->maximum() != s.max) w->setRange(s.min, s.max);
    if (w->value() != s.value) w->setValue(s.value);
    applyCommon(w, s);
  };
  return w;
}

QProgressBar* ViewBinder::progressBar(QWidget* parent, const char* name, Twips at) {
  auto* w = make<QProgressBar>(parent, name, at);
  w->setTextVisible(false);
  appliers_[name] = [w](const ControlState& s) {
    // Range before value here too, but for another reason: a progress bar ignores a value outside
    // its range instead of clamping it, and would keep the old one. No blocker is needed, as
    // nothing is connected to the bar here.
    if (w->minimum() != s.min || w->maximum() != s.max) w->setRange(s.min, s.max);
    if (w->value() != s.value) w->setValue(s.value);
    applyCommon(w, s);
  };
  return w;
}

QAction* ViewBinder::menuBarItem(QMenuBar* bar, const char* name) {
  QAction* a = bar->addAction(QString());
  a->setObjectName(QLatin1String(name));
  std::string control = name;
  QObject::connect(a, &QAction::triggered, bar, [this, control] { click(control.c_str()); });
  appliers_[name] = [a](const ControlState& s) {
    // No comparisons are needed for actions: QAction itself ignores a value equal to the one it
    // has.
    a->setText(ToQt(s.text));
    a->setEnabled(s.enabled);
    a->setVisible(s.visible);
  };
  return a;
}

QMenu* ViewBinder::menu(QMenuBar* bar, const char* name) {
  QMenu* m = bar->addMenu(QString());
  m->setObjectName(QLatin1String(name));
  appliers_[name] = [m](const ControlState& s) {
    m->setTitle(ToQt(s.text));
    // The menu's entry in the bar is its menuAction(). Calling setVisible() on the QMenu itself
    // would open or close the popup instead.
    m->menuAction()->setEnabled(s.enabled);
    m->menuAction()->setVisible(s.visible);
  };
  return m;
}

QAction* ViewBinder::menuItem(QMenu* menu, const char* name) {
  QAction* a = menu->addAction(QString());
  a->setObjectName(QLatin1String(name));
  std::string control = name;
  QObject::connect(a, &QAction::triggered, menu, [this, control] { click(control.c_str()); });
  appliers_[name] = [a](const ControlState& s) {
    a->setText(ToQt(s.text));
    a->setEnabled(s.enabled);
    a->setVisible(s.visible);
  };
  return a;
}

}  // namespace vexo::ui
