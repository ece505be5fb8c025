#ifndef vemoSliceNavigationController_h
#define vemoSliceNavigationController_h

#include "vemoPlaneGeometry.h"

namespace vemo
{
/** The slices a 2D view steps through: the stack of planes of a 3D geometry
 * (usually an image's) in one of the three standard orientations, and the
 * slice shown now.
 *
 * Takes a world geometry (cloned) and an orientation: axial planes span the
 * geometry's index axes 0 and 1 and are stacked along axis 2, sagittal planes
 * span 1 and 2 (stacked along 0), frontal planes 0 and 2 (stacked along 1).
 * There is one slice per index step of the stacking axis, through the voxel
 * centres, so an image of N voxels along it gives N slices. Gives the plane
 * of the current slice and the in-view right and up directions a viewer
 * shows it with (axial: seen from the feet, anterior up; sagittal: seen from
 * the patient's left, cranial up, anterior on the left; frontal: seen from the
 * front, cranial up, patient's right on the left, for an image in patient
 * axes).
 *
 * Changing the slice, the geometry or the orientation invokes
 * itk::ModifiedEvent. Slice numbers beyond the stack are clamped; without a
 * geometry there are no slices and no current plane. */
class SliceNavigationController : public itk::Object
{
public:
  vemoClassMacro(SliceNavigationController, itk::Object);
  vemoNewMacro(Self);

  using Orientation = PlaneGeometry::PlaneOrientation;

  /** A clone of the geometry is kept; null removes it. The current slice
   * becomes the middle one. */
  void
  SetInputWorldGeometry(const Geometry3D * geometry);
  const Geometry3D *
  GetInputWorldGeometry() const
  {
    return m_Geometry;
  }

  /** Keeps the slice nearest to the current crossing point of the stack when
   * a geometry is set; the middle slice otherwise. */
  void
  SetViewDirection(Orientation orientation);
  Orientation
  GetViewDirection() const
  {
    return m_Orientation;
  }

  unsigned int
  GetNumberOfSlices() const
  {
    return m_NumberOfSlices;
  }
  unsigned int
  GetSlice() const
  {
    return m_Slice;
  }
  /** Clamped to the stack; false when nothing changed. */
  bool
  SetSlice(unsigned int slice);
  /** Moves by `steps` slices (negative: backwards), clamped; false when nothing changed. */
  bool
  Scroll(int steps);
  /** The slice through (nearest to) a world point, clamped; false when nothing changed. */
  bool
  SelectSliceByPoint(const Point3D & world);
  /** The slice through (nearest to) a world point, clamped (0 without geometry). */
  unsigned int
  GetSliceOfPoint(const Point3D & world) const;

  /** The plane of a slice (clamped), null without geometry. */
  PlaneGeometry::Pointer
  GetPlaneGeometry(unsigned int slice) const;
  /** The plane of the current slice, null without geometry. */
  const PlaneGeometry *
  GetCurrentPlaneGeometry() const
  {
    return m_CurrentPlane;
  }

  /** Unit world directions that a viewer shows as right and up on the screen
   * for this orientation (see the class description); (1,0,0) and (0,1,0)
   * without geometry. */
  Vector3D
  GetViewRight() const;
  Vector3D
  GetViewUp() const;

protected:
  SliceNavigationController() = default;
  ~SliceNavigationController() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  unsigned int
  StackAxis() const;
  /** Unit world vector of one of the geometry's index axes. */
  Vector3D
  Axis(unsigned int axis) const;
  void
  UpdatePlane();

  Geometry3D::Pointer m_Geometry;
  Orientation m_Orientation = PlaneGeometry::Axial;
  unsigned int m_NumberOfSlices = 0;
  unsigned int m_Slice = 0;
  PlaneGeometry::Pointer m_CurrentPlane;
};
} // namespace vemo

#endif
