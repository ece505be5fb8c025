/*
 * Bridges framework images and itk::Image in both directions. CastToItkImage builds an ITK image
 * with the same extents, origin, spacing and direction. If the pixel type matches, that image
 * reads the framework buffer through SharedPixelContainer; otherwise it gets its own memory filled
 * by conversion. ImportItkImage always copies the ITK voxels into a new image and rebuilds its
 * geometry.
 */
#include "vemoImageCast.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <itkImportImageContainer.h>

#include "vemoConvertPixelValue.h"

namespace vemo
{
namespace
{
/** An ITK pixel container over voxel memory that another object owns; it
 * keeps that owner alive as long as the ITK image lives. */
template<typename TPixel>
class SharedPixelContainer : public itk::ImportImageContainer<itk::SizeValueType, TPixel>
{
public:
  ITK_DISALLOW_COPY_AND_MOVE(SharedPixelContainer);
  using Self = SharedPixelContainer;
  using Superclass = itk::ImportImageContainer<itk::SizeValueType, TPixel>;
  using Pointer = itk::SmartPointer<Self>;
  itkTypeMacro(SharedPixelContainer, ImportImageContainer);
  itkFactorylessNewMacro(Self);

  void
  Share(ImageDataBuffer * owner, TPixel * pixels, itk::SizeValueType count)
  {
    // m_Owner holds a reference to the buffer, so the voxels stay alive as long as this container
    // does, even after the framework image is gone.
    m_Owner = owner;
    // Passing false tells ITK that the container must not free this memory; the buffer is released
    // only through m_Owner.
    this->SetImportPointer(pixels, count, false);
  }

protected:
  SharedPixelContainer() = default;
  ~SharedPixelContainer() override = default;

private:
  itk::LightObject::Pointer m_Owner;
};

// A 4D image has three spatial axes plus time, so geometry covers min(VDimension, 3) axes: 2 gives
// 2, and 4 gives 3.
template<unsigned int VDimension>
constexpr unsigned int SpatialDimension = VDimension < 3 ? VDimension : 3;
} // namespace

template<typename TPixel, unsigned int VDimension>
void
CastToItkImage(const Image * image, itk::SmartPointer<itk::Image<TPixel, VDimension>> & itkImage)
{
  using ItkImageType = itk::Image<TPixel, VDimension>;
  if (image == nullptr || !image->IsInitialized())
  {
    vemoGenericExceptionMacro(<< "CastToItkImage: no image with voxels given");
  }
  if (image->GetDimension() != VDimension)
  {
    vemoGenericExceptionMacro(<< "CastToItkImage: the image has " << image->GetDimension()
                              << " dimensions, the ITK image " << VDimension);
  }

  auto result = ItkImageType::New();
  typename ItkImageType::SizeType size;
  for (unsigned int i = 0; i < VDimension; ++i)
  {
    size[i] = image->GetDimension(i);
  }
  result->SetRegions(typename ItkImageType::RegionType(size));

  const Geometry3D * geometry = image->GetGeometry(0);
  const Point3D origin = geometry->GetOrigin();
  const Vector3D spacing = geometry->GetSpacing();
  const Matrix3D direction = geometry->GetDirection();
  typename ItkImageType::PointType itkOrigin;
  typename ItkImageType::SpacingType itkSpacing;
  typename ItkImageType::DirectionType itkDirection;
  // Only the spatial block is copied, so starting from identity leaves a 4D image's time row and
  // column as unit axis.
  itkDirection.SetIdentity();
  constexpr unsigned int spatial = SpatialDimension<VDimension>;
  for (unsigned int r = 0; r < spatial; ++r)
  {
    itkOrigin[r] = origin[r];
    itkSpacing[r] = spacing[r];
    for (unsigned int c = 0; c < spatial; ++c)
    {
      itkDirection[r][c] = direction[r][c];
    }
  }
  if constexpr (VDimension == 4)
  {
    // For 4D, the time axis takes the first time point as its origin and the step duration as its
    // spacing.
    itkOrigin[3] = image->GetTimeGeometry()->GetFirstTimePoint();
    itkSpacing[3] = image->GetTimeGeometry()->GetStepDuration();
  }
  result->SetOrigin(itkOrigin);
  result->SetSpacing(itkSpacing);
  result->SetDirection(itkDirection);

  const itk::SizeValueType count = result->GetLargestPossibleRegion().GetNumberOfPixels();
  if (image->GetPixelType() == MakePixelType<TPixel>())
  {
    // With the same pixel type, both images use one block of memory, so writes through either side
    // are visible in the other.
    auto container = SharedPixelContainer<TPixel>::New();
    container->Share(image->GetDataBuffer(), static_cast<TPixel *>(image->GetDataBuffer()->GetPointer()), count);
    result->SetPixelContainer(container);
  }
  else
  {
    // Any other pixel type gets separate ITK memory: the source is read as its own voxel type and
    // all count values are converted into the ITK buffer.
    result->Allocate();
    DispatchPixelType(image->GetPixelType(),
                      [&](auto value)
                      {
                        using TIn = decltype(value);
                        ConvertPixelValues(
                          static_cast<const TIn *>(image->GetData()), result->GetBufferPointer(), count);
                      });
  }
  itkImage = result;
}

template<typename TPixel, unsigned int VDimension>
Image::Pointer
ImportItkImage(const itk::Image<TPixel, VDimension> * itkImage)
{
  if (itkImage == nullptr || itkImage->GetBufferPointer() == nullptr)
  {
    vemoGenericExceptionMacro(<< "ImportItkImage: no ITK image with voxels given");
  }
  const auto region = itkImage->GetBufferedRegion();
  unsigned int dimensions[VDimension];
  for (unsigned int i = 0; i < VDimension; ++i)
  {
    // Extents must be non-zero, as Initialize requires, and must fit unsigned int, the framework's
    // extent type.
    if (region.GetSize(i) == 0 || region.GetSize(i) > std::numeric_limits<unsigned int>::max())
    {
      vemoGenericExceptionMacro(<< "ImportItkImage: unsupported extent " << region.GetSize(i) << " along axis " << i);
    }
    dimensions[i] = static_cast<unsigned int>(region.GetSize(i));
  }

  Image::Pointer image = Image::New();
  image->Initialize(MakePixelType<TPixel>(), VDimension, dimensions);
  // The new buffer was sized exactly for these extents, so only the buffered region's voxels are
  // copied.
  std::memcpy(image->GetData(), itkImage->GetBufferPointer(), image->GetSizeInBytes());

  // The framework image starts at the first buffered voxel.
  typename itk::Image<TPixel, VDimension>::PointType itkOrigin;
  // The origin is the physical point of the region's start index: a region starting at (5, 0, 0)
  // with spacing 2 and identity direction gets origin x = ITK origin x + 10.
  itkImage->TransformIndexToPhysicalPoint(region.GetIndex(), itkOrigin);
  const auto & itkSpacing = itkImage->GetSpacing();
  const auto & itkDirection = itkImage->GetDirection();
  Matrix3D matrix;
  matrix.SetIdentity();
  Point3D origin;
  origin.Fill(0.0);
  constexpr unsigned int spatial = SpatialDimension<VDimension>;
  for (unsigned int r = 0; r < spatial; ++r)
  {
    origin[r] = itkOrigin[r];
    for (unsigned int c = 0; c < spatial; ++c)
    {
      // Each matrix column is a direction column scaled by that axis's spacing; identity direction
      // with spacing (0.5, 0.5, 2) gives diag(0.5, 0.5, 2).
      matrix[r][c] = itkDirection[r][c] * itkSpacing[c];
    }
  }
  Geometry3D * geometry = image->GetGeometry(0);
  geometry->SetIndexToWorldMatrixAndOrigin(matrix, origin);
  TimeGeometry * timeGeometry = image->GetTimeGeometry();
  if constexpr (VDimension == 4)
  {
    timeGeometry->SetTimeBounds(itkOrigin[3], itkSpacing[3]);
  }
  // Re-initialises the time geometry from the edited first geometry, keeping the number of time
  // steps set by Initialize.
  timeGeometry->InitializeEvenlyTimed(geometry, image->GetTimeSteps());
  return image;
}

#define vemoInstantiateImageCast(TPixel, VDimension)                                                                   \
  template void CastToItkImage<TPixel, VDimension>(const Image *,                                                      \
                                                   itk::SmartPointer<itk::Image<TPixel, VDimension>> &);               \
  template Image::Pointer ImportItkImage<TPixel, VDimension>(const itk::Image<TPixel, VDimension> *)

#define vemoInstantiateImageCastForAllDimensions(TPixel)                                                               \
  vemoInstantiateImageCast(TPixel, 2);                                                                                 \
  vemoInstantiateImageCast(TPixel, 3);                                                                                 \
  vemoInstantiateImageCast(TPixel, 4)

// Eight pixel types times three dimensions give 24 explicit instantiations of each function, so
// only these combinations link.
vemoInstantiateImageCastForAllDimensions(char);
vemoInstantiateImageCastForAllDimensions(unsigned char);
vemoInstantiateImageCastForAllDimensions(short);
vemoInstantiateImageCastForAllDimensions(unsigned short);
vemoInstantiateImageCastForAllDimensions(int);
vemoInstantiateImageCastForAllDimensions(unsigned int);
vemoInstantiateImageCastForAllDimensions(float);
vemoInstantiateImageCastForAllDimensions(double);
} // namespace vemo
