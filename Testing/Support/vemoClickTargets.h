#ifndef vemoClickTargets_h
#define vemoClickTargets_h

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPoint>

#include <vtkCamera.h>

#include "vemoCameraProjection.h"
#include "vemoPhantomCase.h"
#include "vemoVesselTree.h"

// Where to click into drawn views, for the tests and benchmarks that click:
// where a vessel shows without anything in front of it and where the liver's
// surface faces the camera, worked out from the camera and the phantom's
// samples alone, and colour comparisons that survive shading.
namespace vemo
{
namespace clicktesting
{
inline Point3D
MakePoint(double x, double y, double z)
{
  Point3D p;
  p[0] = x;
  p[1] = y;
  p[2] = z;
  return p;
}

/** A vessel sample whose sphere is drawn at a pixel of the view with no
 * sample of another vessel drawn near it (so the vessel shown there is
 * certain), and its distance from the camera. */
struct VesselTarget
{
  int vesselId = 0;
  PhantomSample sample;
  QPoint pixel;
  /** Radius of the sample's sphere on the screen, in pixels. */
  double radius = 0.0;
};

/** The thickest sample (away from its vessel's ends) that nothing hides and
 * nothing crowds: no sample of another vessel projects within the two radii
 * plus `clearance` pixels of it unless it lies behind it by more than both
 * radii, and it is that far from the window's edge. Vessel `exclude` is not
 * chosen. None when no sample is so. */
inline std::optional<VesselTarget>
FindLoneVessel(const PhantomTree & tree,
               vtkCamera * camera,
               int width,
               int height,
               int exclude = -1,
               double clearance = 2.0)
{
  double eye[3];
  double focal[3];
  double up[3];
  camera->GetPosition(eye);
  camera->GetFocalPoint(focal);
  camera->GetViewUp(up);
  Vector3D direction;
  Vector3D upVector;
  for (int i = 0; i < 3; ++i)
  {
    direction[i] = focal[i] - eye[i];
    upVector[i] = up[i];
  }
  direction.Normalize();
  Vector3D right = itk::CrossProduct(direction, upVector);
  right.Normalize();
  struct Disc
  {
    int vessel;
    std::size_t index;
    double x, y, radius, depth, mm;
  };
  std::vector<Disc> discs;
  for (const PhantomVessel & vessel : tree.vessels)
  {
    for (std::size_t i = 0; i < vessel.samples.size(); ++i)
    {
      const PhantomSample & s = vessel.samples[i];
      Point3D p;
      p[0] = s.x;
      p[1] = s.y;
      p[2] = s.z;
      const auto xy = TestCamera::Project(camera, width, height, p);
      const auto edge = TestCamera::Project(camera, width, height, p + right * (0.5 * s.diameter));
      double depth = 0.0;
      for (int r = 0; r < 3; ++r)
      {
        depth += (p[r] - eye[r]) * direction[r];
      }
      discs.push_back(
        { vessel.id, i, xy[0], xy[1], std::hypot(edge[0] - xy[0], edge[1] - xy[1]), depth, 0.5 * s.diameter });
    }
  }
  std::optional<VesselTarget> best;
  double bestDiameter = 0.0;
  for (const PhantomVessel & vessel : tree.vessels)
  {
    if (vessel.id == exclude)
    {
      continue;
    }
    for (std::size_t i = 2; i + 2 < vessel.samples.size(); ++i)
    {
      const PhantomSample & sample = vessel.samples[i];
      if (sample.diameter <= bestDiameter)
      {
        continue;
      }
      const auto own = *std::find_if(
        discs.begin(), discs.end(), [&](const Disc & d) { return d.vessel == vessel.id && d.index == i; });
      const double margin = own.radius + clearance;
      if (own.radius < 1.5 || own.x < margin || own.y < margin || own.x > width - margin || own.y > height - margin)
      {
        continue;
      }
      const bool alone =
        std::none_of(discs.begin(),
                     discs.end(),
                     [&](const Disc & d)
                     {
                       return d.vessel != vessel.id &&
                              std::hypot(d.x - own.x, d.y - own.y) < own.radius + d.radius + clearance &&
                              d.depth <= own.depth + own.mm + d.mm;
                     });
      if (alone)
      {
        bestDiameter = sample.diameter;
        best = VesselTarget{ vessel.id,
                             sample,
                             QPoint(static_cast<int>(std::floor(own.x)), static_cast<int>(std::floor(own.y))),
                             own.radius };
      }
    }
  }
  return best;
}

/** Distance between the hues of a drawn pixel and of a colour (components
 * in 0..1): each without its grey part (the smallest component), divided by
 * the sum of the rest. Shading darkens a colour and a specular highlight adds
 * grey, neither moves this. Infinite for a grey pixel or colour. */
inline double
ChromaDistance(const QColor & pixel, double r, double g, double b)
{
  const double p[3] = { pixel.redF(), pixel.greenF(), pixel.blueF() };
  const double w[3] = { r, g, b };
  const double pMin = std::min({ p[0], p[1], p[2] });
  const double wMin = std::min({ w[0], w[1], w[2] });
  const double pSum = p[0] + p[1] + p[2] - 3.0 * pMin;
  const double wSum = w[0] + w[1] + w[2] - 3.0 * wMin;
  if (pSum <= 0.02 || wSum <= 0.02)
  {
    return std::numeric_limits<double>::infinity();
  }
  double squared = 0.0;
  for (int i = 0; i < 3; ++i)
  {
    const double d = (p[i] - pMin) / pSum - (w[i] - wMin) / wSum;
    squared += d * d;
  }
  return std::sqrt(squared);
}

/** The smallest ChromaDistance of the pixels of the target's tube around
 * its centre (a square of 0.6 radius): a tube is drawn in facets, and the one
 * with the specular highlight loses its hue to white. */
inline double
BestChromaDistance(const QImage & picture, const VesselTarget & target, double r, double g, double b)
{
  const int reach = std::max(1, static_cast<int>(0.6 * target.radius));
  double best = std::numeric_limits<double>::infinity();
  for (int dy = -reach; dy <= reach; ++dy)
  {
    for (int dx = -reach; dx <= reach; ++dx)
    {
      best = std::min(best, ChromaDistance(picture.pixelColor(target.pixel + QPoint(dx, dy)), r, g, b));
    }
  }
  return best;
}
/** World centres of the liver's boundary voxels (in the mask, with a face neighbour outside). */
inline std::vector<Point3D>
BoundaryVoxels(const vemo::PhantomVolume & volume)
{
  std::vector<Point3D> boundary;
  const auto inside = [&](int i, int j, int k)
  {
    return i >= 0 && j >= 0 && k >= 0 && i < volume.size[0] && j < volume.size[1] && k < volume.size[2] &&
           volume.liver[volume.Index(i, j, k)] != 0;
  };
  for (int k = 0; k < volume.size[2]; ++k)
  {
    for (int j = 0; j < volume.size[1]; ++j)
    {
      for (int i = 0; i < volume.size[0]; ++i)
      {
        if (inside(i, j, k) && (!inside(i - 1, j, k) || !inside(i + 1, j, k) || !inside(i, j - 1, k) ||
                                !inside(i, j + 1, k) || !inside(i, j, k - 1) || !inside(i, j, k + 1)))
        {
          boundary.push_back(MakePoint(volume.origin[0] + i * volume.spacing[0],
                                       volume.origin[1] + j * volume.spacing[1],
                                       volume.origin[2] + k * volume.spacing[2]));
        }
      }
    }
  }
  return boundary;
}

inline double
DistanceToNearest(const std::vector<Point3D> & points, const Point3D & p)
{
  double best = std::numeric_limits<double>::infinity();
  for (const Point3D & q : points)
  {
    best = std::min(best, q.EuclideanDistanceTo(p));
  }
  return best;
}

/** Pixels of the 3D view where the liver's surface faces the camera: around
 * the liver's projected centre, each the projection of the boundary voxel
 * nearest to the camera among those projecting near there. */
inline std::vector<QPoint>
LiverPixels(const std::vector<Point3D> & boundary, vtkCamera * camera, int width, int height)
{
  Point3D centre = MakePoint(0, 0, 0);
  for (const Point3D & p : boundary)
  {
    for (int i = 0; i < 3; ++i)
    {
      centre[i] += p[i] / boundary.size();
    }
  }
  double eye[3];
  camera->GetPosition(eye);
  const Point3D camera3 = MakePoint(eye[0], eye[1], eye[2]);
  const auto c = vemo::TestCamera::Project(camera, width, height, centre);
  const std::pair<double, double> offsets[] = { { -0.06, -0.06 }, { 0.06, -0.06 }, { -0.06, 0.06 }, { 0.06, 0.06 } };
  std::vector<QPoint> pixels;
  for (const auto & [dx, dy] : offsets)
  {
    const double x = c[0] + dx * width;
    const double y = c[1] + dy * height;
    double nearest = std::numeric_limits<double>::infinity();
    QPoint pixel(-1, -1);
    for (const Point3D & p : boundary)
    {
      const auto xy = vemo::TestCamera::Project(camera, width, height, p);
      const double depth = p.EuclideanDistanceTo(camera3);
      if (std::hypot(xy[0] - x, xy[1] - y) < 4.0 && depth < nearest)
      {
        nearest = depth;
        pixel = QPoint(static_cast<int>(std::floor(xy[0])), static_cast<int>(std::floor(xy[1])));
      }
    }
    pixels.push_back(pixel);
  }
  return pixels;
}

/** The vessels of a tree with their samples, as the phantom describes its own. */
inline PhantomTree
TreeOf(const VesselTreeHandle & tree)
{
  PhantomTree result;
  VesselTreeIteratorHandle it(tree->preorderIterator());
  while (it->hasNext())
  {
    const VesselHandle vessel = it->next();
    if (!vessel)
    {
      continue;
    }
    PhantomVessel v;
    v.id = vessel->getId();
    for (auto e = vessel->elementsBegin(); e != vessel->elementsEnd(); ++e)
    {
      v.samples.push_back({ e->x, e->y, e->z, e->diameter });
    }
    result.vessels.push_back(std::move(v));
  }
  return result;
}

} // namespace clicktesting
} // namespace vemo

#endif
