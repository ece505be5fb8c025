/*
 * Keeps all voxels in one ImageDataBuffer: x fastest, then y and z, with one volume per time step
 * following the previous one. InitializeOnBuffer validates dimension and extents, allocates or
 * adopts the buffer and builds the time geometry, and the other Initialize overloads lead into it.
 * Graft shares the buffer, while InternalClone copies it.
 */
#include "vemoImage.h"

#include <cstring>
#include <limits>

#include "vemoIpPic.h"

namespace vemo
{
Image::Image() = default;

void
Image::Initialize(const PixelType & type,
                  unsigned int dimension,
                  const unsigned int * dimensions,
                  unsigned int channels)
{
  // Any channel count other than 1 is refused before anything changes.
  if (channels != 1)
  {
    vemoExceptionMacro(<< "only images of one channel are supported, not " << channels);
  }
  this->InitializeOnBuffer(type, dimension, dimensions, nullptr);
}

void
Image::InitializeOnBuffer(const PixelType & type,
                          unsigned int dimension,
                          const unsigned int * dimensions,
                          ImageDataBuffer * voxels)
{
  if (dimension < 2 || dimension > MaxDimension)
  {
    vemoExceptionMacro(<< "an image must have 2 to " << MaxDimension << " dimensions, not " << dimension);
  }
  if (dimensions == nullptr)
  {
    vemoExceptionMacro(<< "no extents given");
  }
  // Unused extents stay 1, so later code can multiply all four without looking at the dimension;
  // e.g. a 256 x 256 image gets {256, 256, 1, 1}.
  std::array<unsigned int, MaxDimension> extents{ { 1, 1, 1, 1 } };
  std::size_t voxelCount = 1;
  for (unsigned int i = 0; i < dimension; ++i)
  {
    if (dimensions[i] == 0)
    {
      vemoExceptionMacro(<< "extent " << i << " of the image is 0");
    }
    // Tests voxelCount * extent * pixel size against size_t's maximum by dividing first, so the
    // check itself cannot overflow.
    if (voxelCount > std::numeric_limits<std::size_t>::max() / type.GetSize() / dimensions[i])
    {
      vemoExceptionMacro(<< "the image is too large");
    }
    extents[i] = dimensions[i];
    voxelCount *= dimensions[i];
  }

  // A null buffer gets exactly voxelCount * pixel size bytes. A supplied buffer may be larger and
  // is adopted without copying, but one that is too small is refused. Every check runs before a
  // member changes.
  if (voxels == nullptr)
  {
    m_Buffer = ImageDataBuffer::New(voxelCount * type.GetSize());
  }
  else if (voxels->GetSize() < voxelCount * type.GetSize())
  {
    vemoExceptionMacro(<< "a buffer of " << voxels->GetSize() << " bytes cannot hold the image's "
                       << voxelCount * type.GetSize());
  }
  else
  {
    m_Buffer = voxels;
  }
  m_PixelType = type;
  m_Dimension = dimension;
  m_Dimensions = extents;

  auto geometry = Geometry3D::New();
  Geometry3D::BoundsArrayType bounds;
  // Voxel centres sit at integer indices, so 10 voxels along x give bounds -0.5 to 9.5, and an
  // extent of 1 gives -0.5 to 0.5.
  for (unsigned int i = 0; i < 3; ++i)
  {
    bounds[2 * i] = -0.5;
    bounds[2 * i + 1] = extents[i] - 0.5;
  }
  geometry->SetBounds(bounds);
  auto timeGeometry = TimeGeometry::New();
  // The fourth extent, 1 below 4D, is the number of time steps.
  timeGeometry->InitializeEvenlyTimed(geometry, extents[3]);
  this->SetTimeGeometry(timeGeometry);
  this->Modified();
}

void
Image::Initialize(const Image * other)
{
  if (other == nullptr || !other->IsInitialized())
  {
    vemoExceptionMacro(<< "cannot initialise from an image without voxels");
  }
  // The delegated call gives this image its own fresh buffer; the geometry is then replaced by a
  // clone of the other image's, so origin and spacing carry over.
  this->Initialize(other->m_PixelType, other->m_Dimension, other->m_Dimensions.data());
  this->SetTimeGeometry(other->GetTimeGeometry()->Clone());
}

void
Image::Initialize(const vemoIpPicDescriptor * pic, unsigned int channels)
{
  PixelType type;
  if (pic == nullptr || !PixelTypeFromIpPic(pic, type))
  {
    vemoExceptionMacro(<< "the Pic descriptor has no supported voxel type");
  }
  if (pic->dim > MaxDimension)
  {
    vemoExceptionMacro(<< "an image must have 2 to " << MaxDimension << " dimensions, not " << pic->dim);
  }
  this->Initialize(type, pic->dim, pic->n, channels);
}

std::size_t
Image::GetNumberOfVoxelsPerVolume() const
{
  if (!this->IsInitialized())
  {
    return 0;
  }
  // Extents beyond the dimension are 1, so this is one time step's voxel count in every dimension;
  // e.g. 64 x 64 x 10 x 5 gives 40960.
  return static_cast<std::size_t>(m_Dimensions[0]) * m_Dimensions[1] * m_Dimensions[2];
}

std::size_t
Image::GetVolumeSizeInBytes() const
{
  return this->GetNumberOfVoxelsPerVolume() * m_PixelType.GetSize();
}

std::size_t
Image::GetSizeInBytes() const
{
  // The buffer's real size, which exceeds the image's bytes when InitializeOnBuffer adopted a
  // larger buffer.
  return m_Buffer.IsNull() ? 0 : m_Buffer->GetSize();
}

void *
Image::GetData()
{
  return m_Buffer.IsNull() ? nullptr : m_Buffer->GetPointer();
}

const void *
Image::GetData() const
{
  return m_Buffer.IsNull() ? nullptr : m_Buffer->GetPointer();
}

void *
Image::GetVolumeData(unsigned int t)
{
  if (this->IsEmpty(t))
  {
    return nullptr;
  }
  // Time step t starts t volume sizes in; e.g. 40960 voxels of 2 bytes put step 3 at byte 245760.
  return static_cast<unsigned char *>(m_Buffer->GetPointer()) + t * this->GetVolumeSizeInBytes();
}

const void *
Image::GetVolumeData(unsigned int t) const
{
  return const_cast<Image *>(this)->GetVolumeData(t);
}

void
Image::SetVolume(const void * data, unsigned int t)
{
  void * volume = this->GetVolumeData(t);
  if (volume == nullptr || data == nullptr)
  {
    vemoExceptionMacro(<< "cannot set the voxels of time step " << t);
  }
  // memmove tolerates a source that overlaps this image's buffer, such as another time step.
  std::memmove(volume, data, this->GetVolumeSizeInBytes());
  this->Modified();
}

bool
Image::IsIndexInside(const Index3D & index) const
{
  if (!this->IsInitialized())
  {
    return false;
  }
  for (unsigned int i = 0; i < 3; ++i)
  {
    if (index[i] < 0 || index[i] >= static_cast<itk::IndexValueType>(m_Dimensions[i]))
    {
      return false;
    }
  }
  return true;
}

double
Image::GetPixelValueByIndex(const Index3D & index, unsigned int t) const
{
  if (!this->IsIndexInside(index) || this->IsEmpty(t))
  {
    vemoExceptionMacro(<< "index " << index << " of time step " << t << " lies outside the image");
  }
  // Offset x + X * (y + Y * z) counts voxels within the volume; index (2, 3, 1) in a 10 x 20
  // volume gives 2 + 10 * (3 + 20 * 1) = 232.
  const std::size_t offset =
    static_cast<std::size_t>(index[0]) +
    m_Dimensions[0] * (static_cast<std::size_t>(index[1]) + m_Dimensions[1] * static_cast<std::size_t>(index[2]));
  const void * volume = this->GetVolumeData(t);
  return DispatchPixelType(
    m_PixelType, [&](auto value) { return static_cast<double>(static_cast<const decltype(value) *>(volume)[offset]); });
}

void
Image::SetOrigin(const Point3D & origin)
{
  for (unsigned int t = 0; t < this->GetTimeSteps(); ++t)
  {
    // Each time step has its own geometry, so every one is updated to keep them alike.
    this->GetGeometry(t)->SetOrigin(origin);
  }
}

void
Image::SetSpacing(const Vector3D & spacing)
{
  for (unsigned int t = 0; t < this->GetTimeSteps(); ++t)
  {
    this->GetGeometry(t)->SetSpacing(spacing);
  }
}

void
Image::Graft(const itk::DataObject * data)
{
  const auto * other = dynamic_cast<const Image *>(data);
  if (other == nullptr || other == this)
  {
    return;
  }
  // Only the buffer pointer is copied, so both images then read and write the same voxel memory.
  m_PixelType = other->m_PixelType;
  m_Dimension = other->m_Dimension;
  m_Dimensions = other->m_Dimensions;
  m_Buffer = other->m_Buffer;
  this->SetTimeGeometry(other->GetTimeGeometry());
  this->Modified();
}

itk::LightObject::Pointer
Image::InternalClone() const
{
  // CreateAnother builds an object of this object's dynamic class, so a subclass clones to its own
  // type.
  Pointer clone = dynamic_cast<Image *>(this->CreateAnother().GetPointer());
  if (clone.IsNull())
  {
    vemoExceptionMacro(<< "cannot clone an image of class " << this->GetNameOfClass());
  }
  if (this->IsInitialized())
  {
    clone->Initialize(this);
    std::memcpy(clone->GetData(), this->GetData(), this->GetSizeInBytes());
  }
  else
  {
    // An image without voxels still has a geometry, and it is cloned so the copy does not share
    // it.
    clone->SetTimeGeometry(this->GetTimeGeometry()->Clone());
  }
  return clone.GetPointer();
}

void
Image::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Pixel type: " << m_PixelType.GetTypeAsString() << "\n";
  os << indent << "Dimension: " << m_Dimension << " (" << m_Dimensions[0] << ", " << m_Dimensions[1] << ", "
     << m_Dimensions[2] << ", " << m_Dimensions[3] << ")\n";
}
} // namespace vemo
