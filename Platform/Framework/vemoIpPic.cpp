/*
 * Manages legacy Pic descriptors: element and byte counts from type and extents, and owned voxel
 * blocks that are allocated, cloned and converted. It also maps between Pic type codes and
 * framework pixel types. Owned blocks are always made as double arrays by AllocateBlock and
 * released by FreeOwnedData, so every release of owned data goes through it. CastToIpPicDescriptor
 * instead points a descriptor at an image's voxels and keeps the image's data buffer in dataOwner.
 */
#include "vemoIpPic.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "vemoConvertPixelValue.h"
#include "vemoImage.h"

namespace
{
void
FreeOwnedData(vemoIpPicDescriptor * pic)
{
  if (pic->ownsData)
  {
    // The block was allocated as double[], so it must be deleted as double[].
    delete[] static_cast<double *>(pic->data);
  }
  pic->data = nullptr;
  pic->ownsData = false;
  // Dropping dataOwner releases the hold on a referenced image buffer.
  pic->dataOwner = nullptr;
}

/** A zeroed block of `bytes`, aligned for every voxel type; null when it cannot be had. */
void *
AllocateBlock(std::size_t bytes)
{
  // Rounds up to whole doubles and adds one more; for example, 10 bytes gives (10 + 7) / 8 + 1 = 3
  // doubles. The trailing () zeroes them, and nothrow makes failure yield null.
  return new (std::nothrow) double[(bytes + sizeof(double) - 1) / sizeof(double) + 1]();
}
} // namespace

vemoIpPicDescriptor *
vemoIpPicNew()
{
  return new vemoIpPicDescriptor;
}

void
vemoIpPicFree(vemoIpPicDescriptor * pic)
{
  if (pic != nullptr)
  {
    FreeOwnedData(pic);
    delete pic;
  }
}

std::size_t
vemoIpPicElements(const vemoIpPicDescriptor * pic)
{
  if (pic == nullptr || pic->dim == 0 || pic->dim > vemoIpPicNDIM)
  {
    return 0;
  }
  std::size_t elements = 1;
  for (std::uint32_t i = 0; i < pic->dim; ++i)
  {
    // The check keeps the product times 8, the largest element size, within size_t, so
    // vemoIpPicSize cannot overflow. A zero extent skips the division and makes the product 0.
    if (pic->n[i] != 0 && elements > std::numeric_limits<std::size_t>::max() / 8 / pic->n[i])
    {
      return 0;
    }
    elements *= pic->n[i];
  }
  return elements;
}

std::size_t
vemoIpPicSize(const vemoIpPicDescriptor * pic)
{
  vemo::PixelType type;
  if (pic == nullptr || !vemo::PixelTypeFromIpPic(pic, type))
  {
    return 0;
  }
  return vemoIpPicElements(pic) * type.GetSize();
}

bool
vemoIpPicAllocate(vemoIpPicDescriptor * pic)
{
  const std::size_t bytes = vemoIpPicSize(pic);
  if (bytes == 0)
  {
    return false;
  }
  // The new block is obtained before the old one is freed, so a failure leaves the descriptor
  // unchanged.
  void * block = AllocateBlock(bytes);
  if (block == nullptr)
  {
    return false;
  }
  FreeOwnedData(pic);
  pic->data = block;
  pic->ownsData = true;
  return true;
}

vemoIpPicDescriptor *
vemoIpPicClone(const vemoIpPicDescriptor * pic)
{
  const std::size_t bytes = vemoIpPicSize(pic);
  // A null pic gives size 0, so pic->data is never read through null.
  if (bytes == 0 || pic->data == nullptr)
  {
    return nullptr;
  }
  vemoIpPicDescriptor * clone = vemoIpPicNew();
  clone->type = pic->type;
  clone->bpe = pic->bpe;
  clone->dim = pic->dim;
  std::memcpy(clone->n, pic->n, sizeof(pic->n));
  if (!vemoIpPicAllocate(clone))
  {
    // Frees the half-built clone so nothing leaks when allocation fails.
    vemoIpPicFree(clone);
    return nullptr;
  }
  std::memcpy(clone->data, pic->data, bytes);
  return clone;
}

vemoIpPicDescriptor *
vemoIpFuncConvert(const vemoIpPicDescriptor * pic, vemoIpPicType_t type, std::uint32_t bpe)
{
  vemo::PixelType sourceType;
  vemo::PixelType targetType;
  if (pic == nullptr || pic->data == nullptr || vemoIpPicSize(pic) == 0 || !vemo::PixelTypeFromIpPic(pic, sourceType) ||
      !vemo::PixelTypeFromIpPic(type, bpe, targetType))
  {
    return nullptr;
  }
  vemoIpPicDescriptor * result = vemoIpPicNew();
  result->type = type;
  result->bpe = bpe;
  result->dim = pic->dim;
  std::memcpy(result->n, pic->n, sizeof(pic->n));
  if (!vemoIpPicAllocate(result))
  {
    vemoIpPicFree(result);
    return nullptr;
  }
  // The extents were copied, so source and result have the same element count.
  const std::size_t count = vemoIpPicElements(pic);
  // Each lambda receives a value of the concrete voxel type, and decltype recovers that type.
  // ConvertPixelValues is thus instantiated for every source and target pair.
  vemo::DispatchPixelType(sourceType,
                          [&](auto sourceValue)
                          {
                            using TIn = decltype(sourceValue);
                            vemo::DispatchPixelType(targetType,
                                                    [&](auto targetValue)
                                                    {
                                                      using TOut = decltype(targetValue);
                                                      vemo::ConvertPixelValues(static_cast<const TIn *>(pic->data),
                                                                               static_cast<TOut *>(result->data),
                                                                               count);
                                                    });
                          });
  return result;
}

namespace vemo
{
bool
PixelTypeFromIpPic(vemoIpPicType_t picType, std::uint32_t bpe, PixelType & type)
{
  // Only Int, UInt and Float codes with matching bits map to a type. Bool, ASCII and the other
  // codes give false and leave type untouched.
  switch (picType)
  {
    case vemoIpPicInt:
      switch (bpe)
      {
        case 8:
          type = PixelType(PixelType::Char);
          return true;
        case 16:
          type = PixelType(PixelType::Short);
          return true;
        case 32:
          type = PixelType(PixelType::Int);
          return true;
        default:
          return false;
      }
    case vemoIpPicUInt:
      switch (bpe)
      {
        case 8:
          type = PixelType(PixelType::UChar);
          return true;
        case 16:
          type = PixelType(PixelType::UShort);
          return true;
        case 32:
          type = PixelType(PixelType::UInt);
          return true;
        default:
          return false;
      }
    case vemoIpPicFloat:
      switch (bpe)
      {
        case 32:
          type = PixelType(PixelType::Float);
          return true;
        case 64:
          type = PixelType(PixelType::Double);
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}

bool
PixelTypeFromIpPic(const vemoIpPicDescriptor * pic, PixelType & type)
{
  return pic != nullptr && PixelTypeFromIpPic(pic->type, pic->bpe, type);
}

void
IpPicTypeFromPixelType(const PixelType & type, vemoIpPicType_t & picType, std::uint32_t & bpe)
{
  // Any non-integer type maps to Float; its bits per component then select 32 or 64.
  picType = !type.IsInteger() ? vemoIpPicFloat : (type.IsSigned() ? vemoIpPicInt : vemoIpPicUInt);
  bpe = type.GetBitsPerComponent();
}

namespace
{
void
FillFromImage(const Image * image, vemoIpPicDescriptor * pic, unsigned int dimension, void * data)
{
  // An owned block is freed first so that it is not leaked when data is overwritten.
  FreeOwnedData(pic);
  IpPicTypeFromPixelType(image->GetPixelType(), pic->type, pic->bpe);
  pic->dim = dimension;
  for (unsigned int i = 0; i < vemoIpPicNDIM; ++i)
  {
    // Extents past the used dimensions are zeroed.
    pic->n[i] = i < dimension ? image->GetDimension(i) : 0;
  }
  pic->data = data;
  pic->ownsData = false;
  pic->dataOwner = image->GetDataBuffer();
}

void
CheckArguments(const Image * image, const vemoIpPicDescriptor * pic)
{
  if (pic == nullptr)
  {
    vemoGenericExceptionMacro(<< "no Pic descriptor given");
  }
  if (image == nullptr || !image->IsInitialized())
  {
    vemoGenericExceptionMacro(<< "no image with voxels given");
  }
}
} // namespace

void
CastToIpPicDescriptor(const Image * image, vemoIpPicDescriptor * pic)
{
  CheckArguments(image, pic);
  FillFromImage(image, pic, image->GetDimension(), const_cast<void *>(image->GetData()));
}

void
CastToIpPicDescriptor(const Image * image, unsigned int timeStep, vemoIpPicDescriptor * pic)
{
  CheckArguments(image, pic);
  if (timeStep >= image->GetTimeSteps())
  {
    vemoGenericExceptionMacro(<< "time step " << timeStep << " is outside the image");
  }
  // The dimension is capped at 3 so the descriptor covers only one volume; for example, a 4D image
  // with 5 time steps gives dim 3 over that step's data.
  FillFromImage(image, pic, std::min(image->GetDimension(), 3u), const_cast<void *>(image->GetVolumeData(timeStep)));
}
} // namespace vemo
