/*
 * Finds where the centre lines of a vessel tree pass from one side of a cut to the other inside an
 * organ mask. It interpolates each crossing's point and diameter, and marks whether the crossing
 * is the first on its way from the root. Find walks the tree with VesselTreeTools::ForEachVessel
 * and keeps, per vessel, whether its path from the root has already crossed. A child reads that
 * flag for its parent, so a parent not yet visited reads as uncut through the map's default. The
 * CuttingSurface overload only wraps SideOf into the side test, and SortLargestFirst reorders any
 * result by diameter.
 */
#include "vemoVesselCrossings.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "vemoImageAccess.h"
#include "vemoVesselTreeTools.h"

namespace vemo
{
namespace
{
Point3D
PositionOf(const VesselElement & element)
{
  Point3D p;
  p[0] = element.x;
  p[1] = element.y;
  p[2] = element.z;
  return p;
}
} // namespace

std::vector<VesselCrossings::Crossing>
VesselCrossings::Find(const VesselTreeHandle & tree, const SideTest & side, const Image * organ)
{
  std::vector<Crossing> crossings;
  // Any unusable input gives an empty result instead of an error.
  if (!tree || !side || organ == nullptr || !organ->IsInitialized() || organ->GetDimension() != 3)
  {
    return crossings;
  }
  const Geometry3D * geometry = organ->GetGeometry(0);
  AccessFixedDimensionByItk<AllPixelTypes, 3>(
    organ,
    [&](auto * image)
    {
      const auto region = image->GetLargestPossibleRegion();
      // Rounds each continuous index to the nearest voxel centre, so 4.5 becomes 5 and -0.5
      // becomes 0. A non-finite index or one outside the largest region counts as outside the
      // organ.
      const auto inOrgan = [&](const Point3D & world)
      {
        ContinuousIndex3D c;
        geometry->WorldToIndex(world, c);
        typename std::remove_pointer_t<decltype(image)>::IndexType index;
        for (unsigned int a = 0; a < 3; ++a)
        {
          if (!std::isfinite(c[a]))
          {
            return false;
          }
          index[a] = static_cast<itk::IndexValueType>(std::floor(c[a] + 0.5));
        }
        return region.IsInside(index) && image->GetPixel(index) > 0;
      };
      // Whether the way from the root to the end of a vessel crosses the cut.
      std::map<const Vessel *, bool> cutBefore;
      VesselTreeTools::ForEachVessel(tree,
                                     [&](const Vessel & vessel, const Vessel * parent)
                                     {
                                       // Starts as true when any ancestor already crossed inside
                                       // the organ, so none of this vessel's crossings can then be
                                       // first on the path.
                                       bool cut = parent != nullptr && cutBefore[parent];
                                       const auto & elements = vessel.getElementsList();
                                       const auto visit =
                                         [&](const VesselElement & from, const VesselElement & to, int sample)
                                       {
                                         const Point3D p0 = PositionOf(from);
                                         const Point3D p1 = PositionOf(to);
                                         const double s0 = side(p0);
                                         const double s1 = side(p1);
                                         // Sides are grouped as > 0 and <= 0, so a sample lying
                                         // exactly at 0 counts as the non-positive side. A
                                         // non-finite side value skips the pair.
                                         if (!std::isfinite(s0) || !std::isfinite(s1) || (s0 > 0.0) == (s1 > 0.0))
                                         {
                                           return;
                                         }
                                         // The signs differ, so the denominator is never 0 and t
                                         // lies in [0, 1]. For example, s0 = 3 and s1 = -1 give t
                                         // = 0.75.
                                         const double t = s0 / (s0 - s1);
                                         Crossing crossing;
                                         for (unsigned int a = 0; a < 3; ++a)
                                         {
                                           crossing.point[a] = p0[a] + t * (p1[a] - p0[a]);
                                         }
                                         // A crossing outside the organ is dropped before cut is
                                         // set, so it does not affect the firstOnPath of later
                                         // crossings.
                                         if (!inOrgan(crossing.point))
                                         {
                                           return;
                                         }
                                         crossing.type = vessel.getProperties().getBloodVesselType();
                                         crossing.vessel = vessel.getId();
                                         const double d0 = std::abs(from.diameter);
                                         const double d1 = std::abs(to.diameter);
                                         crossing.diameterMm = d0 + t * (d1 - d0);
                                         crossing.sample = sample;
                                         crossing.fromPositiveSide = s0 > 0.0;
                                         crossing.firstOnPath = !cut;
                                         // Set after firstOnPath is taken, so later pairs of this
                                         // vessel and all its descendants are not first.
                                         cut = true;
                                         crossings.push_back(crossing);
                                       };
                                       // The joint from the parent's last sample to this vessel's
                                       // first sample is tested first and recorded with sample -1.
                                       if (parent != nullptr && !parent->getElementsList().empty() && !elements.empty())
                                       {
                                         const auto & before = parent->getElementsList();
                                         visit(before[before.size() - 1], elements[0], -1);
                                       }
                                       for (std::size_t i = 1; i < elements.size(); ++i)
                                       {
                                         visit(elements[i - 1], elements[i], static_cast<int>(i - 1));
                                       }
                                       // Stored only after every pair is tested, so children see
                                       // whether the whole path up to this vessel's end crossed.
                                       cutBefore[&vessel] = cut;
                                     });
    });
  return crossings;
}

std::vector<VesselCrossings::Crossing>
VesselCrossings::Find(const VesselTreeHandle & tree, const CuttingSurface * cut, const Image * organ)
{
  if (cut == nullptr || !cut->IsFitted())
  {
    return {};
  }
  return Find(
    tree, [cut](const Point3D & p) { return cut->SideOf(p); }, organ);
}

void
VesselCrossings::SortLargestFirst(std::vector<Crossing> & crossings)
{
  // A stable sort keeps Find's preorder among equal diameters.
  std::stable_sort(crossings.begin(),
                   crossings.end(),
                   [](const Crossing & a, const Crossing & b) { return a.diameterMm > b.diameterMm; });
}
} // namespace vemo
