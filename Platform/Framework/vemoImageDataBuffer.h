#ifndef vemoImageDataBuffer_h
#define vemoImageDataBuffer_h

#include <cstddef>
#include <vector>

#include <itkLightObject.h>

#include "vemoMacros.h"

namespace vemo
{
/** The voxel memory of an image: a zero-initialised block aligned for every
 * scalar voxel type. Reference counted, so that ITK images and Pic
 * descriptors that refer to an image's voxels keep the memory alive even when
 * the image itself is gone or re-initialised. */
class ImageDataBuffer : public itk::LightObject
{
public:
  vemoClassMacro(ImageDataBuffer, itk::LightObject);
  /** A buffer of `bytes` zero bytes; throws itk::ExceptionObject when the memory cannot be had. */
  static Pointer
  New(std::size_t bytes);

  void *
  GetPointer()
  {
    return m_Storage.data();
  }
  const void *
  GetPointer() const
  {
    return m_Storage.data();
  }
  std::size_t
  GetSize() const
  {
    return m_Size;
  }

protected:
  explicit ImageDataBuffer(std::size_t bytes);
  ~ImageDataBuffer() override = default;

private:
  std::vector<double> m_Storage;
  std::size_t m_Size;
};
} // namespace vemo

#endif
