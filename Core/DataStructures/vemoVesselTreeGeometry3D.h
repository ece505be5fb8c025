#ifndef vemoVesselTreeGeometry3D_h
#define vemoVesselTreeGeometry3D_h

#include "vemoGeometry3D.h"
#include "vemoVesselTree.h"

namespace vemo
{
/** The geometry of a vessel tree: a 3D geometry whose bounding box encloses
 * the centre-line samples (vessel element positions) of one tree.
 *
 * The box is recomputed from the tree on every GetBoundingBox() call, so it
 * follows changes of the element positions; element diameters are not added.
 * The geometry shares the tree with the data object that made it. */
class VesselTreeGeometry3D : public Geometry3D
{
public:
  vemoClassMacro(VesselTreeGeometry3D, Geometry3D);
  vemoNewMacro(Self);

  using Superclass::Initialize;
  /** Takes the tree (a null tree is refused with a warning), resets the
   * transform and computes the box once. */
  virtual void
  Initialize(VesselTreeHandle tree);

  /** A new box from the element positions of the tree, stored as the
   * geometry's box. Without a tree all six bounds are 0. */
  const BoundingBoxType *
  GetBoundingBox() const override;

  const VesselTreeHandle &
  GetVesselTree() const
  {
    return m_Tree;
  }

protected:
  VesselTreeGeometry3D() = default;
  ~VesselTreeGeometry3D() override = default;
  /** A clone shares the tree. */
  itk::LightObject::Pointer
  InternalClone() const override;

private:
  VesselTreeHandle m_Tree;
};
} // namespace vemo

#endif
