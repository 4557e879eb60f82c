/*
 * Keeps the current pass and the rotor position in a SkyTrack and paints them as a polar plot.
 * Each setter changes the track and invalidates only the pixels affected; paintEvent then brings
 * the cached grid and trail pictures up to date and lays rotor mark and end dot between and over
 * them. drawn_ counts the points already handled for trail_, so it must return to 0 whenever that
 * picture is dropped. Both pictures depend on size, pixel ratio and font, which is why such
 * changes go through forgetPictures().
 */
#include "ui/sky_view.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace vexo::ui {

bool SkyTrack::setSatellite(const std::string& name) {
  if (name == satellite_) return false;
  satellite_ = name;
  points_.clear();
  return true;
}

bool SkyTrack::addReading(double az, double el) {
  // NaN compares false with both bounds, so the finite test has to catch it.
  if (!std::isfinite(az) || !std::isfinite(el) || el < 0 || el > 90) return false;
  // fmod keeps the sign: 725 becomes 5, while -10 stays -10 and needs the added 360 to become 350.
  // Wrapping before the repeat test makes 360 after 0 at the same elevation a repeat.
  az = std::fmod(az, 360.0);
  if (az < 0) az += 360;
  SkyPoint p{az, el};
  if (!points_.empty() && points_.back() == p) return false;
  points_.push_back(p);
  return true;
}

QPointF SkyPlotPoint(const SkyPoint& p, QPointF centre, double radius) {
  // Distance from the centre grows evenly as elevation falls. With radius 90, az 90 and el 30, r
  // is 60 and the point lies 60 to the right of the centre; y is subtracted because widget y grows
  // downward.
  const double r = radius * (90 - std::clamp(p.el, 0.0, 90.0)) / 90;
  const double a = p.az * std::numbers::pi / 180;
  return {centre.x() + r * std::sin(a), centre.y() - r * std::cos(a)};
}

namespace {

constexpr int kTrackWidth = 2;
constexpr int kEndDot = 3;    // radius of the newest point's dot
constexpr int kRotorArm = 8;  // half the rotor mark's cross

QColor trackColour() {
  return QColor(0, 0, 255);
}

QPen trackPen() {
  QPen pen(trackColour(), kTrackWidth);
  pen.setCapStyle(Qt::RoundCap);  // segments drawn one by one join as one line
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

}  // namespace

SkyView::SkyView(QWidget* parent) : QWidget(parent) {
  setToolTip(QStringLiteral(
      "Sky view: the current pass (blue) and the position last sent to the rotor (red)."));
}

SkyView::Plot SkyView::plot() const {
  const double margin = fontMetrics().height() + 2;
  // The margin leaves a text height for the compass letters; the floor of 4 keeps the radius
  // positive in a tiny widget.
  return {QPointF(width() / 2.0, height() / 2.0),
          std::max(4.0, std::min(width(), height()) / 2.0 - margin)};
}

QRect SkyView::around(const SkyPoint& p, int reach) const {
  const Plot pl = plot();
  const QPointF at = SkyPlotPoint(p, pl.centre, pl.radius);
  return QRectF(at.x() - reach, at.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
}

void SkyView::setSatellite(const std::string& name) {
  if (!track_.setSatellite(name)) return;
  // drawTrack() only adds segments, so the old pass would stay visible unless its picture is
  // dropped.
  trail_ = QPixmap();
  drawn_ = 0;
  update();
}

void SkyView::addReading(double az, double el) {
  const std::size_t before = track_.points().size();
  if (!track_.addReading(az, el)) return;
  // The new segment and the end dot, which moves from the last point to the new one.
  const int reach = kEndDot + kTrackWidth + 1;
  // Uniting two QRects gives their bounding rectangle, which also covers the straight segment
  // between the points.
  QRect changed = around(track_.points().back(), reach);
  if (before > 0) changed |= around(track_.points()[before - 1], reach);
  update(changed);
}

void SkyView::setRotor(std::optional<SkyPoint> rotor) {
  if (rotor == track_.rotor()) return;
  const int reach = kRotorArm + 2;
  // The old mark's area has to be taken before setRotor() overwrites the position it is computed
  // from.
  if (const auto& old = track_.rotor()) update(around(*old, reach));
  track_.setRotor(rotor);
  if (rotor) update(around(*rotor, reach));
}

void SkyView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  forgetPictures();
}

void SkyView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::StyleChange:
      forgetPictures();
      update();
      break;
    default:
      break;
  }
}

void SkyView::forgetPictures() {
  grid_ = QPixmap();
  trail_ = QPixmap();
  drawn_ = 0;
}

QPixmap SkyView::layer() const {
  const qreal ratio = devicePixelRatioF();
  // Sized in device pixels but painted in widget coordinates: 200 x 200 at ratio 1.5 gives 300 x
  // 300 pixels. A new pixmap's content is undefined, hence the fill.
  QPixmap pm((QSizeF(size()) * ratio).toSize());
  pm.setDevicePixelRatio(ratio);
  pm.fill(Qt::transparent);
  return pm;
}

void SkyView::drawGrid() {
  grid_ = layer();
  QPainter p(&grid_);
  p.setRenderHint(QPainter::Antialiasing);
  const QFontMetrics fm = fontMetrics();
  const double margin = fm.height() + 2;
  const auto [c, radius] = plot();

  p.setPen(QPen(palette().color(QPalette::Mid), 1));
  p.setBrush(palette().color(QPalette::Base));
  p.drawEllipse(c, radius, radius);
  p.setBrush(Qt::NoBrush);
  for (double el : {30.0, 60.0}) {
    // The 30° ring falls at two thirds of the radius and the 60° ring at one third, the same scale
    // as SkyPlotPoint().
    double r = radius * (90 - el) / 90;
    p.drawEllipse(c, r, r);
  }
  p.drawLine(QPointF(c.x() - radius, c.y()), QPointF(c.x() + radius, c.y()));
  p.drawLine(QPointF(c.x(), c.y() - radius), QPointF(c.x(), c.y() + radius));

  p.setPen(palette().color(QPalette::WindowText));
  p.setFont(font());
  const struct {
    const char* text;
    double az;
  } marks[] = {{"N", 0}, {"E", 90}, {"S", 180}, {"W", 270}};
  for (const auto& m : marks) {
    const double a = m.az * std::numbers::pi / 180, r = radius + margin / 2;
    QPointF at(c.x() + r * std::sin(a), c.y() - r * std::cos(a));
    QRectF box(at.x() - fm.height() / 2.0, at.y() - fm.height() / 2.0, fm.height(), fm.height());
    p.drawText(box, Qt::AlignCenter, QString::fromLatin1(m.text));
  }
}

void SkyView::drawTrack() {
  const auto& points = track_.points();
  if (trail_.isNull()) {
    trail_ = layer();
    drawn_ = 0;
  }
  if (drawn_ >= points.size()) return;
  QPainter p(&trail_);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(trackPen());
  const auto [c, radius] = plot();
  // Segment i joins points i-1 and i. A first point draws nothing yet sets drawn_ to 1; with 5
  // handled and 6 present, only the segment from points[4] to points[5] is added.
  for (std::size_t i = std::max<std::size_t>(drawn_, 1); i < points.size(); ++i)
    p.drawLine(SkyPlotPoint(points[i - 1], c, radius), SkyPlotPoint(points[i], c, radius));
  drawn_ = points.size();
}

void SkyView::paintEvent(QPaintEvent*) {
  // The pixel ratio can change without a resize, for instance on a move to another screen, so it
  // is compared at each paint.
  if (!grid_.isNull() && grid_.devicePixelRatio() != devicePixelRatioF()) forgetPictures();
  if (grid_.isNull()) drawGrid();
  drawTrack();
  QPainter p(this);
  p.drawPixmap(0, 0, grid_);
  const auto [c, radius] = plot();
  p.setRenderHint(QPainter::Antialiasing);
  // The rotor's mark under the track: the track stays visible where they meet.
  if (const auto& rotor = track_.rotor()) {
    QPointF at = SkyPlotPoint(*rotor, c, radius);
    p.setPen(QPen(QColor(200, 0, 0), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(at, 5, 5);
    p.drawLine(at - QPointF(kRotorArm, 0), at + QPointF(kRotorArm, 0));
    p.drawLine(at - QPointF(0, kRotorArm), at + QPointF(0, kRotorArm));
  }
  p.drawPixmap(0, 0, trail_);
  // The dot moves with each new point, so it is painted on the widget and not into trail_, where
  // the old one would remain. It is also all that shows of a track with a single point.
  if (const auto& points = track_.points(); !points.empty()) {
    p.setPen(trackPen());
    p.setBrush(trackColour());
    p.drawEllipse(SkyPlotPoint(points.back(), c, radius), kEndDot, kEndDot);
  }
}

}  // namespace vexo::ui
