#ifndef vemoImageDataBuffer_h
#define vemoImageDataBuffer_h

#include <cstddef>
#include <cstdlib>
#include <memory>

#include <itkLightObject.h>

#include "vemoMacros.h"

namespace vemo
{
/** The voxel memory of an image: a zero-initialised block aligned for every
 * scalar voxel type. Large blocks come as fresh zero pages from the system,
 * which are not written until a voxel is: an image that is filled right away
 * touches its memory once, not twice. Reference counted, so that ITK images and Pic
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
    return m_Storage.get();
  }
  const void *
  GetPointer() const
  {
    return m_Storage.get();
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
  struct Free
  {
    void
    operator()(void * memory) const
    {
      std::free(memory);
    }
  };
  std::unique_ptr<void, Free> m_Storage;
  std::size_t m_Size;
};
} // namespace vemo

#endif
