// HelpView: the help files shown inside the program, for desktops where no viewer opens
// them. A plain read-only text view of one file (UTF-8, or Latin-1 when it is not UTF-8),
// with a "Close" button; it shows the last file asked for.
#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace vexo::ui {

class HelpView : public QDialog {
  Q_OBJECT

 public:
  explicit HelpView(QWidget* parent = nullptr);
  // Loads `path` and shows the window; false (and nothing shown) when it cannot be read.
  bool showFile(const QString& path);
  QString text() const;

 private:
  QPlainTextEdit* text_;
};

}  // namespace vexo::ui
