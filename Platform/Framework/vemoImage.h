#ifndef vemoImage_h
#define vemoImage_h

#include <array>

#include "vemoBaseData.h"
#include "vemoImageDataBuffer.h"
#include "vemoPixelType.h"

struct vemoIpPicDescriptor;

namespace vemo
{
/** A scalar image of dimension 2 to 4 with one channel.
 *
 * Dimensions 0 to 2 are space (x fastest), dimension 3 is time: a 4D image
 * has one 3D volume per time step, and one geometry per time step. The image
 * owns its voxel memory (zeroed at initialisation); bridges to ITK images and
 * Pic descriptors may share it (see vemoImageCast.h and vemoIpPic.h).
 *
 * A new image is not initialised: it has no voxels until one of the
 * Initialize methods gives it a pixel type and extents. Its geometry then
 * places voxel centres at integer indices, with the box [-0.5, N - 0.5]
 * along each axis, origin 0, spacing 1 and unit axes. */
class Image : public BaseData
{
public:
  vemoClassMacro(Image, BaseData);
  vemoNewMacro(Self);

  static constexpr unsigned int MaxDimension = 4;

  /** Allocates zeroed voxels. `dimension` must be 2 to 4, every extent at
   * least 1, and `channels` 1. Throws itk::ExceptionObject otherwise, or when
   * the size overflows or cannot be allocated. */
  void
  Initialize(const PixelType & type,
             unsigned int dimension,
             const unsigned int * dimensions,
             unsigned int channels = 1);
  /** As Initialize, with the voxels already in `voxels` (at least the
   * image's bytes; e.g. a shared buffer a child process filled) instead of
   * fresh zeroed ones: nothing is copied. Throws as Initialize, and when
   * `voxels` is null or too small. */
  void
  InitializeOnBuffer(const PixelType & type,
                     unsigned int dimension,
                     const unsigned int * dimensions,
                     ImageDataBuffer * voxels);
  /** Same pixel type and extents as `other`, with a clone of its geometry; zeroed voxels. */
  void
  Initialize(const Image * other);
  /** Pixel type and extents of a Pic descriptor (its data is not copied; see SetVolume). */
  void
  Initialize(const vemoIpPicDescriptor * pic, unsigned int channels = 1);
  using Superclass::Initialize;

  bool
  IsInitialized() const override
  {
    return m_Buffer.IsNotNull();
  }
  bool
  IsEmpty(unsigned int t) const override
  {
    return !this->IsInitialized() || t >= this->GetTimeSteps();
  }
  using Superclass::IsEmpty;

  const PixelType &
  GetPixelType() const
  {
    return m_PixelType;
  }
  unsigned int
  GetDimension() const
  {
    return m_Dimension;
  }
  /** Extent along dimension i; 1 beyond the image's dimension. */
  unsigned int
  GetDimension(unsigned int i) const
  {
    return i < MaxDimension ? m_Dimensions[i] : 1;
  }
  /** Four extents; those beyond the image's dimension are 1. */
  const unsigned int *
  GetDimensions() const
  {
    return m_Dimensions.data();
  }
  unsigned int
  GetNumberOfChannels() const
  {
    return 1;
  }
  std::size_t
  GetNumberOfVoxelsPerVolume() const;
  std::size_t
  GetVolumeSizeInBytes() const;
  std::size_t
  GetSizeInBytes() const;

  /** All voxels (time steps one after another); null before initialisation. */
  void *
  GetData();
  const void *
  GetData() const;
  /** The voxels of time step t; null outside the time steps. */
  void *
  GetVolumeData(unsigned int t = 0);
  const void *
  GetVolumeData(unsigned int t = 0) const;
  /** Copies one volume of voxels (GetVolumeSizeInBytes() bytes) into time step t. */
  void
  SetVolume(const void * data, unsigned int t = 0);
  /** The shared voxel memory, for bridges; null before initialisation. */
  ImageDataBuffer *
  GetDataBuffer() const
  {
    return m_Buffer;
  }

  /** The voxel at a spatial index of time step t, as double. Throws
   * itk::ExceptionObject outside the image. */
  double
  GetPixelValueByIndex(const Index3D & index, unsigned int t = 0) const;
  bool
  IsIndexInside(const Index3D & index) const;

  /** Sets origin or spacing of every time step's geometry. */
  void
  SetOrigin(const Point3D & origin);
  void
  SetSpacing(const Vector3D & spacing);

  /** The number of time steps is fixed by Initialize; Expand does nothing. */
  void
  Expand(unsigned int) override
  {
  }

  /** Shares the other image's voxels, pixel type, extents and geometry. */
  void
  Graft(const itk::DataObject * data) override;

protected:
  Image();
  ~Image() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;
  /** A deep copy (own voxels, cloned geometry). */
  itk::LightObject::Pointer
  InternalClone() const override;

private:
  PixelType m_PixelType;
  unsigned int m_Dimension = 0;
  std::array<unsigned int, MaxDimension> m_Dimensions{ { 1, 1, 1, 1 } };
  ImageDataBuffer::Pointer m_Buffer;
};
} // namespace vemo

#endif
