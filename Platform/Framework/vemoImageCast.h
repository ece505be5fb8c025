#ifndef vemoImageCast_h
#define vemoImageCast_h

#include <itkImage.h>

#include "vemoImage.h"

namespace vemo
{
/** An ITK image of the framework image's voxels, with the geometry of time
 * step 0 (origin, spacing and direction; for 4D images the time step
 * duration as fourth spacing). The dimensions must agree.
 *
 * When TPixel is the image's own voxel type the ITK image shares the
 * framework image's voxel memory (no copy; writing through it changes the
 * image). Otherwise it holds converted copies of the voxels (see
 * ConvertPixelValue: values outside TPixel's range saturate).
 *
 * Throws itk::ExceptionObject for a missing image, an image without voxels or
 * a dimension mismatch. Available for the eight scalar voxel types and the
 * dimensions 2 to 4. */
template<typename TPixel, unsigned int VDimension>
void
CastToItkImage(const Image * image, itk::SmartPointer<itk::Image<TPixel, VDimension>> & itkImage);

/** A new framework image with a copy of the ITK image's buffered voxels and
 * its geometry (origin of the first buffered voxel, spacing and direction).
 * Throws itk::ExceptionObject for a missing or empty ITK image. */
template<typename TPixel, unsigned int VDimension>
Image::Pointer
ImportItkImage(const itk::Image<TPixel, VDimension> * itkImage);

#define vemoDeclareImageCast(TPixel, VDimension)                                                                       \
  extern template void CastToItkImage<TPixel, VDimension>(const Image *,                                               \
                                                          itk::SmartPointer<itk::Image<TPixel, VDimension>> &);        \
  extern template Image::Pointer ImportItkImage<TPixel, VDimension>(const itk::Image<TPixel, VDimension> *)

#define vemoDeclareImageCastForAllDimensions(TPixel)                                                                   \
  vemoDeclareImageCast(TPixel, 2);                                                                                     \
  vemoDeclareImageCast(TPixel, 3);                                                                                     \
  vemoDeclareImageCast(TPixel, 4)

vemoDeclareImageCastForAllDimensions(char);
vemoDeclareImageCastForAllDimensions(unsigned char);
vemoDeclareImageCastForAllDimensions(short);
vemoDeclareImageCastForAllDimensions(unsigned short);
vemoDeclareImageCastForAllDimensions(int);
vemoDeclareImageCastForAllDimensions(unsigned int);
vemoDeclareImageCastForAllDimensions(float);
vemoDeclareImageCastForAllDimensions(double);
} // namespace vemo

#endif
