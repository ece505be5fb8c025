/*
 * Wraps each vessel tree filter in a single call. DataOf puts the handle into a fresh
 * VesselTreeData at time step 0, the filter runs with Update(), and the tree at time step 0 (or
 * the point set) is returned. Parameter checks come before DataOf, so a bad matrix or plane is
 * reported as std::invalid_argument even when the tree is also null.
 */
#include "vemoVesselTreeSteps.h"

#include <cmath>
#include <stdexcept>

#include <vtkSmartPointer.h>
#include <vtkTransform.h>

#include "vemoClipVesselTreeByGeometryFilter.h"
#include "vemoPlaneGeometry.h"
#include "vemoPruneVesselTreeFilter.h"
#include "vemoTransformVesselTreeFilter.h"
#include "vemoVesselTreeToSmoothedVesselTreeFilter.h"
#include "vemoVesselTreeTypeToPointSetFilter.h"

namespace vemo
{
namespace
{
// Every step builds its input here, so each one refuses a missing tree with the same
// std::runtime_error message.
VesselTreeData::Pointer
DataOf(const VesselTreeHandle & tree)
{
  if (!tree)
  {
    throw std::runtime_error("there is no vessel tree");
  }
  auto data = VesselTreeData::New();
  data->SetVesselTreeData(tree, 0);
  return data;
}

// Works for any type with Size() and operator[], such as Point3D and Vector3D; a value of size 0
// counts as finite.
template<class Values>
bool
AllFinite(const Values & values)
{
  for (unsigned int i = 0; i < values.Size(); ++i)
  {
    if (!std::isfinite(values[i]))
    {
      return false;
    }
  }
  return true;
}
} // namespace

VesselTreeHandle
VesselTreeSteps::Transform(const VesselTreeHandle & tree, const std::array<double, 16> & rowMajor)
{
  for (double value : rowMajor)
  {
    if (!std::isfinite(value))
    {
      throw std::invalid_argument("the matrix holds a number that is not finite");
    }
  }
  // Only affine matrices pass. For example, a translation by 5 mm along x has 5 at index 3 and a
  // last row of 0 0 0 1; vtkTransform::SetMatrix reads the 16 values row by row.
  if (rowMajor[12] != 0 || rowMajor[13] != 0 || rowMajor[14] != 0 || rowMajor[15] != 1)
  {
    throw std::invalid_argument("the last row of the matrix must be 0 0 0 1");
  }
  auto transform = vtkSmartPointer<vtkTransform>::New();
  transform->SetMatrix(rowMajor.data());
  auto filter = TransformVesselTreeFilter::New();
  filter->SetVtkTransform(transform);
  filter->SetInput(DataOf(tree));
  filter->Update();
  return filter->GetOutput()->GetVesselTreeData(0);
}

VesselTreeHandle
VesselTreeSteps::Prune(const VesselTreeHandle & tree, float threshold)
{
  auto filter = PruneVesselTreeFilter::New();
  filter->SetThreshold(threshold);
  filter->SetInput(DataOf(tree));
  filter->Update();
  return filter->GetOutput()->GetVesselTreeData(0);
}

VesselTreeHandle
VesselTreeSteps::Smooth(const VesselTreeHandle & tree, unsigned int iterations)
{
  auto filter = VesselTreeToSmoothedVesselTreeFilter::New();
  filter->SetNumberOfIterations(iterations);
  filter->SetInput(DataOf(tree));
  filter->Update();
  return filter->GetOutput()->GetVesselTreeData(0);
}

VesselTreeHandle
VesselTreeSteps::ClipAbovePlane(const VesselTreeHandle & tree,
                                const Point3D & origin,
                                const Vector3D & normal,
                                VesselClassification::ResectionStatus status)
{
  // The negated comparison rejects a zero normal, which would leave the plane without a side.
  if (!AllFinite(origin) || !AllFinite(normal) || !(normal.GetNorm() > 0))
  {
    throw std::invalid_argument("the plane needs a finite point and a finite normal that is not zero");
  }
  auto plane = PlaneGeometry::New();
  plane->InitializePlane(origin, normal);
  auto filter = ClipVesselTreeByGeometryFilter::New();
  filter->SetAboveGeometryLabel(status);
  filter->SetInput(DataOf(tree));
  filter->SetClippingGeometry(plane);
  filter->Update();
  return filter->GetOutput()->GetVesselTreeData(0);
}

PointSet::Pointer
VesselTreeSteps::Points(const VesselTreeHandle & tree, int selectionType)
{
  auto filter = VesselTreeTypeToPointSetFilter::New();
  filter->SetSelectionType(selectionType);
  filter->SetInput(DataOf(tree));
  filter->Update();
  // The returned smart pointer keeps the point set alive after the filter goes out of scope.
  PointSet::Pointer points = filter->GetOutput();
  return points;
}
} // namespace vemo
