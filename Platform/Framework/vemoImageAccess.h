#ifndef vemoImageAccess_h
#define vemoImageAccess_h

#include <sstream>
#include <string>
#include <type_traits>

#include "vemoAccessByItkException.h"
#include "vemoImageCast.h"
#include "vemoSourcePath.h"

namespace vemo
{
/** Lists of voxel types and dimensions for AccessByItk, in the order in which
 * they are tried. */
template<typename... TPixels>
struct PixelTypeList
{
};
template<unsigned int... VDimensions>
struct DimensionList
{
};

using IntegralPixelTypes = PixelTypeList<int, unsigned int, short, unsigned short, char, unsigned char>;
using FloatingPointPixelTypes = PixelTypeList<double, float>;
using AllPixelTypes = PixelTypeList<int, unsigned int, short, unsigned short, char, unsigned char, double, float>;

namespace AccessDetail
{
template<typename T>
std::string
PixelTypeName()
{
  return MakePixelType<T>().GetTypeAsString();
}

/** "(int)( unsigned int)...(double)( float)": every type in parentheses, each
 * but the first of its kind (integral or floating point) after a space. */
template<typename... TPixels>
std::string
PixelTypeListText(PixelTypeList<TPixels...>)
{
  std::string text;
  bool integralSeen = false;
  bool floatingSeen = false;
  auto append = [&](bool floating, const std::string & name)
  {
    bool & seen = floating ? floatingSeen : integralSeen;
    text += seen ? "( " + name + ")" : "(" + name + ")";
    seen = true;
  };
  (append(std::is_floating_point_v<TPixels>, PixelTypeName<TPixels>()), ...);
  return text;
}

template<unsigned int... VDimensions>
std::string
DimensionListText(DimensionList<VDimensions...>)
{
  std::string text;
  ((text += "(" + std::to_string(VDimensions) + ")"), ...);
  return text;
}

template<unsigned int VDimension, typename TFunctor, typename... TPixels>
bool
TryPixelTypes(const Image * image, TFunctor & functor, PixelTypeList<TPixels...>)
{
  auto tryOne = [&](auto pixel)
  {
    using TPixel = decltype(pixel);
    if (image->GetPixelType() != MakePixelType<TPixel>())
    {
      return false;
    }
    typename itk::Image<TPixel, VDimension>::Pointer itkImage;
    CastToItkImage(image, itkImage);
    functor(itkImage.GetPointer());
    return true;
  };
  return (tryOne(TPixels{}) || ...);
}

template<typename TPixelList, typename TFunctor, unsigned int... VDimensions>
bool
TryDimensions(const Image * image, TFunctor & functor, DimensionList<VDimensions...>)
{
  return ((image->GetDimension() == VDimensions && TryPixelTypes<VDimensions>(image, functor, TPixelList{})) || ...);
}

template<unsigned int... VDimensions>
bool
HasDimension(unsigned int dimension, DimensionList<VDimensions...>)
{
  return ((dimension == VDimensions) || ...);
}
} // namespace AccessDetail

/** Calls `functor(itkImage)` with the image as an `itk::Image<T, D> *` of its
 * own voxel type T (sharing the image's voxels), when T is one of the pixel
 * types and D one of the dimensions of the lists.
 *
 * Throws AccessByItkException "Dimension D is not in (3)" when the dimension
 * is not listed, and "Pixel type T is not in (int)( unsigned int)..." when
 * the voxel type is not; itk::ExceptionObject for a missing image or one
 * without voxels. Exceptions of the functor pass through. */
template<typename TPixelList, typename TDimensionList, typename TFunctor>
void
AccessByItk(const Image * image, TFunctor && functor)
{
  if (image == nullptr || !image->IsInitialized())
  {
    vemoGenericExceptionMacro(<< "AccessByItk: no image with voxels given");
  }
  if (!AccessDetail::HasDimension(image->GetDimension(), TDimensionList{}))
  {
    std::ostringstream message;
    message << "Dimension " << image->GetDimension() << " is not in "
            << AccessDetail::DimensionListText(TDimensionList{});
    throw AccessByItkException(VEMO_SOURCE_PATH, __LINE__, message.str(), ITK_LOCATION);
  }
  if (!AccessDetail::TryDimensions<TPixelList>(image, functor, TDimensionList{}))
  {
    std::ostringstream message;
    message << "Pixel type " << image->GetPixelType().GetTypeAsString() << " is not in "
            << AccessDetail::PixelTypeListText(TPixelList{});
    throw AccessByItkException(VEMO_SOURCE_PATH, __LINE__, message.str(), ITK_LOCATION);
  }
}

/** AccessByItk for one dimension. */
template<typename TPixelList, unsigned int VDimension, typename TFunctor>
void
AccessFixedDimensionByItk(const Image * image, TFunctor && functor)
{
  AccessByItk<TPixelList, DimensionList<VDimension>>(image, std::forward<TFunctor>(functor));
}
} // namespace vemo

#endif
