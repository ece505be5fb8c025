#ifndef vemoTransformVesselTreeFilter_h
#define vemoTransformVesselTreeFilter_h

#include <vtkSmartPointer.h>
#include <vtkTransform.h>

#include "vemoTypes.h"
#include "vemoVesselTreeToVesselTreeFilter.h"

class vtkLinearTransform;

namespace vemo
{
/** Moves every vessel element of the tree of time step 0 by an affine
 * transform: p' = M p with the 4x4 matrix M of the filter's VTK transform
 * (identity at construction). Only positions change; diameters and the other
 * element values stay.
 *
 * By default the filter transforms a deep copy and the output takes over the
 * input's activation mode and picked vessel. In place it transforms the
 * input's own tree and the input object itself becomes output 0. Trees of
 * other time steps are not transformed.
 *
 * Refuses (with a warning, changing nothing) a null transform in
 * SetVtkTransform() and an update without input. */
class TransformVesselTreeFilter : public VesselTreeToVesselTreeFilter
{
public:
  vemoClassMacro(TransformVesselTreeFilter, VesselTreeToVesselTreeFilter);
  vemoNewMacro(Self);

  /** The filter's transform; callers may change it directly. */
  vtkTransform *
  GetVtkTransform() const;
  /** Replaces the filter's transform by a copy of the matrix of `transform`. */
  void
  SetVtkTransform(vtkLinearTransform * transform);

  /** Appends a translation by `translation` to the transform. */
  void
  SetTranslation(const Vector3D & translation);
  /** The translation column of the transform's current matrix. */
  Vector3D
  GetTranslation() const;

  /** Divides column j of the transform's 3x3 part by spacing[j], so that a
   * transform of millimetres acts on voxel indices; the translation stays. */
  void
  DeductSpacingFromTransform(const Vector3D & spacing);

  itkSetMacro(InPlace, bool);
  itkGetConstMacro(InPlace, bool);
  itkBooleanMacro(InPlace);

  /** Also changes when the transform changes. */
  itk::ModifiedTimeType
  GetMTime() const override;

protected:
  TransformVesselTreeFilter();
  ~TransformVesselTreeFilter() override = default;

  void
  GenerateOutputInformation() override;
  void
  GenerateData() override;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  vtkSmartPointer<vtkTransform> m_Transform;
  /** The transform's modification time when the filter last looked. */
  mutable vtkMTimeType m_TransformMTime;
  bool m_InPlace = false;
};
} // namespace vemo

#endif
