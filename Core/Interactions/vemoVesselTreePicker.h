#ifndef vemoVesselTreePicker_h
#define vemoVesselTreePicker_h

#include "vemoTypes.h"
#include "vemoVesselTreeToVesselTreeFilter.h"
#include "vemoVtkPropRenderer.h"

class vtkPolyData;
class vtkRenderer;

namespace vemo
{
/** Finds the vessel of a vessel tree under a mouse position.
 *
 * Takes the VesselTreeData to search as input 0 and, by picking mode, a world
 * position (WorldPositionMode: the nearest sample point whose sphere of half
 * the sample's diameter is closer than 1 mm to the position), or a display
 * position with the renderer it belongs to (ViewingRayMode: of the samples
 * whose sphere the viewing ray through the position meets, the one nearest
 * to the camera; CellPickingMode: the rendered cell under the position, which
 * must belong to the data node's YetAnotherVesselTreeMapper3D). Only vessels
 * whose visibility flag is on can be picked. Display positions are VTK
 * display coordinates: pixels, x to the right, y upwards from the bottom row.
 *
 * Update() performs the pick every time it is called (the result depends on
 * the camera and the drawn geometry, which the pipeline does not see);
 * GetSuccess() and GetPickedVesselId() then hold the result. The output tree
 * is not used.
 *
 * Refuses with a framework warning, reporting no success and ErrorId: a
 * missing input, a missing renderer in the display modes, a degenerate camera,
 * cells of another node's geometry, and an unknown picking mode. */
class VesselTreePicker : public VesselTreeToVesselTreeFilter
{
public:
  vemoClassMacro(VesselTreePicker, VesselTreeToVesselTreeFilter);
  vemoNewMacro(Self);

  enum PickingMode : std::int32_t
  {
    WorldPositionMode = 0,
    ViewingRayMode = 1,
    CellPickingMode = 2
  };

  void
  SetWorldPosition(float x, float y, float z);
  void
  SetWorldPosition(const Point3D & position);
  const Point3D &
  GetWorldPosition() const
  {
    return m_WorldPosition;
  }

  void
  SetDisplayPosition(float x, float y);
  void
  SetDisplayPosition(const Point2D & position);
  const Point2D &
  GetDisplayPosition() const
  {
    return m_DisplayPosition;
  }

  /** The renderer the display position belongs to (a reference is held). */
  void
  SetPropRenderer(VtkPropRenderer * renderer);
  VtkPropRenderer *
  GetPropRenderer() const
  {
    return m_PropRenderer;
  }
  /** The prop renderer's VTK renderer, null without prop renderer. */
  vtkRenderer *
  GetVtkRenderer() const;

  /** The node holding the searched tree (no reference held). */
  void
  SetDataNode(DataNode * node);
  DataNode *
  GetDataNode() const
  {
    return m_DataNode;
  }

  itkSetMacro(PickingMode, PickingMode);
  itkGetConstMacro(PickingMode, PickingMode);

  itkGetConstMacro(Success, bool);
  itkGetConstMacro(PickedVesselId, int);

  /** The viewing ray of the last pick in ViewingRayMode, from the near to the
   * far clipping plane. */
  const Point3D &
  GetRayStart() const
  {
    return m_RayStart;
  }
  const Point3D &
  GetRayEnd() const
  {
    return m_RayEnd;
  }

  /** Marks the picker modified, so that the pick runs again, and updates. */
  void
  Update() override;

protected:
  VesselTreePicker();
  ~VesselTreePicker() override = default;

  /** Nothing: the output tree is not used. */
  void
  GenerateOutputInformation() override
  {
  }
  void
  GenerateData() override;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

  /** Nearest sample to the world position. */
  void
  PickByWorldPosition();
  /** The viewing ray through the display position into ray start and end;
   * false (with a warning) for a degenerate camera. */
  bool
  ComputeViewingRay();
  /** The sample nearest to the camera among those the ray meets. */
  void
  PickByViewingRay();
  /** The vessel id of the rendered cell under the display position. */
  void
  PickByCell();
  /** True when the poly data is what the data node's vessel tree mapper draws. */
  bool
  ValidatePickedPolyData(vtkPolyData * data) const;

private:
  void
  Fail();

  Point3D m_RayStart;
  Point3D m_RayEnd;
  Point2D m_DisplayPosition;
  Point3D m_WorldPosition;
  VtkPropRenderer::Pointer m_PropRenderer;
  int m_PickedVesselId;
  bool m_Success = false;
  PickingMode m_PickingMode = WorldPositionMode;
  DataNode * m_DataNode = nullptr;
};
} // namespace vemo

#endif
