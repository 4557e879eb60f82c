// SkyView: a small polar plot of the sky in the main window, azimuth round the rim (north
// up, east right) and elevation inward (horizon at the rim, zenith in the centre). It shows
// the track of the current pass as the tracking angles arrive and the position last sent to
// the rotor.
//
// SkyTrack is the plot's model (plain data, no painting): the pass's points, cleared when the
// satellite changes, and the rotor's position. SkyPlotPoint maps a direction to the plot.
//
// While tracking a point comes every second and the rotor moves every few: the view keeps the
// plot's grid and the track drawn so far as pictures, draws only a new point's segment onto
// the track, and repaints only the part of the plot that changed. A long pass costs no more
// per reading than a short one.
#pragma once

#include <QPixmap>
#include <QPointF>
#include <QWidget>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vexo::ui {

struct SkyPoint {
  double az = 0;  // degrees, 0..360 clockwise from north
  double el = 0;  // degrees, 0 (horizon) .. 90 (zenith)
  bool operator==(const SkyPoint&) const = default;
};

class SkyTrack {
 public:
  // A new satellite name starts a new pass (returns true); the same name keeps the track.
  bool setSatellite(const std::string& name);
  // A tracking reading. Readings below the horizon, out of range or repeating the last point
  // are not part of the track. Returns whether a point was added.
  bool addReading(double az, double el);
  void setRotor(std::optional<SkyPoint> rotor) { rotor_ = rotor; }

  const std::string& satellite() const { return satellite_; }
  const std::vector<SkyPoint>& points() const { return points_; }
  const std::optional<SkyPoint>& rotor() const { return rotor_; }

 private:
  std::string satellite_;
  std::vector<SkyPoint> points_;
  std::optional<SkyPoint> rotor_;
};

// Where direction `p` lies on a plot of `radius` around `centre` (elevations outside 0..90
// are held to the rim or the centre).
QPointF SkyPlotPoint(const SkyPoint& p, QPointF centre, double radius);

class SkyView : public QWidget {
  Q_OBJECT

 public:
  explicit SkyView(QWidget* parent = nullptr);
  const SkyTrack& track() const { return track_; }

  // The model's changes, each repainting what it changes.
  void setSatellite(const std::string& name);
  void addReading(double az, double el);
  void setRotor(std::optional<SkyPoint> rotor);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Plot {
    QPointF centre;
    double radius;
  };
  Plot plot() const;
  QRect around(const SkyPoint& p, int reach) const;  // the pixels within reach of a point
  QPixmap layer() const;                             // an empty picture of the widget's size
  void drawGrid();
  void drawTrack();  // the points not yet on the track's picture
  void forgetPictures();

  SkyTrack track_;
  QPixmap grid_;           // rim, rings, cross and compass letters
  QPixmap trail_;          // the track's segments, transparent elsewhere
  std::size_t drawn_ = 0;  // points already on trail_
};

}  // namespace vexo::ui
