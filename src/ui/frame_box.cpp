/*
 * Paints the frame from a stored picture, redrawn when the current looks differ from those it was
 * drawn with.
 */
#include "ui/frame_box.h"

#include <QPainter>
#include <QStyleOptionGroupBox>
#include <QStylePainter>

namespace vexo::ui {

FrameBox::Looks FrameBox::looks() const {
  return {size(),  devicePixelRatioF(), title(),         font(), palette().cacheKey(),
          style(), isEnabled(),         isActiveWindow()};
}

void FrameBox::paintEvent(QPaintEvent* event) {
  // Looks holds no check state, so a stored picture would not follow the tick.
  if (isCheckable()) {
    QGroupBox::paintEvent(event);
    return;
  }
  const Looks now = looks();
  if (picture_.isNull() || !(now == drawn_)) {
    // Sized in device pixels: 200 x 100 at ratio 1.5 needs 300 x 150 to stay sharp.
    picture_ = QPixmap((QSizeF(now.size) * now.ratio).toSize());
    picture_.setDevicePixelRatio(now.ratio);
    picture_.fill(Qt::transparent);
    QStylePainter p(&picture_, this);
    p.setFont(font());  // a painter on a picture starts with the application's font
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    p.drawComplexControl(QStyle::CC_GroupBox, option);
    drawn_ = now;
  }
  QPainter(this).drawPixmap(0, 0, picture_);
}

}  // namespace vexo::ui
