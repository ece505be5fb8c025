#include "vemoImageDataBuffer.h"

#include <new>

namespace vemo
{
ImageDataBuffer::ImageDataBuffer(std::size_t bytes)
  : m_Storage((bytes + sizeof(double) - 1) / sizeof(double), 0.0)
  , m_Size(bytes)
{}

ImageDataBuffer::Pointer
ImageDataBuffer::New(std::size_t bytes)
{
  try
  {
    Pointer buffer = new ImageDataBuffer(bytes);
    buffer->UnRegister();
    return buffer;
  }
  catch (const std::bad_alloc &)
  {
    vemoGenericExceptionMacro(<< "cannot allocate " << bytes << " bytes of voxel memory");
  }
  catch (const std::length_error &)
  {
    vemoGenericExceptionMacro(<< "cannot allocate " << bytes << " bytes of voxel memory");
  }
}
} // namespace vemo
