/*
 * Handles display-coordinate operations by cell-picking in a 3D view and activating the picked
 * vessel. ExecuteOperation reads the vessel id of the picked cell and finds the owning tree data
 * with GetVesselTreeData. It then clears all active flags with SetActiveOnVesselTree, activates
 * the vessel and its ancestors with ActivatePathToRoot, and informs the tree's listeners. Failures
 * return early with a log line or a warning.
 */
#include "vemoVesselTreeInteractor.h"

#include <algorithm>

#include <vtkActor.h>
#include <vtkCell.h>
#include <vtkCellPicker.h>
#include <vtkLookupTable.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkUnsignedIntArray.h>

#include "vemoDisplayCoordinateOperation.h"
#include "vemoLogger.h"
#include "vemoRenderingManager.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeDataVtkMapper3D.h"
#include "vemoVtkPropRenderer.h"

namespace vemo
{
void
VesselTreeInteractor::ExecuteOperation(Operation * operation)
{
  // Operations of another class or type are ignored without a message.
  const auto * displayOperation = dynamic_cast<DisplayCoordinateOperation *>(operation);
  if (displayOperation == nullptr ||
      displayOperation->GetOperationType() != DisplayCoordinateOperation::OpDisplayCoordinate)
  {
    return;
  }
  auto * renderer = dynamic_cast<VtkPropRenderer *>(displayOperation->GetRenderer());
  if (renderer == nullptr)
  {
    return;
  }

  vtkNew<vtkCellPicker> picker;
  // Tolerance is a fraction of the window diagonal; picking nothing ends the operation with a log
  // line.
  picker->SetTolerance(0.001);
  const Point2D & display = displayOperation->GetDisplayPosition();
  if (picker->Pick(display[0], display[1], 0.0, renderer->GetVtkRenderer()) == 0)
  {
    ornlog_info << "Too unspecific!Please zoom in a little!";
    return;
  }
  auto * polyDataMapper = vtkPolyDataMapper::SafeDownCast(picker->GetMapper());
  vtkPolyData * polyData = polyDataMapper != nullptr ? polyDataMapper->GetInput() : nullptr;
  if (polyData == nullptr || picker->GetCellId() < 0 || picker->GetCellId() >= polyData->GetNumberOfCells())
  {
    return;
  }
  // Ids are stored per point, so the picked cell's first point decides the vessel, once it is
  // checked to lie within the array.
  auto * ids = vtkUnsignedIntArray::SafeDownCast(polyData->GetPointData()->GetArray("vesselIds"));
  vtkCell * cell = polyData->GetCell(picker->GetCellId());
  if (ids == nullptr || cell == nullptr || cell->GetNumberOfPoints() == 0)
  {
    ornlog_info << "No vessel tree picked!";
    return;
  }
  const vtkIdType point = cell->GetPointId(0);
  if (point < 0 || point >= ids->GetNumberOfTuples())
  {
    ornlog_info << "No vessel tree picked!";
    return;
  }
  const unsigned int pickedId = ids->GetValue(point);

  // Even without matching tree data, the windows are still asked to redraw.
  VesselTreeData * data = this->GetVesselTreeData(renderer, polyDataMapper);
  if (data == nullptr)
  {
    vemoWarningMacro(<< "No vessel graph found corresponding to the picked object!");
    RenderingManager::GetInstance()->RequestUpdateAll();
    return;
  }

  const VesselTreeHandle tree = data->GetVesselTreeData(0);
  // Only time step 0 is searched. The preorder walk stops at the first vessel whose non-negative
  // id equals the picked id; without a match the active flags stay as they were.
  if (tree && pickedId <= static_cast<unsigned int>(VesselTreeData::ErrorId))
  {
    for (VesselTreeIteratorHandle it(tree->preorderIterator()); it->hasNext();)
    {
      const VesselHandle vessel = it->next();
      if (vessel && vessel->getId() >= 0 && static_cast<unsigned int>(vessel->getId()) == pickedId)
      {
        // Clearing every flag first leaves only the picked vessel and its ancestors active.
        this->SetActiveOnVesselTree(data, false);
        vessel->getProperties().setActive(true);
        this->ActivatePathToRoot(*it);
        tree->informTreeChangeListener(*it);
        break;
      }
    }
  }
  RenderingManager::GetInstance()->RequestUpdateAll();
}

VesselTreeData *
VesselTreeInteractor::GetVesselTreeData(BaseRenderer * renderer, vtkPolyDataMapper * polyDataMapper)
{
  DataStorage * storage = renderer != nullptr ? renderer->GetDataStorage() : nullptr;
  if (storage != nullptr)
  {
    // Nodes are tried in storage order and the first match wins; each skipped node logs the
    // reason.
    const auto nodes = storage->GetAll();
    for (const auto & node : *nodes)
    {
      auto * data = dynamic_cast<VesselTreeData *>(node->GetData());
      if (data == nullptr)
      {
        ornlog_info << "Node is not a vessel Tree! ";
        continue;
      }
      auto * mapper = dynamic_cast<VesselTreeDataVtkMapper3D *>(node->GetMapper(DataNode::Standard3D));
      if (mapper == nullptr)
      {
        ornlog_info << "myMapper.IsNull() ";
        continue;
      }
      auto * actor = vtkActor::SafeDownCast(mapper->GetVtkProp(renderer));
      if (actor == nullptr)
      {
        ornlog_info << "actor == NULL ";
        continue;
      }
      // Pointer identity: the picked mapper must be the very mapper of this node's actor in this
      // renderer.
      if (actor->GetMapper() != polyDataMapper)
      {
        ornlog_info << "polyDataMapper != mapper";
        continue;
      }
      ornlog_info << "Corresponding data object found!";
      return data;
    }
  }
  // Reached with a null renderer, with no data storage, or when no node matches.
  vemoWarningMacro(<< "No vessel tree was found for this poly data mapper! Returning NULL.");
  return nullptr;
}

void
VesselTreeInteractor::DeactivateAll(vtkLookupTable * lookupTable)
{
  if (lookupTable == nullptr)
  {
    return;
  }
  // Range bounds are truncated toward zero; e.g. range (0, 255.9) over 256 entries recolours
  // entries 0 to 255 with one opaque colour.
  const double * range = lookupTable->GetTableRange();
  // Entries outside the table would only raise VTK errors.
  const vtkIdType first = std::max<vtkIdType>(0, static_cast<vtkIdType>(range[0]));
  const vtkIdType last =
    std::min<vtkIdType>(lookupTable->GetNumberOfTableValues() - 1, static_cast<vtkIdType>(range[1]));
  for (vtkIdType i = first; i <= last; ++i)
  {
    lookupTable->SetTableValue(i, 0.898039, 0.8, 0.6, 1.0);
  }
}

void
VesselTreeInteractor::ActivatePathToRoot(VesselTreeIterator & iterator)
{
  for (VesselTreeIteratorHandle parents(iterator.parents()); parents && parents->hasNext();)
  {
    const VesselHandle vessel = parents->next();
    if (vessel)
    {
      vessel->getProperties().setActive(true);
    }
  }
}

void
VesselTreeInteractor::SetActiveOnVesselTree(VesselTreeData * tree, bool flag)
{
  // Null data or an empty time step 0 change nothing; otherwise every non-null vessel, visible or
  // not, gets the flag.
  const VesselTreeHandle vessels = tree != nullptr ? tree->GetVesselTreeData(0) : VesselTreeHandle();
  if (!vessels)
  {
    return;
  }
  for (VesselTreeIteratorHandle it(vessels->preorderIterator()); it->hasNext();)
  {
    const VesselHandle vessel = it->next();
    if (vessel)
    {
      vessel->getProperties().setActive(flag);
    }
  }
}
} // namespace vemo
