#ifndef vemoVesselTreeInteractor_h
#define vemoVesselTreeInteractor_h

#include "vemoMacros.h"
#include "vemoOperationActor.h"
#include "vemoVesselTree.h"

class vtkLookupTable;
class vtkPolyDataMapper;

namespace vemo
{
class BaseRenderer;
class VesselTreeData;

/** The older, operation-driven vessel picker of the VesselTreeDataVtkMapper3D.
 *
 * Takes display-coordinate operations (type 1600) and ignores every other
 * operation. It cell-picks at the operation's display position in the
 * operation's renderer, reads the vessel id from the "vesselIds" point array
 * of the picked geometry, finds the vessel tree node among the renderer's
 * data storage whose VesselTreeDataVtkMapper3D drew that geometry, and makes
 * the picked vessel and its path to the root the only active vessels; the
 * tree then tells its change listeners (the mapper recolours) and all
 * windows are marked for drawing. What it cannot find ends the operation
 * with a line in the framework log or a warning; nothing throws. */
class VesselTreeInteractor
  : public itk::Object
  , public OperationActor
{
public:
  vemoClassMacro(VesselTreeInteractor, itk::Object);
  vemoNewMacro(Self);

  void
  ExecuteOperation(Operation * operation) override;

  /** The vessel tree data of the node of the renderer's data storage whose
   * VesselTreeDataVtkMapper3D draws through the given poly data mapper; null
   * (with a warning) when there is none. */
  VesselTreeData *
  GetVesselTreeData(BaseRenderer * renderer, vtkPolyDataMapper * polyDataMapper);
  /** Gives every entry of the table's range the colour of inactive vessels. */
  void
  DeactivateAll(vtkLookupTable * lookupTable);
  /** Activates every ancestor of the iterator's current vessel. */
  void
  ActivatePathToRoot(VesselTreeIterator & iterator);
  /** Sets the active flag of every vessel of time step 0. */
  void
  SetActiveOnVesselTree(VesselTreeData * tree, bool flag);

protected:
  VesselTreeInteractor() = default;
  ~VesselTreeInteractor() override = default;
};
} // namespace vemo

#endif
