// FrameBox: a group box (a window's frame with its caption) that keeps its drawn frame as a
// picture.
//
// The fields inside a frame change every second while tracking, and a field does not cover
// its whole rectangle: for each change the style drew the frame under it again (its border
// from a picture file and its caption). The picture is drawn again only when something it
// shows changes: size, caption, font, palette, style, enabled state or window activation.
// A checkable box is drawn as a plain group box.
#pragma once

#include <QFont>
#include <QGroupBox>
#include <QPixmap>
#include <QString>

class QStyle;

namespace vexo::ui {

class FrameBox : public QGroupBox {
  Q_OBJECT

 public:
  using QGroupBox::QGroupBox;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // What the picture shows besides the box's own drawing.
  struct Looks {
    QSize size;
    qreal ratio = 0;
    QString title;
    QFont font;
    qint64 palette = 0;
    const QStyle* style = nullptr;
    bool enabled = false, active = false;
    bool operator==(const Looks&) const = default;
  };
  Looks looks() const;

  QPixmap picture_;
  Looks drawn_;
};

}  // namespace vexo::ui
