// Questions and notices the views put to the operator: window-modal message boxes that do not
// block the GUI thread (the engine's changes keep arriving while a box is open). Each box
// deletes itself when answered.
#pragma once

#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

namespace vexo::ui {

// Asks `text` over `parent` with Yes/No (No is the default); `onYes` runs on Yes.
// The box's objectName is "Question".
QMessageBox* AskOperator(QWidget* parent, const QString& title, const QString& text,
                         std::function<void()> onYes);
// Shows `text` with OK. The box's objectName is "Notice".
QMessageBox* TellOperator(QWidget* parent, const QString& title, const QString& text);

}  // namespace vexo::ui
