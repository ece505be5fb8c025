#ifndef vemoPlaneBasedRPG_h
#define vemoPlaneBasedRPG_h

#include "vemoGeometry3D.h"
#include "vemoResectionProposalGeneratorBase.h"

namespace vemo
{
/** Resection proposal by cutting the organ with a clipping geometry, usually
 * the deformable cutting plane the user placed.
 *
 * Takes the organ segmentation (input 0, a 3D image with unsigned 8-bit or
 * single-channel voxels; every non-zero voxel is organ) and a flat or curved
 * 2D clipping geometry (shared with its owner). GeometryClipImageFilter labels
 * the organ voxels on either side with oriented labels; the part with the
 * filter's above label is the resected part ("Resected part", type 3, red),
 * the other the remaining part ("Remaining part", type 2, blue). With
 * AutoOrientSides (the default) the part towards the larger world coordinate
 * along the axis nearest to the geometry's up vector is resected, and the
 * invert flag swaps the sides; without it the upper side of the geometry
 * (HeightAbove > 0) is resected, and the invert flag resects the lower side.
 *
 * A run that cannot be done (no segmentation, no geometry, a segmentation that
 * is not 3D or has multi-component voxels) empties the outputs and the
 * descriptor, so that no earlier result passes for the current one, and warns.
 * Errors of the clip and surface filters propagate out of Update(). */
class PlaneBasedRPG : public ResectionProposalGeneratorBase
{
public:
  vemoClassMacro(PlaneBasedRPG, ResectionProposalGeneratorBase);
  vemoNewMacro(Self);

  ResectionProposalDescriptorProperty *
  GetRPDescriptor() override;

  virtual void
  SetClippingGeometry(Geometry3D * geometry);
  virtual Geometry3D *
  GetClippingGeometry() const;
  virtual void
  SetInvertGeometry(bool invert);
  virtual bool
  GetInvertGeometry() const;
  itkSetMacro(AutoOrientSides, bool);
  itkGetConstMacro(AutoOrientSides, bool);

protected:
  PlaneBasedRPG();
  ~PlaneBasedRPG() override = default;

  void
  GenerateData() override;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  Geometry3D::Pointer m_ClippingGeometry;
  bool m_InvertGeometry = false;
  bool m_AutoOrientSides = true;
};
} // namespace vemo

#endif
