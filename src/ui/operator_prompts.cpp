/*
 * Opens message boxes that return to the caller at once and give their answer later through a
 * signal. The caller gets a pointer to a box that deletes itself on closing, so one who keeps it
 * needs a QPointer.
 */
#include "ui/operator_prompts.h"

#include <QMessageBox>
#include <QPushButton>

namespace vexo::ui {

QMessageBox* AskOperator(QWidget* parent, const QString& title, const QString& text,
                         std::function<void()> onYes) {
  auto* box = new QMessageBox(QMessageBox::Question, title, text,
                              QMessageBox::Yes | QMessageBox::No, parent);
  box->setObjectName(QStringLiteral("Question"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setDefaultButton(QMessageBox::No);  // a stray Enter must not delete or quit
  QObject::connect(box, &QMessageBox::finished, box, [box, onYes = std::move(onYes)](int) {
    // finished() also comes after "No" or Escape, so the clicked button is checked; an empty onYes
    // is skipped.
    if (box->clickedButton() == box->button(QMessageBox::Yes) && onYes) onYes();
  });
  box->open();
  return box;
}

QMessageBox* TellOperator(QWidget* parent, const QString& title, const QString& text) {
  auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
  box->setObjectName(QStringLiteral("Notice"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
  return box;
}

}  // namespace vexo::ui
