#ifndef vemoSafetyMarginImageFilter_h
#define vemoSafetyMarginImageFilter_h

#include "vemoImageToImageFilter.h"

namespace vemo
{
/** Grows a segmentation by a safety margin: image in, margin image out, no
 * data storage involved.
 *
 * Input 0: a 3D image of int, unsigned int, short, unsigned short, char,
 * unsigned char, double or float voxels; voxels greater than 0 are the
 * segmentation. Output 0: an unsigned 8-bit image with the input's extent and
 * geometry, 1 at every voxel whose centre lies within Margin millimetres
 * (Euclidean, in world units) of the centre of a segmentation voxel, the
 * segmentation included; 0 elsewhere.
 *
 * The distances come from an exact Euclidean distance map (signed Maurer), so
 * no voxel within the margin is missed whatever the shape and the voxel
 * spacing. They are computed only in the segmentation's bounding box padded
 * by the margin plus three voxels, clamped to the image; every voxel within
 * the margin lies in that box.
 *
 * Refuses (itk::ExceptionObject): no input, an input that is not 3D or of
 * another pixel type, a margin that is not a finite number, and a
 * segmentation without foreground voxels. */
class SafetyMarginImageFilter : public ImageToImageFilter
{
public:
  vemoClassMacro(SafetyMarginImageFilter, ImageToImageFilter);
  vemoNewMacro(Self);

  /** Margin in millimetres; 10 by default. */
  itkSetMacro(Margin, double);
  itkGetConstMacro(Margin, double);

protected:
  SafetyMarginImageFilter() = default;
  ~SafetyMarginImageFilter() override = default;

  /** Extent and pixel type of the output are set when it is generated. */
  void
  GenerateOutputInformation() override;
  void
  GenerateData() override;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  double m_Margin = 10.0;
};
} // namespace vemo

#endif
