#include "ui/sky_view.h"

#include <QPainter>
#include <QPainterPath>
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
  if (!std::isfinite(az) || !std::isfinite(el) || el < 0 || el > 90) return false;
  az = std::fmod(az, 360.0);
  if (az < 0) az += 360;
  SkyPoint p{az, el};
  if (!points_.empty() && points_.back() == p) return false;
  points_.push_back(p);
  return true;
}

QPointF SkyPlotPoint(const SkyPoint& p, QPointF centre, double radius) {
  const double r = radius * (90 - std::clamp(p.el, 0.0, 90.0)) / 90;
  const double a = p.az * std::numbers::pi / 180;
  return {centre.x() + r * std::sin(a), centre.y() - r * std::cos(a)};
}

SkyView::SkyView(QWidget* parent) : QWidget(parent) {
  setToolTip(QStringLiteral(
      "Sky view: the current pass (blue) and the position last sent to the rotor (red)."));
}

void SkyView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QFontMetrics fm = fontMetrics();
  const double margin = fm.height() + 2;
  const double radius = std::max(4.0, std::min(width(), height()) / 2.0 - margin);
  const QPointF c(width() / 2.0, height() / 2.0);

  p.setPen(QPen(palette().color(QPalette::Mid), 1));
  p.setBrush(palette().color(QPalette::Base));
  p.drawEllipse(c, radius, radius);
  p.setBrush(Qt::NoBrush);
  for (double el : {30.0, 60.0}) {
    double r = radius * (90 - el) / 90;
    p.drawEllipse(c, r, r);
  }
  p.drawLine(QPointF(c.x() - radius, c.y()), QPointF(c.x() + radius, c.y()));
  p.drawLine(QPointF(c.x(), c.y() - radius), QPointF(c.x(), c.y() + radius));

  p.setPen(palette().color(QPalette::WindowText));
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

  // The rotor's mark first: the track stays visible where they meet.
  if (const auto& rotor = track_.rotor()) {
    QPointF at = SkyPlotPoint(*rotor, c, radius);
    p.setPen(QPen(QColor(200, 0, 0), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(at, 5, 5);
    p.drawLine(at - QPointF(8, 0), at + QPointF(8, 0));
    p.drawLine(at - QPointF(0, 8), at + QPointF(0, 8));
  }
  const auto& points = track_.points();
  if (!points.empty()) {
    QPainterPath path(SkyPlotPoint(points.front(), c, radius));
    for (const SkyPoint& pt : points) path.lineTo(SkyPlotPoint(pt, c, radius));
    p.setPen(QPen(QColor(0, 0, 255), 2));
    p.drawPath(path);
    p.setBrush(QColor(0, 0, 255));
    p.drawEllipse(SkyPlotPoint(points.back(), c, radius), 3, 3);
  }
}

}  // namespace vexo::ui
