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
 * point-set node or made there); every change of the point set's positions
 * refits it, whoever made it (this tool, another editor, undo and redo). Gives the plane, the flipping of its sides and
 * the renderer that shows the cut. Refuses nothing: with other data the point edits work as in PointSetTool and the
 * plane stays as it is. Points are unlimited. */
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
  {
  }
  void
  Deactivated() override
  {
  }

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

private:
  /** The reference image and the working point set; false when the data is
   * not of these kinds. */
  bool
  GetPlaneData(Image *& image, PointSet *& pointSet) const;
  void
  StopObserving();
  /** Follows the modifications of the point set (null: of none). */
  void
  ObservePointSet(PointSet * pointSet);
  void
  OnPointSetModified();

  DeformablePlane::Pointer m_DeformablePlane;
  /** The manager whose notifications are observed, with the observer tags. */
  ToolManager * m_ObservedManager = nullptr;
  unsigned long m_ReferenceObserver = 0;
  unsigned long m_WorkingObserver = 0;
  /** The working point set whose changes refit the plane, with the observer
   * tag and the positions the plane was last fitted to. */
  PointSet::Pointer m_ObservedPointSet;
  unsigned long m_PointSetObserver = 0;
  std::vector<Point3D> m_FittedPositions;
};
} // namespace vemo

#endif
