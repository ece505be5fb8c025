/*
 * Compares a vessel tree with a reference (a tree or bare polylines) and a 3D vessel mask, and
 * fills a Figures record. The setters only store inputs and mark the object modified. Compute
 * checks them, flattens both trees into per-vessel polylines in preorder, and measures several
 * things: how many samples fall near vessel voxels, the diameter error against twice a Maurer
 * distance to background, and how well the centre lines agree both ways within a tolerance through
 * VTK cell locators. It also measures how far each child's first sample lies from its parent's
 * line in voxel index space. ToText formats the figures, and ComputeDistanceToBackground gives the
 * distance map on its own.
 */
#include "vemoVesselTreeComparison.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <unordered_map>

#include <itkImageRegionIterator.h>
#include <itkSignedMaurerDistanceMapImageFilter.h>
#include <vtkCellArray.h>
#include <vtkGenericCell.h>
#include <vtkLine.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

#include "vemoImageAccess.h"
#include "vemoVesselTreeTools.h"

namespace vemo
{
namespace
{
using MaskImageType = itk::Image<unsigned char, 3>;
using Point = std::array<double, 3>;
// NaN marks a figure that has no data to be taken from, such as a fraction with no samples.
constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

/** The vessel voxels (1) of the mask over their bounding box plus one voxel on
 * every side, in the mask's index space; null when the mask has none. */
MaskImageType::Pointer
VesselVoxels(const Image * mask)
{
  MaskImageType::Pointer result;
  AccessFixedDimensionByItk<AllPixelTypes, 3>(
    mask,
    [&](auto * image)
    {
      const auto size = image->GetLargestPossibleRegion().GetSize();
      const auto * voxels = image->GetBufferPointer();
      // The bounds start at their extremes so the first vessel voxel sets both; a high of -1
      // afterwards means no voxel is above 0.
      itk::IndexValueType low[3] = { itk::NumericTraits<itk::IndexValueType>::max(),
                                     itk::NumericTraits<itk::IndexValueType>::max(),
                                     itk::NumericTraits<itk::IndexValueType>::max() };
      itk::IndexValueType high[3] = { -1, -1, -1 };
      std::size_t n = 0;
      // The buffer is walked with x fastest, so n is the offset of x + size[0] * (y + size[1] *
      // z).
      for (itk::IndexValueType z = 0; z < static_cast<itk::IndexValueType>(size[2]); ++z)
        for (itk::IndexValueType y = 0; y < static_cast<itk::IndexValueType>(size[1]); ++y)
          for (itk::IndexValueType x = 0; x < static_cast<itk::IndexValueType>(size[0]); ++x, ++n)
            if (voxels[n] > 0)
            {
              const itk::IndexValueType index[3] = { x, y, z };
              for (int a = 0; a < 3; ++a)
              {
                low[a] = std::min(low[a], index[a]);
                high[a] = std::max(high[a], index[a]);
              }
            }
      if (high[0] < 0)
      {
        return;
      }
      MaskImageType::RegionType region;
      for (unsigned int a = 0; a < 3; ++a)
      {
        // One voxel of margin around the bounding box: x from 10 to 20 gives index 9 and size 13.
        // Every vessel voxel then has background inside the region for the distance transform to
        // reach.
        region.SetIndex(a, low[a] - 1);
        region.SetSize(a, static_cast<itk::SizeValueType>(high[a] - low[a] + 3));
      }
      result = MaskImageType::New();
      result->SetRegions(region);
      result->SetSpacing(image->GetSpacing());
      result->SetOrigin(image->GetOrigin());
      result->SetDirection(image->GetDirection());
      // Allocating with zero fill makes the margin and all non-vessel voxels background.
      result->Allocate(true);
      for (itk::IndexValueType z = low[2]; z <= high[2]; ++z)
        for (itk::IndexValueType y = low[1]; y <= high[1]; ++y)
        {
          const std::size_t row = (static_cast<std::size_t>(z) * size[1] + static_cast<std::size_t>(y)) * size[0];
          for (itk::IndexValueType x = low[0]; x <= high[0]; ++x)
          {
            if (voxels[row + static_cast<std::size_t>(x)] > 0)
            {
              result->SetPixel({ { x, y, z } }, 1);
            }
          }
        }
    });
  return result;
}

/** Maurer's exact transform of the vessel voxels: the background (0) is the
 * transform's object, so vessel voxels lie outside it and get their distance
 * to the nearest background voxel centre; background voxels get 0. */
VesselTreeComparison::DistanceImageType::Pointer
DistanceToBackground(MaskImageType * vessels)
{
  using DistanceImageType = VesselTreeComparison::DistanceImageType;
  using DistanceFilterType = itk::SignedMaurerDistanceMapImageFilter<MaskImageType, DistanceImageType>;
  auto distance = DistanceFilterType::New();
  distance->SetInput(vessels);
  distance->SetBackgroundValue(1);
  distance->SquaredDistanceOff();
  distance->UseImageSpacingOn();
  distance->InsideIsPositiveOff();
  distance->Update();
  DistanceImageType::Pointer result = distance->GetOutput();
  // Detaches the output from the filter so it can be kept and edited without the filter running
  // again.
  result->DisconnectPipeline();
  itk::ImageRegionIterator<DistanceImageType> it(result, result->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it)
  {
    // Voxels of the transform's object (the mask's 0 voxels) come out non-positive; clamping
    // leaves only the vessel distances.
    it.Set(std::max(0.0f, it.Get()));
  }
  return result;
}

/** A vessel tree flattened: elements per vessel and each vessel's parent (-1 for roots). */
struct FlatTree
{
  std::vector<std::vector<VesselElement>> elements;
  std::vector<long> parent;
};

FlatTree
Flatten(const VesselTreeHandle & tree)
{
  FlatTree flat;
  std::unordered_map<const Vessel *, long> indexOf;
  VesselTreeTools::ForEachVessel(tree,
                                 [&](const Vessel & vessel, const Vessel * parent)
                                 {
                                   // Indices follow the preorder visit. at() throws if a parent
                                   // has not been indexed yet, so parents must come before their
                                   // children.
                                   indexOf[&vessel] = static_cast<long>(flat.elements.size());
                                   flat.parent.push_back(parent ? indexOf.at(parent) : -1);
                                   flat.elements.emplace_back(vessel.elementsBegin(), vessel.elementsEnd());
                                 });
  return flat;
}

std::vector<VesselTreeComparison::Polyline>
Polylines(const FlatTree & tree)
{
  std::vector<VesselTreeComparison::Polyline> lines;
  for (const auto & elements : tree.elements)
  {
    VesselTreeComparison::Polyline line;
    for (const VesselElement & e : elements)
    {
      line.push_back({ e.x, e.y, e.z });
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

double
Length(const VesselTreeComparison::Polyline & line)
{
  double length = 0.0;
  for (std::size_t i = 1; i < line.size(); ++i)
  {
    // Sums straight segment lengths, so an empty or single-point polyline has length 0.
    length += std::sqrt(vtkMath::Distance2BetweenPoints(line[i - 1].data(), line[i].data()));
  }
  return length;
}

/** Exact distances to a set of polylines: one line cell per segment, one
 * vertex cell per polyline of a single point. */
class PolylineLocator
{
public:
  explicit PolylineLocator(const std::vector<VesselTreeComparison::Polyline> & lines)
  {
    vtkNew<vtkPoints> points;
    vtkNew<vtkCellArray> segments;
    vtkNew<vtkCellArray> vertices;
    for (const auto & line : lines)
    {
      // Reset for each polyline so no segment ever joins the end of one line to the start of the
      // next.
      vtkIdType previous = -1;
      for (const Point & p : line)
      {
        const vtkIdType id = points->InsertNextPoint(p.data());
        if (previous >= 0)
        {
          const vtkIdType ends[2] = { previous, id };
          segments->InsertNextCell(2, ends);
        }
        previous = id;
      }
      // A single-point line has no segment, so a vertex cell keeps it findable; an empty line adds
      // nothing.
      if (line.size() == 1)
      {
        vertices->InsertNextCell(1, &previous);
      }
    }
    // The locator is built only when there are points; on empty input Within answers false for
    // every point.
    m_Empty = points->GetNumberOfPoints() == 0;
    m_PolyData->SetPoints(points);
    m_PolyData->SetLines(segments);
    m_PolyData->SetVerts(vertices);
    if (!m_Empty)
    {
      m_Locator->SetDataSet(m_PolyData);
      m_Locator->BuildLocator();
    }
  }

  bool
  Within(const Point & p, double radius)
  {
    if (m_Empty)
    {
      return false;
    }
    double x[3] = { p[0], p[1], p[2] };
    double closest[3];
    vtkIdType cellId = -1;
    int subId = 0;
    double distanceSquared = 0.0;
    // Non-zero when some cell lies within the radius of the point.
    return m_Locator->FindClosestPointWithinRadius(x, radius, closest, m_Cell, cellId, subId, distanceSquared) != 0;
  }

private:
  bool m_Empty = true;
  vtkNew<vtkPolyData> m_PolyData;
  vtkNew<vtkStaticCellLocator> m_Locator;
  vtkNew<vtkGenericCell> m_Cell;
};

double
Fraction(long part, long whole)
{
  // With a whole of 0 the fraction is NaN rather than 0.
  return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : NotANumber;
}

double
Median(std::vector<double> values)
{
  if (values.empty())
  {
    return NotANumber;
  }
  // For an even count, the upper middle is averaged with the largest value below it. For {4, 1, 3,
  // 2}: middle = 2, upper = 3, the lower part holds {1, 2}, and the result is 2.5.
  const std::size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + middle, values.end());
  const double upper = values[middle];
  if (values.size() % 2 == 1)
  {
    return upper;
  }
  return 0.5 * (upper + *std::max_element(values.begin(), values.begin() + middle));
}
} // namespace

void
VesselTreeComparison::SetTree(const VesselTreeHandle & tree)
{
  m_Tree = tree;
  this->Modified();
}

void
VesselTreeComparison::SetReference(const VesselTreeHandle & reference)
{
  m_ReferenceTree = reference;
  m_ReferencePolylines.clear();
  // A null handle clears the reference, and stored polylines are dropped either way.
  m_HasReference = !reference.isNull();
  this->Modified();
}

void
VesselTreeComparison::SetReferencePolylines(const std::vector<Polyline> & polylines)
{
  // Polylines replace any reference tree, because Compute reads the polylines only when the tree
  // is null.
  m_ReferenceTree = VesselTreeHandle();
  m_ReferencePolylines = polylines;
  m_HasReference = true;
  this->Modified();
}

void
VesselTreeComparison::SetMask(const Image * mask)
{
  m_Mask = mask;
  this->Modified();
}

VesselTreeComparison::DistanceImageType::Pointer
VesselTreeComparison::ComputeDistanceToBackground(const Image * mask)
{
  if (!mask || !mask->IsInitialized() || mask->GetDimension() != 3)
  {
    vemoGenericExceptionMacro(<< "the vessel mask must be a 3D image");
  }
  const MaskImageType::Pointer vessels = VesselVoxels(mask);
  // Unlike Compute, which then only yields zero radii, this throws when there is no vessel voxel.
  if (!vessels)
  {
    vemoGenericExceptionMacro(<< "the vessel mask has no vessel voxel");
  }
  return DistanceToBackground(vessels);
}

void
VesselTreeComparison::Compute()
{
  if (m_Tree.isNull())
  {
    vemoExceptionMacro(<< "no tree to compare");
  }
  if (!m_HasReference)
  {
    vemoExceptionMacro(<< "no reference tree or centre lines to compare with");
  }
  if (!m_Mask || !m_Mask->IsInitialized() || m_Mask->GetDimension() != 3)
  {
    vemoExceptionMacro(<< "the vessel mask must be a 3D image");
  }
  if (!std::isfinite(m_Tolerance) || m_Tolerance < 0.0)
  {
    vemoExceptionMacro(<< "the tolerance must be a finite distance of at least 0 mm, not " << m_Tolerance);
  }
  if (!std::isfinite(m_ReferenceStep) || m_ReferenceStep <= 0.0)
  {
    vemoExceptionMacro(<< "the reference step must be a finite positive distance, not " << m_ReferenceStep);
  }

  Figures figures;
  const Geometry3D * geometry = m_Mask->GetGeometry(0);
  const Vector3D spacing = geometry->GetSpacing();
  const double largestSpacing = std::max({ spacing[0], spacing[1], spacing[2] });
  // The geometric mean of the spacing: 0.5, 0.5 and 2 mm give cbrt(0.5), about 0.794 mm.
  const double meanEdge = std::cbrt(spacing[0] * spacing[1] * spacing[2]);
  // A tolerance of 0 means automatic: spacing 0.8, 0.8 and 1.5 mm gives max(2, 3.0) = 3.0 mm.
  figures.tolerance = m_Tolerance > 0.0 ? m_Tolerance : std::max(2.0, 2.0 * largestSpacing);

  const FlatTree tree = Flatten(m_Tree);
  const std::vector<Polyline> treeLines = Polylines(tree);
  const std::vector<Polyline> referenceLines =
    m_ReferenceTree.isNull() ? m_ReferencePolylines : Polylines(Flatten(m_ReferenceTree));

  figures.vessels = static_cast<long>(treeLines.size());
  for (const Polyline & line : treeLines)
  {
    figures.samples += static_cast<long>(line.size());
    figures.length += Length(line);
  }
  figures.referencePolylines = static_cast<long>(referenceLines.size());
  for (const Polyline & line : referenceLines)
  {
    figures.referenceLength += Length(line);
  }

  // Mask figures at the voxel nearest to each element.
  const MaskImageType::Pointer vessels = VesselVoxels(m_Mask);
  // The distance map exists only with vessel voxels. isVessel is then false everywhere, so
  // distance is never read when null.
  const DistanceImageType::Pointer distance = vessels ? DistanceToBackground(vessels) : nullptr;
  const auto isVessel = [&](const itk::Index<3> & index)
  { return vessels && vessels->GetLargestPossibleRegion().IsInside(index) && vessels->GetPixel(index) != 0; };
  std::vector<std::vector<Point>> indexLines(treeLines.size());
  std::vector<double> diameterErrors;
  long inMask = 0;
  for (std::size_t v = 0; v < treeLines.size(); ++v)
  {
    for (std::size_t e = 0; e < treeLines[v].size(); ++e)
    {
      const Point & p = treeLines[v][e];
      Point3D world;
      world[0] = p[0];
      world[1] = p[1];
      world[2] = p[2];
      ContinuousIndex3D continuous;
      geometry->WorldToIndex(world, continuous);
      // Continuous indices are kept for the child-offset figure, which is measured in voxels.
      indexLines[v].push_back({ continuous[0], continuous[1], continuous[2] });
      itk::Index<3> nearest;
      for (unsigned int a = 0; a < 3; ++a)
      {
        // Far outside the image every position is simply outside.
        nearest[a] = static_cast<itk::IndexValueType>(std::floor(std::clamp(continuous[a], -1e9, 1e9) + 0.5));
      }
      // A sample counts as in the mask when any of the 27 voxels around its nearest voxel is
      // vessel.
      bool near = false;
      for (int dz = -1; dz <= 1 && !near; ++dz)
        for (int dy = -1; dy <= 1 && !near; ++dy)
          for (int dx = -1; dx <= 1 && !near; ++dx)
          {
            near = isVessel({ { nearest[0] + dx, nearest[1] + dy, nearest[2] + dz } });
          }
      inMask += near ? 1 : 0;
      // The radius is the distance to background at the nearest voxel, or 0 off the vessel. The
      // error is in voxels: a diameter of 3 mm, a radius of 1 mm and a mean edge of 0.5 mm give 2.
      const double radius = isVessel(nearest) ? distance->GetPixel(nearest) : 0.0;
      const double diameter = std::fabs(static_cast<double>(tree.elements[v][e].diameter));
      diameterErrors.push_back(std::fabs(diameter - 2.0 * radius) / meanEdge);
    }
  }
  figures.samplesInMask = Fraction(inMask, figures.samples);
  figures.medianDiameterError = Median(std::move(diameterErrors));

  // Centre-line figures.
  PolylineLocator referenceLocator(referenceLines);
  long nearReference = 0;
  for (const Polyline & line : treeLines)
  {
    for (const Point & p : line)
    {
      nearReference += referenceLocator.Within(p, figures.tolerance) ? 1 : 0;
    }
  }
  // With no reference line the whole becomes 0, so the figure is NaN rather than 0.
  figures.samplesNearReference = Fraction(nearReference, referenceLines.empty() ? 0 : figures.samples);

  PolylineLocator treeLocator(treeLines);
  long referenceSamples = 0;
  long covered = 0;
  const auto visit = [&](const Point & p)
  {
    ++referenceSamples;
    covered += treeLocator.Within(p, figures.tolerance) ? 1 : 0;
  };
  for (const Polyline & line : referenceLines)
  {
    if (line.empty())
    {
      continue;
    }
    // From the start every step along the line, and the end.
    double offset = 0.0; // arc length of the next sample beyond the current segment's start
    for (std::size_t i = 1; i < line.size(); ++i)
    {
      const double segment = std::sqrt(vtkMath::Distance2BetweenPoints(line[i - 1].data(), line[i].data()));
      // The offset carries over from one segment to the next. With a step of 1 and segments of 2.5
      // and 1, samples fall at 0, 1 and 2, then at 0.5 of the second segment. A zero-length
      // segment never enters the loop, so t never divides by 0.
      for (; offset < segment; offset += m_ReferenceStep)
      {
        const double t = offset / segment;
        visit({ line[i - 1][0] + t * (line[i][0] - line[i - 1][0]),
                line[i - 1][1] + t * (line[i][1] - line[i - 1][1]),
                line[i - 1][2] + t * (line[i][2] - line[i - 1][2]) });
      }
      offset -= segment;
    }
    // The last point is always visited; the loop's strict test keeps it from being taken twice.
    visit(line.back());
  }
  figures.referenceNearTree = Fraction(covered, referenceSamples);

  // Where children start, in index space.
  figures.largestChildOffset = NotANumber;
  for (std::size_t v = 0; v < indexLines.size(); ++v)
  {
    const long parent = tree.parent[v];
    if (parent < 0 || indexLines[v].empty() || indexLines[parent].empty())
    {
      continue;
    }
    const Point & start = indexLines[v].front();
    const std::vector<Point> & parentLine = indexLines[parent];
    // Squared distances throughout: the parent's first point covers a single-point parent, and
    // vtkLine::DistanceToLine gives the squared distance to each finite segment.
    double best = vtkMath::Distance2BetweenPoints(start.data(), parentLine.front().data());
    for (std::size_t i = 1; i < parentLine.size(); ++i)
    {
      double t = 0.0;
      best = std::min(best, vtkLine::DistanceToLine(start.data(), parentLine[i - 1].data(), parentLine[i].data(), t));
    }
    const double offset = std::sqrt(best);
    // Stays NaN when no child has a parent with samples.
    figures.largestChildOffset =
      std::isnan(figures.largestChildOffset) ? offset : std::max(figures.largestChildOffset, offset);
  }
  // Assigned only at the end, so an exception leaves the previous figures unchanged.
  m_Figures = figures;
}

std::string
VesselTreeComparison::Figures::ToText() const
{
  // A NaN fraction prints as nan through snprintf.
  const auto percent = [](double fraction)
  {
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f %%", 100.0 * fraction);
    return std::string(text);
  };
  const auto number = [](double value, const char * unit)
  {
    char text[48];
    std::snprintf(text, sizeof(text), "%.2f%s", value, unit);
    return std::string(text);
  };
  std::ostringstream out;
  out << "vessels: " << vessels << ", samples: " << samples << ", length: " << number(length, " mm") << "\n"
      << "reference: " << referencePolylines << " centre lines, " << number(referenceLength, " mm") << "\n"
      << "samples in the mask (one voxel of tolerance): " << percent(samplesInMask) << "\n"
      << "samples within " << number(tolerance, " mm") << " of the reference: " << percent(samplesNearReference) << "\n"
      << "reference within " << number(tolerance, " mm") << " of the tree: " << percent(referenceNearTree) << "\n"
      << "median diameter error: " << number(medianDiameterError, " voxels") << "\n"
      << "largest offset of a child's start from its parent: " << number(largestChildOffset, " voxels") << "\n";
  return out.str();
}

void
VesselTreeComparison::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Tolerance: " << m_Tolerance << " mm (0: max(2 mm, 2 voxels))\n"
     << indent << "ReferenceStep: " << m_ReferenceStep << " mm\n"
     << indent << "Tree: " << (m_Tree.isNull() ? "none" : "set") << "\n"
     << indent << "Reference: " << (m_HasReference ? "set" : "none") << "\n"
     << indent << "Mask: " << m_Mask.GetPointer() << "\n";
}
} // namespace vemo
