#ifndef vemoIpPic_h
#define vemoIpPic_h

#include <cstddef>
#include <cstdint>

#include <itkLightObject.h>

#include "vemoPixelType.h"

/** The legacy Pic image descriptor, through which older algorithms read and
 * write voxel blocks (x fastest, then y, z, t).
 *
 * A descriptor either owns its data (made by vemoIpPicClone or
 * vemoIpFuncConvert, or allocated by the caller with vemoIpPicAllocate) or
 * refers to the voxels of a framework image (CastToIpPicDescriptor). In the
 * second case it keeps that voxel memory alive, and vemoIpPicFree leaves it
 * alone. */

/** Type codes of the voxel values. */
enum vemoIpPicType_t
{
  vemoIpPicUnknown = 0,
  vemoIpPicBool = 1,
  vemoIpPicASCII = 2,
  vemoIpPicInt = 3,
  vemoIpPicUInt = 4,
  vemoIpPicFloat = 5,
  vemoIpPicNonUniform = 7,
  vemoIpPicTSV = 8
};

using vemoIpInt1_t = signed char;
using vemoIpInt2_t = std::int16_t;
using vemoIpInt4_t = std::int32_t;
using vemoIpUInt1_t = unsigned char;
using vemoIpUInt2_t = std::uint16_t;
using vemoIpUInt4_t = std::uint32_t;
using vemoIpFloat4_t = float;
using vemoIpFloat8_t = double;

constexpr unsigned int vemoIpPicNDIM = 8;

struct vemoIpPicDescriptor
{
  vemoIpPicDescriptor() = default;
  /** Not copyable: two descriptors owning one data block would free it twice
   * (use vemoIpPicClone). */
  vemoIpPicDescriptor(const vemoIpPicDescriptor &) = delete;
  vemoIpPicDescriptor &
  operator=(const vemoIpPicDescriptor &) = delete;

  vemoIpPicType_t type = vemoIpPicUnknown;
  /** Bits per element (8, 16, 32 or 64). */
  std::uint32_t bpe = 0;
  /** Number of dimensions; extents n[0] to n[dim - 1]. */
  std::uint32_t dim = 0;
  std::uint32_t n[vemoIpPicNDIM] = {};
  void * data = nullptr;
  /** True when vemoIpPicFree frees `data`. */
  bool ownsData = false;
  /** Keeps referenced voxel memory alive (empty when the descriptor owns its data). */
  itk::LightObject::Pointer dataOwner;
};

/** An empty descriptor (no data); release it with vemoIpPicFree. */
vemoIpPicDescriptor *
vemoIpPicNew();
/** Frees the descriptor and the data it owns; null is ignored. */
void
vemoIpPicFree(vemoIpPicDescriptor * pic);
/** Number of elements (product of the extents); 0 when dim is 0 or above vemoIpPicNDIM. */
std::size_t
vemoIpPicElements(const vemoIpPicDescriptor * pic);
/** Bytes of the data block; 0 for an unsupported type, bpe or dimension, or on overflow. */
std::size_t
vemoIpPicSize(const vemoIpPicDescriptor * pic);
/** Gives the descriptor its own zeroed data block for its type and extents
 * (freeing data it owned). Returns false (and leaves it unchanged) when
 * type, bpe or extents are unsupported or the memory cannot be had. */
bool
vemoIpPicAllocate(vemoIpPicDescriptor * pic);
/** A new descriptor with a copy of the header and of the data; null when the
 * descriptor is null, has no data or describes no supported block. */
vemoIpPicDescriptor *
vemoIpPicClone(const vemoIpPicDescriptor * pic);
/** A new descriptor holding the voxels converted to the given type and bits
 * per element (see vemo::ConvertPixelValue: values saturate at the range of
 * the new type). Null for a missing or unsupported source or target type. */
vemoIpPicDescriptor *
vemoIpFuncConvert(const vemoIpPicDescriptor * pic, vemoIpPicType_t type, std::uint32_t bpe);

namespace vemo
{
class Image;

/** The framework pixel type of a Pic type code and bits per element. */
bool
PixelTypeFromIpPic(const vemoIpPicDescriptor * pic, PixelType & type);
bool
PixelTypeFromIpPic(vemoIpPicType_t picType, std::uint32_t bpe, PixelType & type);
/** The Pic type code and bits per element of a framework pixel type: signed
 * integers give 3, unsigned integers 4, floating point 5. */
void
IpPicTypeFromPixelType(const PixelType & type, vemoIpPicType_t & picType, std::uint32_t & bpe);

/** Fills the descriptor from the image so that it refers to the image's own
 * voxel memory (all dimensions and time steps): changes through the
 * descriptor change the image. Data the descriptor owned is freed first.
 * Throws itk::ExceptionObject for a missing descriptor or an image without
 * voxels. */
void
CastToIpPicDescriptor(const Image * image, vemoIpPicDescriptor * pic);
/** As above for the 3D volume of one time step. */
void
CastToIpPicDescriptor(const Image * image, unsigned int timeStep, vemoIpPicDescriptor * pic);
} // namespace vemo

#endif
