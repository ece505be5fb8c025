/*
 * Carries out edits of a point set made by a host. Moving and removing are built as a point
 * operation plus its inverse and handed to Execute, which records them as one undo step or runs
 * them directly; selecting runs select and deselect operations on the set itself. Each call checks
 * its input first and returns whether anything changed.
 */
#include "vemoPointSetEditing.h"

#include <cmath>
#include <memory>

#include "vemoPointOperation.h"
#include "vemoRenderingManager.h"

namespace vemo
{
namespace
{
/** Executes the operation, recorded with its undo operation as one step when there is a controller. */
void
Execute(PointSet * pointSet,
        std::unique_ptr<PointOperation> operation,
        std::unique_ptr<PointOperation> undoOperation,
        UndoController * undo,
        const std::string & description)
{
  // Without a controller the undo operation is destroyed with its unique_ptr, so the edit cannot
  // be taken back.
  if (undo != nullptr)
  {
    undo->ExecuteOperationEvent(
      std::make_unique<OperationEvent>(pointSet, std::move(operation), std::move(undoOperation), description));
  }
  else
  {
    pointSet->ExecuteOperation(operation.get());
  }
  RenderingManager::GetInstance()->RequestUpdateAll();
}
} // namespace

bool
PointSetEditing::Select(PointSet * pointSet, PointSet::PointIdentifier id, unsigned int timeStep)
{
  // A negative id skips the existence check and matches no index, so e.g. -1 deselects every
  // point.
  if (pointSet == nullptr || (id >= 0 && !pointSet->IndexExists(id, timeStep)))
  {
    return false;
  }
  bool changed = false;
  for (const auto & [index, point] : pointSet->GetPointMap(timeStep))
  {
    const bool selected = index == id;
    // Only points whose flag differs get an operation; when all already agree the call returns
    // false and asks for no redraw.
    if (point.selected != selected)
    {
      PointOperation operation(selected ? OpSELECTPOINT : OpDESELECTPOINT, point.position, index, selected, timeStep);
      pointSet->ExecuteOperation(&operation);
      changed = true;
    }
  }
  if (changed)
  {
    RenderingManager::GetInstance()->RequestUpdateAll();
  }
  return changed;
}

bool
PointSetEditing::Move(PointSet * pointSet,
                      PointSet::PointIdentifier id,
                      const Point3D & position,
                      UndoController * undo,
                      unsigned int timeStep)
{
  Point3D before;
  if (pointSet == nullptr || !pointSet->GetPointIfExists(id, before, timeStep) || !std::isfinite(position[0]) ||
      !std::isfinite(position[1]) || !std::isfinite(position[2]))
  {
    return false;
  }
  // Moving a point onto its own position is refused, so no empty undo step is recorded.
  if (before == position)
  {
    return false;
  }
  // The point's selection is carried into both operations, so neither the move nor its undo
  // changes it.
  const bool selected = pointSet->GetSelectInfo(id, timeStep);
  Execute(pointSet,
          std::make_unique<PointOperation>(OpMOVE, position, id, selected, timeStep),
          std::make_unique<PointOperation>(OpMOVE, before, id, selected, timeStep),
          undo,
          "Move point");
  return true;
}

bool
PointSetEditing::Remove(PointSet * pointSet, PointSet::PointIdentifier id, UndoController * undo, unsigned int timeStep)
{
  Point3D position;
  if (pointSet == nullptr || !pointSet->GetPointIfExists(id, position, timeStep))
  {
    return false;
  }
  const bool selected = pointSet->GetSelectInfo(id, timeStep);
  // Undo inserts the point again at the same index and position with its old selection.
  Execute(pointSet,
          std::make_unique<PointOperation>(OpREMOVE, position, id, selected, timeStep),
          std::make_unique<PointOperation>(OpINSERT, position, id, selected, timeStep),
          undo,
          "Remove point");
  return true;
}
} // namespace vemo
