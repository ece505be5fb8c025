#ifndef vemoGeometryClipImageFilter_h
#define vemoGeometryClipImageFilter_h

#include "vemoGeometry2D.h"
#include "vemoImageToImageFilter.h"

namespace vemo
{
/** Clips a 3D image at a flat or curved 2D geometry, or labels the voxels on
 * either side of it.
 *
 * A voxel is above the geometry when its centre lies strictly on the upper
 * side (Geometry2D::HeightAbove > 0); centres on the surface count as below.
 * With automatic label orientation the sides are oriented by the world, not
 * by the geometry: when the geometry's up vector points towards decreasing
 * world coordinate along its largest component, the sides swap, so "above"
 * always means towards the larger world coordinate along the axis nearest to
 * the geometry's normal.
 *
 * Clip mode (default): voxels of the clipped part (above the geometry when
 * ClipPartAboveGeometry is on, below otherwise) become the outside value; the
 * others keep their value. Label mode (LabelBothSides): voxels equal to the
 * outside value stay so; the others become AboveGeometryLabel (1) when they
 * lie on the clipped part's side, else BelowGeometryLabel (2). So with
 * ClipPartAboveGeometry on the part above carries the above label, and
 * turning it off swaps the sides. With AutoOutsideValue the outside value is
 * the lowest value of the input's voxel type (0 for unsigned types).
 *
 * Takes a 3D image of any scalar voxel type; gives an image of the same type
 * and geometry. Refuses (itk::ExceptionObject) a missing input, an input that
 * is not 3D and a clipping geometry that is missing or not a 2D geometry. */
class GeometryClipImageFilter : public ImageToImageFilter
{
public:
  vemoClassMacro(GeometryClipImageFilter, ImageToImageFilter);
  vemoNewMacro(Self);

  void
  SetClippingGeometry(const Geometry3D * geometry);
  const Geometry3D *
  GetClippingGeometry() const
  {
    return m_ClippingGeometry;
  }

  itkSetMacro(ClipPartAboveGeometry, bool);
  itkGetConstMacro(ClipPartAboveGeometry, bool);
  itkBooleanMacro(ClipPartAboveGeometry);
  itkSetMacro(OutsideValue, ScalarType);
  itkGetConstMacro(OutsideValue, ScalarType);
  itkSetMacro(AutoOutsideValue, bool);
  itkGetConstMacro(AutoOutsideValue, bool);
  itkBooleanMacro(AutoOutsideValue);
  itkSetMacro(LabelBothSides, bool);
  itkGetConstMacro(LabelBothSides, bool);
  itkBooleanMacro(LabelBothSides);
  itkSetMacro(AutoOrientLabels, bool);
  itkGetConstMacro(AutoOrientLabels, bool);
  itkBooleanMacro(AutoOrientLabels);
  /** Label of the part above the geometry in label mode. */
  itkSetMacro(AboveGeometryLabel, ScalarType);
  itkGetConstMacro(AboveGeometryLabel, ScalarType);
  /** Label of the part below the geometry in label mode. */
  itkSetMacro(BelowGeometryLabel, ScalarType);
  itkGetConstMacro(BelowGeometryLabel, ScalarType);

protected:
  GeometryClipImageFilter();
  ~GeometryClipImageFilter() override = default;
  void
  GenerateData() override;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  Geometry2D::ConstPointer m_ClippingGeometry;
  bool m_ClipPartAboveGeometry = true;
  ScalarType m_OutsideValue = 0.0;
  bool m_AutoOutsideValue = false;
  bool m_LabelBothSides = false;
  bool m_AutoOrientLabels = false;
  ScalarType m_AboveGeometryLabel = 1.0;
  ScalarType m_BelowGeometryLabel = 2.0;
};
} // namespace vemo

#endif
