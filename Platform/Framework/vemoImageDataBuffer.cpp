/*
 * Allocates zeroed voxel memory, either as private heap memory or as an anonymous shared mapping,
 * and gives it back through the matching call chosen by the deleter. The factories turn allocation
 * failures into the framework's exception.
 */
#include "vemoImageDataBuffer.h"

#include <new>

#include <sys/mman.h>

namespace vemo
{
namespace
{
void *
Allocate(std::size_t bytes, bool shared)
{
  if (!shared)
  {
    // calloc's memory is aligned for every scalar type and zero; the
    // system's fresh pages are zero already, so it does not clear them again.
    return std::calloc(bytes / sizeof(double) + 1, sizeof(double));
  }
  // One byte more than asked, since a mapping of length zero fails. The deleter must unmap the
  // same bytes + 1.
  void * memory = mmap(nullptr, bytes + 1, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}
} // namespace

void
ImageDataBuffer::Free::operator()(void * memory) const
{
  if (mappedBytes > 0)
  {
    munmap(memory, mappedBytes);
  }
  else
  {
    std::free(memory);
  }
}

// The deleter's count tells the two kinds apart: zero frees, a positive count unmaps.
ImageDataBuffer::ImageDataBuffer(std::size_t bytes, bool shared)
  : m_Storage(Allocate(bytes, shared), Free{ shared ? bytes + 1 : 0 })
  , m_Size(bytes)
{
  if (!m_Storage)
  {
    throw std::bad_alloc();
  }
}

namespace
{
// Both allocation failures become one exception type that carries the requested byte count.
template<typename Make>
ImageDataBuffer::Pointer
Made(std::size_t bytes, const Make & make)
{
  try
  {
    return make();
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
} // namespace

ImageDataBuffer::Pointer
ImageDataBuffer::New(std::size_t bytes)
{
  return Made(bytes,
              [bytes]
              {
                Pointer buffer = new ImageDataBuffer(bytes, false);
                // The new object starts with one reference and the smart pointer adds another.
                // Dropping one leaves the pointer as the sole owner.
                buffer->UnRegister();
                return buffer;
              });
}

ImageDataBuffer::Pointer
ImageDataBuffer::NewShared(std::size_t bytes)
{
  return Made(bytes,
              [bytes]
              {
                Pointer buffer = new ImageDataBuffer(bytes, true);
                buffer->UnRegister();
                return buffer;
              });
}
} // namespace vemo
