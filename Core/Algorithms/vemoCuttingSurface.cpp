/*
 * Fits a thin-plate-spline cutting surface through user points and classifies world points by the
 * sign of their height above it. Fit validates the points, derives the spread directions from the
 * eigenvectors of the points' scatter matrix, measures the organ's inward direction in a ball
 * around each point to choose the parameter plane, bounds that plane by the organ box, rejects
 * points that would fold the surface, and computes the spline. SideOf, Count and
 * ChooseResectedSide all rest on the fitted spline's height; Mesh() needs a successful Fit, which
 * stores the organ and sets the fitted flag. The organ box is cached by organ pointer and
 * modification time.
 */
#include "vemoCuttingSurface.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include <itkCrossHelper.h>
#include <itkImageRegionConstIteratorWithIndex.h>
#include <vnl/algo/vnl_symmetric_eigensystem.h>
#include <vtkBox.h>
#include <vtkClipPolyData.h>
#include <vtkPolyData.h>

#include "vemoExceptionText.h"
#include "vemoImageAccess.h"

namespace vemo
{
namespace
{
Vector3D
ToVector(const vnl_vector<double> & v)
{
  Vector3D result;
  for (unsigned int a = 0; a < 3; ++a)
  {
    result[a] = v[a];
  }
  return result;
}

Vector3D
Unit(const Vector3D & v)
{
  // A zero vector is returned unchanged rather than divided, so callers get zero instead of NaN.
  Vector3D result = v;
  const double length = v.GetNorm();
  if (length > 0.0)
  {
    result /= length;
  }
  return result;
}

/** The mean offset (in units of `radius`) of the organ voxels in the ball of
 * `radius` mm around each point, averaged over every image voxel in the ball:
 * it points into the organ near the organ's surface and vanishes deep inside
 * (and far outside). */
std::vector<Vector3D>
InwardOffsets(const Image * organ, const std::vector<Point3D> & points, double radius)
{
  std::vector<Vector3D> offsets(points.size());
  const Geometry3D * geometry = organ->GetGeometry(0);
  const Vector3D spacing = geometry->GetSpacing();
  AccessFixedDimensionByItk<AllPixelTypes, 3>(
    organ,
    [&](auto * image)
    {
      using ImageType = std::remove_pointer_t<decltype(image)>;
      const auto size = image->GetLargestPossibleRegion().GetSize();
      for (std::size_t i = 0; i < points.size(); ++i)
      {
        Vector3D sum;
        sum.Fill(0.0);
        std::size_t inBall = 0;
        ContinuousIndex3D centre;
        geometry->WorldToIndex(points[i], centre);
        typename ImageType::IndexType lower;
        typename ImageType::SizeType extent;
        bool empty = false;
        for (unsigned int a = 0; a < 3; ++a)
        {
          // Half-width of the search box in voxels on this axis; spacing is floored at 1e-9 so a
          // zero spacing cannot divide by zero. Example: radius 10 mm, spacing 0.8 mm gives 12.5,
          // so the box spans floor(c−12.5) to ceil(c+12.5), clamped to the image.
          const double reach = radius / std::max(spacing[a], 1e-9);
          const double from = std::max(0.0, std::floor(centre[a] - reach));
          const double to = std::min(static_cast<double>(size[a]) - 1.0, std::ceil(centre[a] + reach));
          // The negated test also catches NaN; a point whose box lies wholly outside the image
          // gets a zero offset.
          if (!(to >= from))
          {
            empty = true;
            break;
          }
          lower[a] = static_cast<itk::IndexValueType>(from);
          extent[a] = static_cast<itk::SizeValueType>(to - from + 1.0);
        }
        if (empty)
        {
          offsets[i].Fill(0.0);
          continue;
        }
        const typename ImageType::RegionType region(lower, extent);
        Point3D world;
        for (itk::ImageRegionConstIteratorWithIndex<ImageType> it(image, region); !it.IsAtEnd(); ++it)
        {
          const Index3D index = it.GetIndex();
          geometry->IndexToWorld(index, world);
          const Vector3D d = world - points[i];
          // The box's corners lie outside the ball; inBall counts every image voxel within the
          // ball, organ or not, while only organ voxels add to the sum.
          if (d.GetNorm() > radius)
          {
            continue;
          }
          ++inBall;
          if (it.Get() > 0)
          {
            sum += d;
          }
        }
        // Dividing by the voxel count and the radius makes the offset unitless with length at most
        // 1; with no voxel in the ball the zero sum is kept.
        offsets[i] = inBall > 0 ? sum / (static_cast<double>(inBall) * radius) : sum;
      }
    });
  return offsets;
}
} // namespace

CuttingSurface::CuttingSurface()
{
  this->UseSurface(nullptr);
}

void
CuttingSurface::UseSurface(ThinPlateSplineCurvedGeometry * surface)
{
  // Null gives a fresh surface of this object's own; the projector and plane are added only when
  // missing, so a supplied surface keeps its own.
  m_Surface = surface != nullptr ? surface : ThinPlateSplineCurvedGeometry::New().GetPointer();
  if (m_Surface->GetLandmarkProjector() == nullptr)
  {
    m_Surface->SetLandmarkProjector(PlaneLandmarkProjector::New());
  }
  if (m_Surface->GetLandmarkProjector()->GetProjectionPlane() == nullptr)
  {
    m_Surface->GetLandmarkProjector()->SetProjectionPlane(PlaneGeometry::New());
  }
  // A newly adopted surface has not been fitted through these points yet.
  m_Fitted = false;
  this->Modified();
}

PlaneGeometry *
CuttingSurface::GetParameterPlane() const
{
  return m_Surface->GetLandmarkProjector()->GetProjectionPlane();
}

ThinPlateSplineCurvedGeometry *
CuttingSurface::GetSurface() const
{
  return m_Surface;
}

void
CuttingSurface::Fit(const Image * organ, const std::vector<Point3D> & landmarks)
{
  // Reset before any check, so every throw below leaves the object unfitted.
  m_Fitted = false;
  if (!organ || !organ->IsInitialized() || organ->GetDimension() != 3)
  {
    throw std::runtime_error("a cutting surface needs a 3D organ segmentation");
  }
  if (landmarks.size() < 3)
  {
    throw std::runtime_error("a cutting surface needs at least 3 points, got " + std::to_string(landmarks.size()));
  }
  for (std::size_t i = 0; i < landmarks.size(); ++i)
  {
    for (unsigned int a = 0; a < 3; ++a)
    {
      if (!std::isfinite(landmarks[i][a]))
      {
        throw std::runtime_error("point " + std::to_string(i + 1) + " has a coordinate that is not a finite number");
      }
    }
  }
  const Geometry3D * geometry = organ->GetGeometry(0);
  const Geometry3D::BoundsArrayType box = geometry->GetWorldBounds();
  // Example: a 200 × 200 × 150 mm box has a diagonal of about 320 mm, so a point may lie up to
  // about 32 mm outside it on any axis.
  const double diagonal = std::hypot(box[1] - box[0], box[3] - box[2], box[5] - box[4]);
  for (std::size_t i = 0; i < landmarks.size(); ++i)
  {
    for (unsigned int a = 0; a < 3; ++a)
    {
      if (landmarks[i][a] < box[2 * a] - 0.1 * diagonal || landmarks[i][a] > box[2 * a + 1] + 0.1 * diagonal)
      {
        std::ostringstream message;
        message << "point " << i + 1 << " (" << landmarks[i][0] << ", " << landmarks[i][1] << ", " << landmarks[i][2]
                << ") lies far outside the image (" << box[0] << " to " << box[1] << ", " << box[2] << " to " << box[3]
                << ", " << box[4] << " to " << box[5] << " mm)";
        throw std::runtime_error(message.str());
      }
    }
  }

  // Spread of the points: e1 the direction of most spread, e3 of least.
  const double count = static_cast<double>(landmarks.size());
  Point3D centroid;
  centroid.Fill(0.0);
  for (const Point3D & p : landmarks)
  {
    for (unsigned int a = 0; a < 3; ++a)
    {
      centroid[a] += p[a] / count;
    }
  }
  vnl_matrix<double> scatter(3, 3, 0.0);
  for (const Point3D & p : landmarks)
  {
    const vnl_vector<double> d = (p - centroid).GetVnlVector();
    scatter += outer_product(d, d);
  }
  // vnl_symmetric_eigensystem orders eigenvalues ascending, so index 2 is the largest spread and
  // index 0 the smallest.
  const vnl_symmetric_eigensystem<double> eigen(scatter);
  const double largest = eigen.get_eigenvalue(2);
  // True when all points coincide (largest not positive, or NaN) or when the middle spread is
  // negligible beside the largest.
  const bool onOneLine = !(largest > 0.0) || eigen.get_eigenvalue(1) < 1e-6 * largest;
  const Vector3D e1 = Unit(ToVector(eigen.get_eigenvector(2)));
  const Vector3D e3 = Unit(ToVector(eigen.get_eigenvector(0)));

  // Where the points meet the organ's surface, the mean organ offset around
  // them points into the organ.
  const Vector3D spacing = geometry->GetSpacing();
  // At least three of the coarsest voxels, so coarse images still see some neighbourhood: with a 5
  // mm slice spacing the radius becomes 15 mm.
  const double radius = std::max(BallRadius, 3.0 * std::max({ spacing[0], spacing[1], spacing[2] }));
  const std::vector<Vector3D> inward = InwardOffsets(organ, landmarks, radius);
  Vector3D into;
  into.Fill(0.0);
  double strength = 0.0;
  double alongFitNormal = 0.0;
  // into sums the offsets, strength sums their lengths, and alongFitNormal sums their parts along
  // the best-fit normal; each is later compared with strength.
  for (const Vector3D & g : inward)
  {
    into += g;
    strength += g.GetNorm();
    alongFitNormal += std::abs(g * e3);
  }
  // A point on a flat face gives an offset of 3/16 (half the ball is organ,
  // its centre 3/8 of the radius inside); a quarter of that counts as near
  // the surface.
  const bool nearSurface = strength / count > 3.0 / 64.0;
  // The summed inward direction with its part along the points' main direction removed, that is,
  // the direction into the organ across the line the points draw.
  Vector3D across = into - e1 * (into * e1);
  // Requires the inward offsets to agree beyond the main direction by at least a quarter of their
  // total length.
  const bool hasDepth = nearSurface && across.GetNorm() > 0.25 * strength;
  // The inward directions lie on average within 45 degrees of the best-fit normal, so the best-fit
  // plane runs along the organ's face.
  const bool tangent = nearSurface && alongFitNormal > std::cos(M_PI / 4.0) * strength;

  Vector3D normal;
  if (hasDepth && (onOneLine || tangent))
  {
    m_PlaneChoice = PlaneChoice::AcrossOrgan;
    // Perpendicular to both the main direction and the inward direction, so the plane contains
    // both and cuts through the organ.
    normal = Unit(itk::CrossProduct(e1, Unit(across)));
  }
  else if (onOneLine)
  {
    throw std::runtime_error("the points lie on one line; a cutting surface needs them spread over a surface, or "
                             "along the organ's surface");
  }
  else
  {
    m_PlaneChoice = PlaneChoice::BestFit;
    normal = e3;
  }
  // Sign normalisation: the largest-magnitude component is made positive, so an eigenvector
  // returned with either sign gives the same above side; for example (0.2, −0.9, 0.1) becomes
  // (−0.2, 0.9, −0.1).
  unsigned int major = 0;
  for (unsigned int a = 1; a < 3; ++a)
  {
    if (std::abs(normal[a]) > std::abs(normal[major]))
    {
      major = a;
    }
  }
  if (normal[major] < 0.0)
  {
    normal = -normal;
  }
  // e1 projected into the plane (its normal part removed, guarding against rounding); down
  // completes a frame with right and normal.
  const Vector3D right = Unit(e1 - normal * (e1 * normal));
  const Vector3D down = itk::CrossProduct(normal, right);

  // The plane's box covers the organ's box (the image's without organ voxels).
  PlaneGeometry * plane = this->GetParameterPlane();
  plane->InitializeStandardPlane(right, down, centroid);
  // The organ's box is found again only when the organ changed (a drag of a
  // point refits the surface many times a second).
  if (m_BoxOrgan != organ || m_BoxTime != organ->GetMTime())
  {
    m_HasBox = OrganBox(organ, m_Box);
    m_BoxOrgan = organ;
    m_BoxTime = organ->GetMTime();
  }
  double organBox[6];
  if (m_HasBox)
  {
    std::copy(m_Box, m_Box + 6, organBox);
  }
  else
  {
    // Without organ voxels the image's world bounds stand in.
    std::copy(box.begin(), box.end(), organBox);
  }
  Geometry3D::BoundsArrayType planeBounds;
  // Bit a of corner picks the minimum or maximum on axis a; projecting all eight corners onto
  // right and down gives the plane extent covering the box as seen along the normal.
  for (unsigned int corner = 0; corner < 8; ++corner)
  {
    Point3D p;
    for (unsigned int a = 0; a < 3; ++a)
    {
      p[a] = organBox[2 * a + ((corner >> a) & 1u)];
    }
    const double u = (p - centroid) * right;
    const double v = (p - centroid) * down;
    planeBounds[0] = corner == 0 ? u : std::min(planeBounds[0], u);
    planeBounds[1] = corner == 0 ? u : std::max(planeBounds[1], u);
    planeBounds[2] = corner == 0 ? v : std::min(planeBounds[2], v);
    planeBounds[3] = corner == 0 ? v : std::max(planeBounds[3], v);
  }
  // A thin slab of 1 mm around the plane.
  planeBounds[4] = -0.5;
  planeBounds[5] = 0.5;
  plane->SetBounds(planeBounds);

  // Two points over one place of the plane have no surface through both.
  std::vector<Point2D> feet;
  for (const Point3D & p : landmarks)
  {
    Point2D foot;
    foot[0] = (p - centroid) * right;
    foot[1] = (p - centroid) * down;
    feet.push_back(foot);
  }
  // Over the best-fitting plane, two points nearly one above the other (the
  // surface between them steeper than MaximumSlope) would fold the surface.
  const double tolerance = 1e-6 * std::sqrt(largest);
  for (std::size_t i = 0; i < feet.size(); ++i)
  {
    for (std::size_t j = i + 1; j < feet.size(); ++j)
    {
      const double apart = feet[i].EuclideanDistanceTo(feet[j]);
      const double rise = std::abs((landmarks[i] - landmarks[j]) * normal);
      // The slope test applies only over the best-fit plane: feet 2 mm apart with a 25 mm rise
      // exceed 10 × 2 and are refused.
      if (apart <= tolerance || (m_PlaneChoice == PlaneChoice::BestFit && rise > MaximumSlope * apart))
      {
        throw std::runtime_error("points " + std::to_string(i + 1) + " and " + std::to_string(j + 1) +
                                 " lie one behind the other across the cutting surface; move one of them");
      }
    }
  }

  // Across the organ, the line the points draw on its surface is carried
  // straight into the organ: every point is repeated beyond the organ's far
  // side along the direction into it, so the surface runs under the line.
  std::vector<Point3D> targets = landmarks;
  if (m_PlaneChoice == PlaneChoice::AcrossOrgan)
  {
    const Vector3D depth = Unit(across);
    // At least the ball radius, otherwise the farthest organ-box corner along the inward direction
    // from the centroid, so each repeated point lies at or beyond the box's far side; n points
    // become 2n targets.
    double reach = radius;
    for (unsigned int corner = 0; corner < 8; ++corner)
    {
      Point3D p;
      for (unsigned int a = 0; a < 3; ++a)
      {
        p[a] = organBox[2 * a + ((corner >> a) & 1u)];
      }
      reach = std::max(reach, (p - centroid) * depth);
    }
    for (const Point3D & p : landmarks)
    {
      targets.push_back(p + depth * reach);
    }
  }

  m_Surface->SetFrameGeometry(geometry);
  m_Surface->SetTargetLandmarks(targets);
  try
  {
    m_Surface->ComputeGeometry();
  }
  catch (const itk::ExceptionObject & e)
  {
    // ITK errors are turned into the same std::runtime_error type that Fit's other refusals use,
    // so callers catch one type.
    throw std::runtime_error(ExceptionText(e));
  }
  // Kept for Mesh() and as the default organ of ChooseResectedSide; the fitted flag is set only
  // after the spline was computed.
  m_Organ = organ;
  m_Fitted = true;
  this->Modified();
}

double
CuttingSurface::SideOf(const Point3D & world) const
{
  return m_Surface->HeightAbove(world);
}

CuttingSurface::SideCounts
CuttingSurface::Count(const Image * mask) const
{
  SideCounts counts;
  if (mask == nullptr || !mask->IsInitialized() || mask->GetDimension() != 3)
  {
    // An unusable mask, such as a null margin, gives zero counts on both sides, which the side
    // rule treats as a tie.
    return counts;
  }
  const Geometry3D * geometry = mask->GetGeometry(0);
  AccessFixedDimensionByItk<AllPixelTypes, 3>(
    mask,
    [&](auto * image)
    {
      using ImageType = std::remove_pointer_t<decltype(image)>;
      Point3D world;
      for (itk::ImageRegionConstIteratorWithIndex<ImageType> it(image, image->GetLargestPossibleRegion());
           !it.IsAtEnd();
           ++it)
      {
        if (!(it.Get() > 0))
        {
          continue;
        }
        const Index3D index = it.GetIndex();
        geometry->IndexToWorld(index, world);
        // A height of exactly zero counts as below.
        if (this->SideOf(world) > 0.0)
        {
          ++counts.above;
        }
        else
        {
          ++counts.below;
        }
      }
    });
  return counts;
}

CuttingSurface::SideChoice
CuttingSurface::ChooseResectedSide(const std::vector<const Image *> & tumours,
                                   const Image * margin,
                                   bool flip,
                                   const Image * organ) const
{
  SideChoice choice;
  for (const Image * tumour : tumours)
  {
    const SideCounts counts = this->Count(tumour);
    choice.tumour.above += counts.above;
    choice.tumour.below += counts.below;
  }
  // Equal tumour counts, including none at all, pass the decision on to the margin, and equal
  // margin counts pass it on to organ size.
  if (choice.tumour.above != choice.tumour.below)
  {
    choice.reason = SideReason::Tumour;
    choice.resectAbove = choice.tumour.above > choice.tumour.below;
  }
  else
  {
    choice.margin = this->Count(margin);
    if (choice.margin.above != choice.margin.below)
    {
      choice.reason = SideReason::Margin;
      choice.resectAbove = choice.margin.above > choice.margin.below;
    }
    else
    {
      choice.reason = SideReason::SmallerPart;
      // Falls back to the organ of the last fit; before any fit that pointer is null and both
      // counts stay zero.
      choice.organ = this->Count(organ != nullptr ? organ : m_Organ.GetPointer());
      // A tie resects the upper side; for example, 60000 voxels above and 40000 below resect the
      // lower side.
      choice.resectAbove = choice.organ.above <= choice.organ.below;
    }
  }
  // Applied after the rules, so the reason and counts still describe the unflipped decision.
  if (flip)
  {
    choice.resectAbove = !choice.resectAbove;
  }
  return choice;
}

bool
CuttingSurface::OrganBox(const Image * organ, double bounds[6])
{
  if (organ == nullptr || !organ->IsInitialized() || organ->GetDimension() != 3)
  {
    return false;
  }
  const Geometry3D * geometry = organ->GetGeometry(0);
  bool any = false;
  AccessFixedDimensionByItk<AllPixelTypes, 3>(
    organ,
    [&](auto * image)
    {
      using ImageType = std::remove_pointer_t<decltype(image)>;
      itk::Index<3> lower;
      itk::Index<3> upper;
      for (itk::ImageRegionConstIteratorWithIndex<ImageType> it(image, image->GetLargestPossibleRegion());
           !it.IsAtEnd();
           ++it)
      {
        if (it.Get() > 0)
        {
          const auto & index = it.GetIndex();
          for (unsigned int a = 0; a < 3; ++a)
          {
            // The first organ voxel initialises both corners through the any flag, so the
            // uninitialised start values are never read.
            lower[a] = any ? std::min(lower[a], index[a]) : index[a];
            upper[a] = any ? std::max(upper[a], index[a]) : index[a];
          }
          any = true;
        }
      }
      if (!any)
      {
        return;
      }
      for (unsigned int corner = 0; corner < 8; ++corner)
      {
        ContinuousIndex3D index;
        for (unsigned int a = 0; a < 3; ++a)
        {
          // Half a voxel outward so each voxel counts whole; mapping all eight corners to world
          // and taking per-axis extremes gives an axis-aligned box even for rotated geometries.
          index[a] = (corner & (1u << a)) ? upper[a] + 0.5 : lower[a] - 0.5;
        }
        Point3D world;
        geometry->IndexToWorld(index, world);
        for (unsigned int a = 0; a < 3; ++a)
        {
          bounds[2 * a] = corner == 0 ? world[a] : std::min(bounds[2 * a], world[a]);
          bounds[2 * a + 1] = corner == 0 ? world[a] : std::max(bounds[2 * a + 1], world[a]);
        }
      }
    });
  // When false, bounds are left untouched.
  return any;
}

Surface::Pointer
CuttingSurface::Mesh(const Geometry2D * surface, const Image * organ, unsigned int resolution)
{
  if (!surface || !organ || !organ->IsInitialized() || organ->GetDimension() != 3)
  {
    throw std::runtime_error("a cutting surface needs the surface and a 3D organ segmentation");
  }
  double bounds[6];
  if (!OrganBox(organ, bounds))
  {
    throw std::runtime_error("the organ segmentation has no voxel");
  }
  auto box = vtkSmartPointer<vtkBox>::New();
  box->SetBounds(bounds);
  auto clip = vtkSmartPointer<vtkClipPolyData>::New();
  clip->SetInputData(surface->CreateSurfaceMesh(resolution, resolution));
  clip->SetClipFunction(box);
  // Keeps the parts of the mesh inside the organ box and drops the rest.
  clip->InsideOutOn();
  clip->Update();

  auto clipped = Surface::New();
  clipped->SetVtkPolyData(clip->GetOutput());
  return clipped;
}

Surface::Pointer
CuttingSurface::Mesh(unsigned int resolution) const
{
  if (!m_Fitted)
  {
    throw std::runtime_error("the cutting surface has not been fitted to points");
  }
  return Mesh(m_Surface, m_Organ, resolution);
}

std::string
CuttingSurface::Describe(const SideChoice & choice, bool flip)
{
  std::ostringstream text;
  const auto pair = [&](const SideCounts & counts)
  {
    // Each line reports the resected side's count first, taken from whichever side the choice
    // resects.
    const std::size_t resected = choice.resectAbove ? counts.above : counts.below;
    const std::size_t remaining = choice.resectAbove ? counts.below : counts.above;
    text << " (" << resected << " voxels resected, " << remaining << " remaining)";
  };
  switch (choice.reason)
  {
    case SideReason::Tumour:
      // flip only selects the wording here; the counts come from the choice as it was made.
      text << (flip ? "the side with less tumour is resected, as asked" : "the side with more tumour is resected");
      pair(choice.tumour);
      break;
    case SideReason::Margin:
      text << (flip ? "the side with less safety margin is resected, as asked"
                    : "the side with more safety margin is resected");
      pair(choice.margin);
      break;
    case SideReason::SmallerPart:
      text << (flip ? "the larger part is resected, as asked" : "the smaller part is resected");
      pair(choice.organ);
      break;
  }
  return text.str();
}

void
CuttingSurface::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Surface: " << m_Surface.GetPointer() << "\n";
  os << indent << "PlaneChoice: " << (m_PlaneChoice == PlaneChoice::BestFit ? "best fit" : "across the organ") << "\n";
  os << indent << "Fitted: " << m_Fitted << "\n";
}
} // namespace vemo
