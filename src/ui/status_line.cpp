/*
 * Keeps the full lines in lines_ and a copy cut to the current width in shown_, which is what
 * paintEvent draws. Changes of text, width or font all lead to fit(), which requests a repaint
 * only if the visible text differs.
 */
#include "ui/status_line.h"

#include <QEvent>
#include <QPainter>

namespace vexo::ui {

namespace {

constexpr int kMargin = 2;  // pixels round the text

}  // namespace

StatusLine::StatusLine(int rows, QWidget* parent) : QWidget(parent), rows_(rows) {
  // As wide as the bar gives, never asking for more: the lines fit themselves.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize StatusLine::sizeHint() const {
  // With line spacing 15 and 4 rows the height is 64, however many lines are set.
  return {0, fontMetrics().lineSpacing() * rows_ + 2 * kMargin};
}

QSize StatusLine::minimumSizeHint() const {
  return sizeHint();
}

void StatusLine::setLines(const QStringList& lines) {
  if (lines == lines_) return;
  lines_ = lines;
  const QString whole = lines_.join(QLatin1Char('\n'));
  if (toolTip() != whole) setToolTip(whole);
  fit();
}

void StatusLine::fit() {
  const int width = contentsRect().width() - 2 * kMargin;
  const QFontMetrics fm = fontMetrics();
  QStringList shown;
  // With no usable width yet, the line is kept whole instead of being elided away.
  for (const QString& l : lines_)
    shown << (width > 0 ? fm.elidedText(l, Qt::ElideMiddle, width) : l);
  if (shown == shown_) return;
  shown_ = shown;
  update();
}

void StatusLine::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fit();
}

void StatusLine::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    updateGeometry();  // the height follows the font
    fit();
  }
}

void StatusLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().color(QPalette::WindowText));
  const QFontMetrics fm = fontMetrics();
  const QRect r = contentsRect();
  // drawText() at a point takes the baseline, so the first line starts one ascent below the
  // margin.
  int baseline = r.top() + kMargin + fm.ascent();
  for (const QString& line : shown_) {
    p.drawText(QPoint(r.left() + kMargin, baseline), line);
    baseline += fm.lineSpacing();
  }
}

}  // namespace vexo::ui
