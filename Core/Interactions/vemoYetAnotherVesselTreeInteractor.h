#ifndef vemoYetAnotherVesselTreeInteractor_h
#define vemoYetAnotherVesselTreeInteractor_h

#include "vemoInteractor.h"

namespace vemo
{
class VesselTreeData;

/** Selects vessels with the mouse.
 *
 * A state machine interactor for a node that holds a VesselTreeData. Its
 * pattern (given by name; the framework's "vesselselection" one fits) leads
 * a mouse press to CheckElement (action 30), which picks the vessel under
 * the mouse with a VesselTreePicker (cell picking in a 3D window whose node
 * draws with a SurfaceBasedVesselTreeMapper3D, the nearest sample to the
 * world position otherwise) and answers Yes (1004) or No (1003); the pattern
 * then runs Select (65), MultipleSelect (61) or Deselect (75), which send
 * pick (705), toggle (703) or clear (805) operations to the tree, through
 * the undo controller when undo is enabled, ask for all windows to be drawn
 * and show a status text.
 *
 * The undo operation of each of them restores the selection (the picked
 * vessel and exactly the active vessels) as it was before, so undo and redo
 * step through the selections the user made whatever the activation mode.
 *
 * Only the interactor whose node is the class-wide active vessel tree
 * (SetActiveVesselTree) answers CanHandleEvent with 1; every other one with
 * 0. Refuses (warning, false) a node whose data is no VesselTreeData. */
class YetAnotherVesselTreeInteractor : public Interactor
{
public:
  vemoClassMacro(YetAnotherVesselTreeInteractor, Interactor);
  static Pointer
  New(const std::string & patternName, DataNode * dataNode);

  /** The node whose vessel tree takes mouse input; shared by all instances
   * and not referenced. */
  static void
  SetActiveVesselTree(DataNode * node);
  static DataNode *
  GetActiveVesselTree();

  /** 1 when the active vessel tree's data is this node's data, else 0 (with a
   * warning when either is missing). */
  float
  CanHandleEvent(const StateEvent * stateEvent) const override;

  /** The vessel found by the last check; ErrorId when it found none. */
  itkGetConstMacro(PickedVesselId, int);

  bool
  OnCheckElement(Action * action, const StateEvent * stateEvent);
  bool
  OnSelect(Action * action, const StateEvent * stateEvent);
  bool
  OnMultipleSelect(Action * action, const StateEvent * stateEvent);
  bool
  OnDeselect(Action * action, const StateEvent * stateEvent);

protected:
  YetAnotherVesselTreeInteractor(const std::string & patternName, DataNode * dataNode);
  ~YetAnotherVesselTreeInteractor() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  /** The node's vessel tree; null (with the given warning) when there is none. */
  VesselTreeData *
  GetTree(const char * warning) const;
  /** Sends the operation with the selection before it as undo operation. */
  void
  SendOperation(VesselTreeData * tree, int operationType, int vesselId, const std::string & description);

  static DataNode * m_ActiveVesselTree;
  int m_PickedVesselId = 0;
};
} // namespace vemo

#endif
