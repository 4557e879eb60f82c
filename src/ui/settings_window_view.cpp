#include "ui/settings_window_view.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTime>
#include <QTimer>

#include "station/station.h"
#include "ui/engine_host.h"
#include "ui/operator_prompts.h"
#include "ui/qt_text.h"

namespace vexo::ui {

namespace {

// Width of `chars` digits in a field of widget `w`, with room for its frame.
int fieldWidth(const QWidget* w, int chars) {
  QFontMetrics fm(w->font());
  return fm.horizontalAdvance(QLatin1Char('0')) * chars + fm.height();
}

QFormLayout* newForm(QWidget* parent) {
  auto* form = new QFormLayout(parent);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return form;
}

}  // namespace

SettingsWindowView::SettingsWindowView(EngineHost& host, const SettingsLayout& layout,
                                       QWidget* owner)
    : QDialog(owner),
      layout_(layout),
      bridge_(host, layout.select),
      binder_(bridge_, PrimaryScreenDpi()) {
  setObjectName(QLatin1String(layout.window));
  setModal(false);

  auto* outer = new QVBoxLayout(this);
  outer->setSizeConstraint(QLayout::SetFixedSize);  // always exactly as large as the content
  auto* columns = new QHBoxLayout;
  columns->setSpacing(16);
  outer->addLayout(columns);
  for (const std::vector<FieldGroup>& column : layout.columns) {
    auto* stack = new QVBoxLayout;
    for (const FieldGroup& group : column) stack->addWidget(buildGroup(group));
    stack->addStretch(1);
    columns->addLayout(stack);
  }
  if (!layout.buttons.empty()) {
    auto* row = new QHBoxLayout;
    saved_ = new QLabel(this);  // no name: a part of the view, not a control of the model
    saved_->setMinimumWidth(
        saved_->fontMetrics().horizontalAdvance(QStringLiteral("Saved 00:00:00")));
    row->addWidget(saved_);
    savedTimer_ = new QTimer(this);
    savedTimer_->setSingleShot(true);
    savedTimer_->setInterval(4000);
    connect(savedTimer_, &QTimer::timeout, saved_, &QLabel::clear);
    row->addStretch(1);
    for (const char* name : layout.buttons) {
      QPushButton* b = binder_.button(this, name, {});
      b->setAutoDefault(false);
      row->addWidget(b);
    }
    outer->addSpacing(6);
    outer->addLayout(row);
  }

  for (const ButtonGuard& guard : layout.guards)
    binder_.intercept(guard.button, [this, &guard] { runGuard(guard); });

  bridge_.onControl = [this](const std::string& name, const core::ControlState& state) {
    applyControl(name, state);
  };
  bridge_.onWindow = [this](const WindowSnapshot& w) { applyWindow(w); };
  bridge_.attach();
}

SettingsWindowView::~SettingsWindowView() {
  // The widgets go after the bridge: a list that loses the focus as it is destroyed may still
  // report a selection, which must not reach a bridge that is already gone.
  for (QObject* child : findChildren<QObject*>()) child->blockSignals(true);
}

void SettingsWindowView::runGuard(const ButtonGuard& guard) {
  auto select = layout_.select;
  std::string button = guard.button;
  auto ask = guard.ask;
  auto clickIt = [select, button](station::Station& s) {
    if (core::Control* c = select(s).find(button)) c->click();
  };
  if (guard.kind == ButtonGuard::Kind::Check) {
    // Checked and clicked in one engine task: nothing the operator types in between slips by.
    const bool saves = layout_.saveButton && button == layout_.saveButton;
    bridge_.request([this, ask, clickIt, saves](station::Station& s) -> std::function<void()> {
      std::string fault = ask(s);
      if (fault.empty()) {
        clickIt(s);
        if (saves) return [this] { showSaved(); };
        return {};
      }
      return [this, fault] { TellOperator(this, windowTitle(), ToQt(fault)); };
    });
    return;
  }
  bridge_.request([this, ask, clickIt](station::Station& s) -> std::function<void()> {
    std::string question = ask(s);
    if (question.empty()) return {};
    return [this, ask, clickIt, question] {
      AskOperator(this, windowTitle(), ToQt(question), [this, ask, clickIt, question] {
        // Clicked only if the question still stands (the radios may have changed meanwhile).
        bridge_.request([ask, clickIt, question](station::Station& s) -> std::function<void()> {
          if (ask(s) == question) clickIt(s);
          return {};
        });
      });
    };
  });
}

void SettingsWindowView::showSaved() {
  if (!saved_) return;
  saved_->setText(QStringLiteral("Saved ") +
                  QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
  savedTimer_->start();
}

QWidget* SettingsWindowView::buildGroup(const FieldGroup& group) {
  QWidget* box = nullptr;
  if (group.frameControl) {
    box = binder_.frame(this, group.frameControl, {});
  } else if (group.frameTitle) {
    auto* fixed = new QGroupBox(QLatin1String(group.frameTitle), this);
    if (group.frameToolTip) fixed->setToolTip(QLatin1String(group.frameToolTip));
    box = fixed;
  } else {
    box = new QWidget(this);
  }
  QFormLayout* form = newForm(box);
  if (!group.frameControl && !group.frameTitle) form->setContentsMargins(0, 0, 0, 0);
  for (const FieldRow& row : group.rows) addRow(form, box, row);
  return box;
}

void SettingsWindowView::addRow(QFormLayout* form, QWidget* parent, const FieldRow& row) {
  QWidget* field = makeField(parent, row);
  QWidget* shown = field;
  if (row.unit) {
    // The unit is part of the layout, never of the text the engine reads.
    shown = new QWidget(parent);
    auto* line = new QHBoxLayout(shown);
    line->setContentsMargins(0, 0, 0, 0);
    field->setParent(shown);
    line->addWidget(field);
    auto* unit = new QLabel(QLatin1String(row.unit), shown);
    line->addWidget(unit);
    line->addStretch(1);
  }
  QLabel* label = nullptr;
  if (row.labelControl) {
    label = binder_.label(parent, row.labelControl, {});
  } else if (row.labelText) {
    label = new QLabel(QLatin1String(row.labelText), parent);
  }
  if (!label) {
    form->addRow(shown);
    return;
  }
  label->setBuddy(field);
  form->addRow(label, shown);
}

QWidget* SettingsWindowView::makeField(QWidget* parent, const FieldRow& row) {
  const char* name = row.control;
  switch (row.kind) {
    case FieldKind::Text: {
      QLineEdit* edit = binder_.textBox(parent, name, {});
      if (row.maxLength > 0) edit->setMaxLength(row.maxLength);
      if (row.widthChars > 0) edit->setFixedWidth(fieldWidth(edit, row.widthChars));
      return edit;
    }
    case FieldKind::List: {
      QComboBox* list = binder_.comboBox(parent, name, {});
      makeTypable(list, name);
      if (row.digitsOnly)
        list->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,4}")), list));
      if (row.widthChars > 0) list->setMinimumContentsLength(row.widthChars);
      return list;
    }
    case FieldKind::Check:
      return binder_.checkBox(parent, name, {});
    case FieldKind::Button: {
      QPushButton* b = binder_.button(parent, name, {});
      b->setAutoDefault(false);
      b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);  // a button, not a bar
      return b;
    }
    case FieldKind::Box: {
      QLabel* box = binder_.label(parent, name, {});
      box->setFrameShape(QFrame::Box);
      box->setWordWrap(true);
      box->setMinimumSize(fieldWidth(box, 32), box->fontMetrics().height() * 2);
      if (row.lines <= 0) return box;
      // A fixed height: a longer text scrolls instead of growing the window.
      box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      auto* area = new QScrollArea(parent);
      area->setWidget(box);
      area->setWidgetResizable(true);
      area->setFrameShape(QFrame::NoFrame);
      area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      area->setFixedHeight(box->fontMetrics().lineSpacing() * row.lines + 2 * box->frameWidth() +
                           4);
      return area;
    }
  }
  return nullptr;
}

void SettingsWindowView::makeTypable(QComboBox* list, const std::string& control) {
  list->setEditable(true);
  list->setInsertPolicy(QComboBox::NoInsert);  // typed text is the model's, not a new item
  list->setCompleter(nullptr);                 // what is typed is exactly what the model gets
  QObject::connect(list->lineEdit(), &QLineEdit::textEdited, list,
                   [this, control](const QString& text) {
                     bridge_.act(control, [t = FromQt(text)](core::Control& c) { c.setText(t); });
                   });
  lists_[control] = list;
}

void SettingsWindowView::applyControl(const std::string& name, const core::ControlState& state) {
  binder_.apply(name, state);
  auto it = lists_.find(name);
  if (it == lists_.end()) return;
  // A text that is not one of the items selects none, which blanks the field: show it anyway.
  QComboBox* list = it->second;
  QSignalBlocker block(list);
  QString text = ToQt(state.text);
  if (list->currentText() != text) list->setEditText(text);
}

void SettingsWindowView::applyWindow(const WindowSnapshot& w) {
  setWindowTitle(ToQt(w.caption));
  if (w.visible == isVisible()) return;
  if (w.visible) {
    show();  // the first time over the main window, later where it was left
    raise();
    activateWindow();
    return;
  }
  QPoint at = pos();
  hide();
  move(at);  // an explicit position: the next show keeps it instead of centring again
}

void SettingsWindowView::reject() {
  if (layout_.closeButton) {
    bridge_.act(layout_.closeButton, [](core::Control& c) { c.click(); });
  } else {
    bridge_.actOnWindow([](core::Window& w) { w.hide(); });
  }
}

void SettingsWindowView::closeEvent(QCloseEvent* event) {
  event->ignore();  // the model hides the window, and the view follows
  reject();
}

std::vector<std::unique_ptr<SettingsWindowView>> CreateSettingsViews(EngineHost& host,
                                                                     QWidget* owner) {
  std::vector<std::unique_ptr<SettingsWindowView>> views;
  for (const SettingsLayout& layout : SettingsLayouts())
    views.push_back(std::make_unique<SettingsWindowView>(host, layout, owner));
  return views;
}

}  // namespace vexo::ui
