// StatusLine: the main window's status lines (link, radios, rotor), drawn by the widget
// itself.
//
// Each line is fitted to the width: a line too long loses its middle (a long device path),
// never its end (the state), and the tooltip holds the lines whole. The widget's size never
// depends on its text, so new lines only repaint it: a label in the status bar would have the
// bar and the window laid out anew at each change, which while tracking is every second.
#pragma once

#include <QStringList>
#include <QWidget>

namespace vexo::ui {

class StatusLine : public QWidget {
  Q_OBJECT

 public:
  // rows: how many lines it has room for.
  explicit StatusLine(int rows, QWidget* parent = nullptr);

  // Shows `lines`; the same lines again do nothing.
  void setLines(const QStringList& lines);
  const QStringList& lines() const { return lines_; }
  // The lines as shown, fitted to the width, one per text line.
  QString text() const { return shown_.join(QLatin1Char('\n')); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void fit();

  int rows_;
  QStringList lines_;
  QStringList shown_;
};

}  // namespace vexo::ui
