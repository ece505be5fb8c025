#include "vemoImageDataBuffer.h"

#include <new>

namespace vemo
{
ImageDataBuffer::ImageDataBuffer(std::size_t bytes)
  // calloc's memory is aligned for every scalar type and zero; the system's
  // fresh pages are zero already, so it does not clear them again.
  : m_Storage(std::calloc(bytes / sizeof(double) + 1, sizeof(double)))
  , m_Size(bytes)
{
  if (!m_Storage)
  {
    throw std::bad_alloc();
  }
}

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
