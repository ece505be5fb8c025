/*
 * Cuts a 3D image at a 2D geometry or labels the voxels on its two sides. GenerateData checks the
 * input and the geometry, decides once which sign of Geometry2D::HeightAbove marks the clipped
 * part, then walks the voxel buffer row by row inside a lambda typed for each voxel type. It
 * writes into a fresh image of the same type, size and geometry, which then becomes the output.
 * Along rows parallel to the geometry's up vector the height is extrapolated from column 0 instead
 * of mapped for every voxel.
 */
#include "vemoGeometryClipImageFilter.h"

#include <cmath>
#include <limits>

#include "vemoImageAccess.h"

namespace vemo
{
GeometryClipImageFilter::GeometryClipImageFilter() = default;

void
GeometryClipImageFilter::SetClippingGeometry(const Geometry3D * geometry)
{
  // A null geometry casts to null and clears the clipping geometry; any other geometry that is not
  // 2D throws before anything changes.
  const auto * geometry2D = dynamic_cast<const Geometry2D *>(geometry);
  if (geometry != nullptr && geometry2D == nullptr)
  {
    vemoExceptionMacro(<< "the clipping geometry must be a 2D geometry, not a " << geometry->GetNameOfClass());
  }
  // Modified is called only when the pointer changes, so setting the same geometry again does not
  // mark the filter out of date.
  if (m_ClippingGeometry.GetPointer() != geometry2D)
  {
    m_ClippingGeometry = geometry2D;
    this->Modified();
  }
}

void
GeometryClipImageFilter::GenerateData()
{
  // The checks run in this order, so an empty input is reported before a wrong dimension or a
  // missing geometry.
  const Image * input = this->GetInput();
  if (input == nullptr || !input->IsInitialized())
  {
    vemoExceptionMacro(<< "there is no image to clip");
  }
  if (input->GetDimension() != 3)
  {
    vemoExceptionMacro(<< "only 3D images can be clipped, not " << input->GetDimension() << "D ones");
  }
  if (m_ClippingGeometry.IsNull())
  {
    vemoExceptionMacro(<< "no clipping geometry set");
  }
  const Geometry2D * clipper = m_ClippingGeometry;
  // Geometry of time step 0; its index-to-world mapping places every voxel centre.
  const Geometry3D * imageGeometry = input->GetGeometry(0);

  // World orientation of the sides: flip when the up vector points towards
  // decreasing world coordinate along its largest component.
  const Vector3D up = clipper->GetUpVector();
  bool flip = false;
  if (m_AutoOrientLabels)
  {
    // Ties keep the lower axis because the comparison is strict: for up (0.6, -0.6, 0.5) the
    // largest stays x, which is positive, so there is no flip.
    unsigned int largest = 0;
    for (unsigned int a = 1; a < 3; ++a)
    {
      if (std::abs(up[a]) > std::abs(up[largest]))
      {
        largest = a;
      }
    }
    // Example: with ClipPartAboveGeometry on and up (0, 0, -1), largest is 2 and flip is true, so
    // clippedWhenAbove is false and a voxel with height -1, which lies at larger world z, is the
    // one clipped.
    flip = up[largest] < 0.0;
  }
  // A voxel lies on the clipped part's side when (height > 0) != this.
  const bool clippedWhenAbove = m_ClipPartAboveGeometry != flip;

  // Along a row parallel to the up vector the height changes linearly, so it
  // is computed once per row; other rows are evaluated voxel by voxel.
  Vector3D unitStep;
  // The unit index vector along x maps to the first direction column scaled by spacing[0].
  unitStep.Fill(0.0);
  unitStep[0] = 1.0;
  Vector3D rowStep;
  imageGeometry->IndexToWorld(unitStep, rowStep);
  // Example: identity direction, spacing 0.5 and up (1, 0, 0) give rowStep (0.5, 0, 0),
  // stepAlongUp 0.5 and a zero across part, so rows are linear and the height at column x is the
  // column-0 height plus 0.5 x.
  const double stepAlongUp = rowStep * up;
  const Vector3D across = rowStep - up * stepAlongUp;
  // The tolerance is relative to the step length, so the test does not depend on the scale of the
  // spacing.
  const bool linearRows = across.GetNorm() <= 1e-9 * rowStep.GetNorm();

  auto result = Image::New();
  // Same pixel type and dimensions as the input, so both buffers have the same layout and can be
  // walked with one pair of pointers.
  result->Initialize(input->GetPixelType(), 3, input->GetDimensions());
  result->SetClonedGeometry(imageGeometry);

  AccessFixedDimensionByItk<AllPixelTypes, 3>(input,
                                              [&](auto * image)
                                              {
                                                using ItkImageType = std::remove_pointer_t<decltype(image)>;
                                                using PixelType = typename ItkImageType::PixelType;
                                                // The automatic value is stored in m_OutsideValue,
                                                // so GetOutsideValue reports it after a run: 0 for
                                                // unsigned voxels, the most negative value for
                                                // signed or floating ones.
                                                if (m_AutoOutsideValue)
                                                {
                                                  m_OutsideValue =
                                                    static_cast<ScalarType>(std::numeric_limits<PixelType>::lowest());
                                                }
                                                // The outside value and the labels are converted to
                                                // the voxel type once; for integer types the cast
                                                // truncates fractional labels toward zero.
                                                const auto outside = static_cast<PixelType>(m_OutsideValue);
                                                const auto clippedLabel = static_cast<PixelType>(m_AboveGeometryLabel);
                                                const auto keptLabel = static_cast<PixelType>(m_BelowGeometryLabel);
                                                typename ItkImageType::Pointer view;
                                                // An ITK view of the result's buffer with the
                                                // input's type, so writes through out land in the
                                                // result.
                                                CastToItkImage(result.GetPointer(), view);

                                                const auto size = image->GetLargestPossibleRegion().GetSize();
                                                // ITK buffers run x fastest, then y, then z, which
                                                // matches the loop nesting; in and out advance
                                                // together once per voxel.
                                                const PixelType * in = image->GetBufferPointer();
                                                PixelType * out = view->GetBufferPointer();
                                                Index3D index;
                                                Point3D world;
                                                for (std::size_t z = 0; z < size[2]; ++z)
                                                {
                                                  for (std::size_t y = 0; y < size[1]; ++y)
                                                  {
                                                    // In linear mode index[0] stays 0, so rowHeight is
                                                    // the height at column 0 even when the first tested
                                                    // voxel lies later in the row, which the x offset
                                                    // below relies on.
                                                    index[0] = 0;
                                                    index[1] = static_cast<Index3D::IndexValueType>(y);
                                                    index[2] = static_cast<Index3D::IndexValueType>(z);
                                                    bool rowStarted = false;
                                                    double rowHeight = 0.0;
                                                    for (std::size_t x = 0; x < size[0]; ++x, ++in, ++out)
                                                    {
                                                      const PixelType value = *in;
                                                      // Voxels already at the outside value keep it in
                                                      // both modes and are never tested against the
                                                      // geometry.
                                                      if (value == outside)
                                                      {
                                                        *out = m_LabelBothSides ? outside : value;
                                                        continue;
                                                      }
                                                      double height;
                                                      if (linearRows)
                                                      {
                                                        // One world mapping and one HeightAbove call per
                                                        // row; a row whose voxels are all outside makes
                                                        // none.
                                                        if (!rowStarted)
                                                        {
                                                          imageGeometry->IndexToWorld(index, world);
                                                          rowHeight = clipper->HeightAbove(world);
                                                          rowStarted = true;
                                                        }
                                                        height = rowHeight + stepAlongUp * static_cast<double>(x);
                                                      }
                                                      else
                                                      {
                                                        index[0] = static_cast<Index3D::IndexValueType>(x);
                                                        imageGeometry->IndexToWorld(index, world);
                                                        height = clipper->HeightAbove(world);
                                                      }
                                                      // A centre exactly on the surface has height 0,
                                                      // which counts as not above.
                                                      const bool clipped = (height > 0.0) == clippedWhenAbove;
                                                      if (m_LabelBothSides)
                                                      {
                                                        *out = clipped ? clippedLabel : keptLabel;
                                                      }
                                                      else
                                                      {
                                                        *out = clipped ? outside : value;
                                                      }
                                                    }
                                                  }
                                                }
                                              });

  // The output takes the result's data and then its geometry clone.
  Image * output = this->GetOutput();
  output->Graft(result);
  output->SetGeometry(result->GetGeometry(0));
}

void
GeometryClipImageFilter::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "ClippingGeometry: " << m_ClippingGeometry.GetPointer() << "\n";
  os << indent << "ClipPartAboveGeometry: " << m_ClipPartAboveGeometry << "\n";
  os << indent << "OutsideValue: " << m_OutsideValue << (m_AutoOutsideValue ? " (automatic)" : "") << "\n";
  os << indent << "LabelBothSides: " << m_LabelBothSides << "\n";
  os << indent << "AutoOrientLabels: " << m_AutoOrientLabels << "\n";
  os << indent << "AboveGeometryLabel: " << m_AboveGeometryLabel << "\n";
  os << indent << "BelowGeometryLabel: " << m_BelowGeometryLabel << "\n";
}
} // namespace vemo
