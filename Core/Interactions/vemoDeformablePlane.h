#ifndef vemoDeformablePlane_h
#define vemoDeformablePlane_h

#include "vemoBaseRenderer.h"
#include "vemoCuttingSurface.h"
#include "vemoDataNode.h"
#include "vemoDataStorage.h"
#include "vemoGeometry2DData.h"
#include "vemoImage.h"
#include "vemoPlaneGeometry.h"
#include "vemoPlaneLandmarkProjector.h"
#include "vemoPointSet.h"
#include "vemoThinPlateSplineCurvedGeometry.h"

namespace vemo
{
/** The curved cutting plane of a point set as it is drawn: the
 * CuttingSurface through the point set's landmarks (time step 0) and the
 * organ image, the same surface "Cut" and `vemohx propose plane` cut with.
 *
 * PreparePlane() finds the plane node made before below the point-set node
 * (a derived node holding Geometry2DData with "created by DeformPlaneTool"
 * true) or makes it: the plane node shares the point-set node's "color",
 * "color two sides", "draw normals 2D", "draw normals 3D" and "invert normals"
 * property objects, so toggling one toggles both. UpdatePlane() refits the
 * surface after the landmarks moved. The plane is drawn half transparent
 * (opacity 0.5) and only while the surface fits the points (three or more
 * points the surface accepts) and the points are visible: it starts hidden,
 * and hides again with its points or when the points allow no surface.
 *
 * Refuses an image without geometry (error log "Image has no geometry",
 * nothing made). Hands out its parts through the getters; the plane node
 * lives in the data storage independently of this object. */
class DeformablePlane : public itk::Object
{
public:
  vemoClassMacro(DeformablePlane, itk::Object);
  vemoNewMacro(Self);

  virtual ThinPlateSplineCurvedGeometry *
  GetTPSGeometry() const;
  virtual PlaneGeometry *
  GetPlane() const;
  virtual PlaneLandmarkProjector *
  GetPlaneLandmarkProjector() const;
  virtual Geometry2DData *
  GetTPSGeometryData() const;
  virtual DataNode *
  GetTPSGeometryDataNode() const;

  /** Finds or creates the curved plane below the point-set node, then fits it. */
  void
  PreparePlane(DataStorage * storage, DataNode * pointSetNode, PointSet * pointSet, Image * image);
  /** The first direct derived node of `node` holding Geometry2DData with
   * "created by DeformPlaneTool" true; null when none or without storage. */
  static DataNode *
  FindDeformablePlaneBelow(DataStorage * storage, DataNode * node);
  /** Refits the surface to the current landmarks, fits the mapping
   * renderer's camera to the organ image's box and asks for a redraw of the windows that draw the plane node
   * and of the mapping renderer's window (of all windows before the plane
   * node exists). */
  void
  UpdatePlane();
  void
  SetMappingRenderer(BaseRenderer * renderer);
  BaseRenderer *
  GetMappingRenderer() const
  {
    return m_MappingRenderer;
  }
  /** Turns the node's "invert normals" round (a missing one counts as true)
   * and asks for a redraw. The value is copied into the existing property
   * object, so nodes sharing it see the change. */
  static void
  FlipPlaneSides(DataNode * node);
  bool
  IsGood() const
  {
    return m_Good;
  }
  /** True while the surface fits the current landmarks. */
  bool
  IsFitted() const
  {
    return m_CuttingSurface->IsFitted();
  }
  CuttingSurface *
  GetCuttingSurface() const
  {
    return m_CuttingSurface;
  }

protected:
  DeformablePlane();
  ~DeformablePlane() override;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  void
  RefreshMappingRenderer();
  void
  MakePlaneNode(DataStorage * storage, DataNode * pointSetNode);
  /** Shows the plane node while the surface fits and the points are visible. */
  void
  UpdateVisibility();
  void
  ObservePointSetVisibility(DataNode * pointSetNode);

  PlaneGeometry::Pointer m_Plane;
  PlaneLandmarkProjector::Pointer m_PlaneLandmarkProjector;
  ThinPlateSplineCurvedGeometry::Pointer m_TPSGeometry;
  Geometry2DData::Pointer m_TPSGeometryData;
  DataNode::Pointer m_TPSGeometryDataNode;
  BaseRenderer::Pointer m_MappingRenderer;
  bool m_Good = false;
  /** The point set whose landmarks the surface follows. */
  PointSet::Pointer m_PointSet;
  /** The point-set node, for its visibility. */
  DataNode::Pointer m_PointSetNode;
  /** The organ the surface cuts. */
  Image::Pointer m_Organ;
  CuttingSurface::Pointer m_CuttingSurface;
  /** The point-set node's "visible" property, observed while this object lives. */
  BaseProperty::Pointer m_ObservedVisibility;
  unsigned long m_VisibilityObserver = 0;
};
} // namespace vemo

#endif
