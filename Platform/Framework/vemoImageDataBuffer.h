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
 * the image itself is gone or re-initialised.
 *
 * A shared buffer (NewShared) is mapped so that child processes forked
 * after it is made write into the same memory this process reads: a child
 * can decode voxels straight into an image's final memory. */
class ImageDataBuffer : public itk::LightObject
{
public:
  vemoClassMacro(ImageDataBuffer, itk::LightObject);
  /** A buffer of `bytes` zero bytes; throws itk::ExceptionObject when the memory cannot be had. */
  static Pointer
  New(std::size_t bytes);
  /** A buffer of `bytes` zero bytes shared with the child processes forked
   * after it (an anonymous shared mapping); throws itk::ExceptionObject when
   * the memory cannot be had. */
  static Pointer
  NewShared(std::size_t bytes);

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
  ImageDataBuffer(std::size_t bytes, bool shared);
  ~ImageDataBuffer() override = default;

private:
  /** Gives the memory back: unmaps `mappedBytes` of a shared buffer, frees the others. */
  struct Free
  {
    std::size_t mappedBytes = 0;
    void
    operator()(void * memory) const;
  };
  std::unique_ptr<void, Free> m_Storage;
  std::size_t m_Size;
};
} // namespace vemo

#endif
