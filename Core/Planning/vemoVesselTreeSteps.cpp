/*
 * Each step wraps the given tree in a new data object at time step 0 (DataOf), runs one filter on
 * it and returns the filter output's tree at time step 0. Parameters are checked before any filter
 * runs, so a refused call builds no pipeline. Classify works on a clone: it replays the picking
 * operations of an interactor, then hands the selection to ClassifySelection. ClassifySelection
 * records the selection and every vessel's classification before and after, from which MakeUndo
 * and MakeRedo build classification operations.
 */
#include "vemoVesselTreeSteps.h"

#include <cmath>
#include <set>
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
  // A null handle is a runtime_error here, before any filter sees it.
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
  // Values needs Size() and operator[], as Point3D and Vector3D give.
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
  // Elements 12 to 15 are the last row in row-major order; anything but 0 0 0 1 would make the
  // transform projective.
  if (rowMajor[12] != 0 || rowMajor[13] != 0 || rowMajor[14] != 0 || rowMajor[15] != 1)
  {
    throw std::invalid_argument("the last row of the matrix must be 0 0 0 1");
  }
  auto transform = vtkSmartPointer<vtkTransform>::New();
  // vtkTransform::SetMatrix takes the sixteen elements row by row, so the array goes in without
  // transposing.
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
  // The negated comparison also refuses a norm that is not a number; a zero normal cannot define
  // the plane.
  if (!AllFinite(origin) || !AllFinite(normal) || !(normal.GetNorm() > 0))
  {
    throw std::invalid_argument("the plane needs a finite point and a finite normal that is not zero");
  }
  auto plane = PlaneGeometry::New();
  plane->InitializePlane(origin, normal);
  auto filter = ClipVesselTreeByGeometryFilter::New();
  // Only pieces above the plane get the label; the others keep their resection status.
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
  // The clone keeps the caller's tree unchanged: every operation below acts on the copy that data
  // holds.
  const VesselTreeHandle copy = VesselTreeTools::Clone(tree);
  const VesselTreeData::Pointer data = DataOf(copy);
  if (ids.empty())
  {
    throw std::invalid_argument("no vessel to classify");
  }
  // All ids are checked before the first operation, so an unknown id changes nothing.
  for (int id : ids)
  {
    if (!data->GetVesselById(id, 0))
    {
      throw std::invalid_argument("the tree holds no vessel with id " + std::to_string(id));
    }
  }
  // The operations a picking interactor sends: select the first vessel, add
  // the others to the selection. A vessel that is already selected (listed
  // twice) is not toggled off again.
  data->SetActivationMode(VesselTreeData::AM_Single, 0);
  bool first = true;
  for (int id : ids)
  {
    // For ids {4, 7, 4}, 4 is picked, 7 toggled in, and the second 4 skipped, since toggling it
    // would take it out of the selection again.
    if (!first && data->GetVesselById(id, 0)->getProperties().isActive())
    {
      continue;
    }
    VesselTreeOperation pick(first ? VesselTreeOperation::OpPickVessel : VesselTreeOperation::OpTogglePick, id);
    data->ExecuteOperation(&pick);
    first = false;
  }
  // ClassifySelection ends the selection but leaves the pick; clearing the pick here leaves the
  // returned tree with nothing picked.
  const SelectionClassified classified = ClassifySelection(data, subtree, classification);
  VesselTreeOperation clear(VesselTreeOperation::OpClearPick, VesselTreeData::ErrorId);
  data->ExecuteOperation(&clear);
  Classified result;
  result.tree = copy;
  result.selected = classified.selected;
  result.withType = classified.withType;
  result.withSegment = classified.withSegment;
  result.withStatus = classified.withStatus;
  return result;
}

VesselTreeSteps::SelectionClassified
VesselTreeSteps::ClassifySelection(VesselTreeData * data, bool subtree, const Classification & classification)
{
  if (data == nullptr || !data->GetVesselTreeData(0))
  {
    throw std::invalid_argument("there is no vessel tree");
  }
  SelectionClassified result;
  // Kept as they are before anything changes, since MakeUndo puts this selection and pick back.
  result.selection = data->GetActiveVesselIds(0);
  if (result.selection.empty())
  {
    throw std::invalid_argument("no vessel is selected");
  }
  result.picked = data->GetPickedVesselId(0);
  result.before = data->GetClassifications(0);

  std::vector<int> chosen = result.selection;
  if (subtree)
  {
    // The subtree of every selected vessel, as a pick in subtree mode selects it.
    const auto mode = data->GetActivationMode(0);
    // The set merges overlapping subtrees: if 2 and its descendant 5 are both selected, 5 is
    // counted once; the ids come out in ascending order.
    std::set<int> all;
    data->SetActivationMode(VesselTreeData::AM_SubTree, 0);
    for (const int id : result.selection)
    {
      // In subtree mode picking a vessel makes its whole subtree active, which is then read and
      // merged.
      data->SetPickedVesselId(id, 0);
      const auto active = data->GetActiveVesselIds(0);
      all.insert(active.begin(), active.end());
    }
    // The caller's activation mode is put back, as the header promises.
    data->SetActivationMode(mode, 0);
    chosen.assign(all.begin(), all.end());
  }
  result.selected = chosen.size();

  // Classifying ends the selection: it is selected again before each value.
  const auto classify = [&](auto assign, auto carries)
  {
    // Each Set...ForActive call ends the selection, so it is restored before every value;
    // otherwise the second value would reach no vessel.
    data->RestoreSelection(result.picked, chosen, 0);
    assign();
    std::size_t count = 0;
    for (const int id : chosen)
    {
      // The count is read from the vessels, not assumed: a segment that does not fit a vessel's
      // type stays unchanged, so withSegment can be below selected.
      count += carries(data->GetVesselById(id, 0)->getProperties()) ? 1 : 0;
    }
    return count;
  };
  // Type goes first so that segment is applied against the new type, which may already have reset
  // a segment it cannot carry.
  if (classification.type)
  {
    result.withType =
      classify([&] { data->SetBloodVesselTypeForActive(*classification.type, 0); },
               [&](const VesselProperties & p) { return p.getBloodVesselType() == *classification.type; });
  }
  if (classification.segment)
  {
    result.withSegment =
      classify([&] { data->SetSegmentTypeForActive(*classification.segment, 0); },
               [&](const VesselProperties & p) { return p.getSegment() == *classification.segment; });
  }
  if (classification.status)
  {
    result.withStatus =
      classify([&] { data->SetResectionStatusForActive(*classification.status, 0); },
               [&](const VesselProperties & p) { return p.getResectionStatus() == *classification.status; });
  }
  // Without any value the selection still ends, as after a classification.
  data->RestoreSelection(result.picked, {}, 0);
  // Read after the final restore, so it holds the state that MakeRedo reproduces.
  result.after = data->GetClassifications(0);
  return result;
}

std::unique_ptr<VesselTreeClassificationOperation>
VesselTreeSteps::SelectionClassified::MakeUndo() const
{
  // Undo brings back the earlier classifications together with the pick and the selection they
  // had.
  return std::make_unique<VesselTreeClassificationOperation>(before, picked, selection);
}

std::unique_ptr<VesselTreeClassificationOperation>
VesselTreeSteps::SelectionClassified::MakeRedo() const
{
  // Redo leaves nothing selected, matching the state ClassifySelection ends in.
  return std::make_unique<VesselTreeClassificationOperation>(after, picked, std::vector<int>{});
}

PointSet::Pointer
VesselTreeSteps::Points(const VesselTreeHandle & tree, int selectionType)
{
  auto filter = VesselTreeTypeToPointSetFilter::New();
  // The selection type goes to the filter unchecked; the filter decides which vessels it samples.
  filter->SetSelectionType(selectionType);
  filter->SetInput(DataOf(tree));
  filter->Update();
  PointSet::Pointer points = filter->GetOutput();
  return points;
}
} // namespace vemo
