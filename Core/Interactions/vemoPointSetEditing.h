#ifndef vemoPointSetEditing_h
#define vemoPointSetEditing_h

#include "vemoPointSet.h"
#include "vemoUndoController.h"

namespace vemo
{
/** The edits of a point set that a host makes outside the mouse tools (a
 * list of the points): select one point, move a point to given coordinates,
 * remove a point.
 *
 * Takes the point set, the point's index and the time step. Moving and
 * removing go through point operations recorded by the undo controller as one
 * step each ("Move point", "Remove point"; without a controller they are
 * executed directly); selecting is not an edit of the data and is not
 * recorded. Every call that changed something asks the rendering manager to
 * redraw all windows. Refuses (false, nothing changed) a null point set, a
 * missing point and a position with a coordinate that is not finite. */
class PointSetEditing
{
public:
  /** Selects the point and deselects all others; -1 deselects all. False
   * when nothing changed or the point does not exist. */
  static bool
  Select(PointSet * pointSet, PointSet::PointIdentifier id, unsigned int timeStep = 0);
  static bool
  Move(PointSet * pointSet,
       PointSet::PointIdentifier id,
       const Point3D & position,
       UndoController * undo,
       unsigned int timeStep = 0);
  static bool
  Remove(PointSet * pointSet, PointSet::PointIdentifier id, UndoController * undo, unsigned int timeStep = 0);
};
} // namespace vemo

#endif
