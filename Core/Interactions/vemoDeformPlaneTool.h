#ifndef vemoDeformPlaneTool_h
#define vemoDeformPlaneTool_h

#include "vemoDeformablePlane.h"
#include "vemoPointSetTool.h"

namespace vemo
{
/** A point-set tool that keeps a deformable cutting plane fitted to the
 * working point set while its points are added, moved and removed.
 *
 * Takes its data from the tool manager: the reference data must be an image
 * (nodes whose "segmentation" is true are preferred) and the working data a
 * point set. When either changes, the plane is prepared for them
 * (DeformablePlane::PreparePlane: the plane node is found again below the
 * point-set node or made there); every point edit that changed something
 * refits it. Gives the plane, the flipping of its sides and the renderer that
 * shows the cut. Refuses nothing: with other data the point edits work as in
 * PointSetTool and the plane stays as it is. Points are unlimited. */
class DeformPlaneTool : public PointSetTool
{
public:
  vemoClassMacro(DeformPlaneTool, PointSetTool);
  static Pointer
  New();

  const char *
  GetName() const override
  {
    return "Deform plane";
  }
  const char *
  GetGroup() const override
  {
    return "deformablePlaneEditing";
  }
  const char * const *
  GetXPM() const override;

  /** Also follows the manager's reference-data and working-data changes
   * (OnDataChanged). */
  void
  SetToolManager(ToolManager * manager) override;
  /** Prepares the plane when the reference data is an image and the working
   * data a point set. */
  void
  OnDataChanged();
  /** Refits the plane when the reference data is an image and the working
   * data a point set. */
  void
  UpdatePlane();
  void
  SetMappingRenderer(BaseRenderer * renderer);
  /** Turns the working node's "invert normals" round (shared with the plane
   * node). */
  void
  FlipPlaneSides();

  void
  Activated() override
  {}
  void
  Deactivated() override
  {}

  DeformablePlane *
  GetDeformablePlane() const
  {
    return m_DeformablePlane;
  }

protected:
  DeformPlaneTool();
  ~DeformPlaneTool() override;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

  bool
  OnMouseMoved(Action * action, const StateEvent * stateEvent) override;
  bool
  OnMouseReleased(Action * action, const StateEvent * stateEvent) override;
  bool
  OnAddPoint(Action * action, const StateEvent * stateEvent) override;
  bool
  OnRemovePoint(Action * action, const StateEvent * stateEvent) override;

private:
  /** The reference image and the working point set; false when the data is
   * not of these kinds. */
  bool
  GetPlaneData(Image *& image, PointSet *& pointSet) const;
  void
  StopObserving();

  DeformablePlane::Pointer m_DeformablePlane;
  /** The manager whose notifications are observed, with the observer tags. */
  ToolManager * m_ObservedManager = nullptr;
  unsigned long m_ReferenceObserver = 0;
  unsigned long m_WorkingObserver = 0;
};
} // namespace vemo

#endif
