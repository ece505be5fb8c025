#include "vemoVesselTreeSteps.h"

#include <cmath>
#include <stdexcept>

#include <vtkSmartPointer.h>
#include <vtkTransform.h>

#include "vemoClipVesselTreeByGeometryFilter.h"
#include "vemoPlaneGeometry.h"
#include "vemoPruneVesselTreeFilter.h"
#include "vemoTransformVesselTreeFilter.h"
#include "vemoVesselTreeOperation.h"
#include "vemoVesselTreeTools.h"
#include "vemoVesselTreeToSmoothedVesselTreeFilter.h"
#include "vemoVesselTreeTypeToPointSetFilter.h"

namespace vemo
{
namespace
{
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

VesselTreeSteps::Classified
VesselTreeSteps::Classify(const VesselTreeHandle & tree,
                          const std::vector<int> & ids,
                          bool subtree,
                          const Classification & classification)
{
  const VesselTreeHandle copy = VesselTreeTools::Clone(tree);
  const VesselTreeData::Pointer data = DataOf(copy);
  if (ids.empty())
  {
    throw std::invalid_argument("no vessel to classify");
  }
  for (int id : ids)
  {
    if (!data->GetVesselById(id, 0))
    {
      throw std::invalid_argument("the tree holds no vessel with id " + std::to_string(id));
    }
  }
  Classified result;
  result.tree = copy;
  // The operations a picking interactor sends: select the first vessel, add
  // the others to the selection. A vessel that is already selected (listed
  // twice, or in the subtree of one before) is not toggled off again.
  std::vector<VesselHandle> selected;
  const auto select = [&]() {
    data->SetActivationMode(subtree ? VesselTreeData::AM_SubTree : VesselTreeData::AM_Single, 0);
    bool first = true;
    for (int id : ids)
    {
      if (!first && data->GetVesselById(id, 0)->getProperties().isActive())
      {
        continue;
      }
      VesselTreeOperation pick(first ? VesselTreeOperation::OpPickVessel : VesselTreeOperation::OpTogglePick, id);
      data->ExecuteOperation(&pick);
      first = false;
    }
    selected.clear();
    for (int id : data->GetActiveVesselIds(0))
    {
      selected.push_back(data->GetVesselById(id, 0));
    }
    result.selected = selected.size();
  };
  const auto countSelected = [&selected](auto carries) {
    std::size_t count = 0;
    for (const VesselHandle & vessel : selected)
    {
      count += carries(vessel->getProperties()) ? 1 : 0;
    }
    return count;
  };
  if (classification.type)
  {
    select();
    data->SetBloodVesselTypeForActive(*classification.type, 0);
    result.withType = countSelected(
      [&](const VesselProperties & p) { return p.getBloodVesselType() == *classification.type; });
  }
  if (classification.segment)
  {
    select();
    data->SetSegmentTypeForActive(*classification.segment, 0);
    result.withSegment =
      countSelected([&](const VesselProperties & p) { return p.getSegment() == *classification.segment; });
  }
  if (classification.status)
  {
    select();
    data->SetResectionStatusForActive(*classification.status, 0);
    result.withStatus =
      countSelected([&](const VesselProperties & p) { return p.getResectionStatus() == *classification.status; });
  }
  VesselTreeOperation clear(VesselTreeOperation::OpClearPick, VesselTreeData::ErrorId);
  data->ExecuteOperation(&clear);
  return result;
}

PointSet::Pointer
VesselTreeSteps::Points(const VesselTreeHandle & tree, int selectionType)
{
  auto filter = VesselTreeTypeToPointSetFilter::New();
  filter->SetSelectionType(selectionType);
  filter->SetInput(DataOf(tree));
  filter->Update();
  PointSet::Pointer points = filter->GetOutput();
  return points;
}
} // namespace vemo
