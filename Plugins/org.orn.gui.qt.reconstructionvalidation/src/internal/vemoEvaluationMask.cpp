#include "vemoEvaluationMask.h"

#include <cmath>
#include <utility>

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageRegionConstIterator.h>
#include <itkPNGImageIOFactory.h>
#include <png.h>

#include "vemoMacros.h"

namespace vemo
{
namespace
{
/** Larger masks are refused: camera images are far smaller, and a hostile
 * header must not make the reader allocate gigabytes. */
constexpr png_uint_32 MaximumMaskPixels = 8192u * 8192u;

/** Decodes the whole file through libpng's checked interface. ITK's PNG reader
 * lets libpng abort the process on some broken files, so a file goes to ITK
 * only after it has decoded here without error. */
void
CheckPngFile(const std::string & path)
{
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
  {
    vemoGenericExceptionMacro(<< "Cannot read the evaluation mask " << path << ": " << image.message);
  }
  if (static_cast<unsigned long long>(image.width) * image.height > MaximumMaskPixels)
  {
    png_image_free(&image);
    vemoGenericExceptionMacro(<< "The evaluation mask " << path << " is too large (" << image.width << " x "
                              << image.height << " pixels)");
  }
  image.format = PNG_FORMAT_GRAY;
  std::vector<png_byte> buffer(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr))
  {
    vemoGenericExceptionMacro(<< "Cannot read the evaluation mask " << path << ": " << image.message);
  }
}
} // namespace

EvaluationMask
EvaluationMask::Load(const std::string & path)
{
  CheckPngFile(path);
  // Read as float so that every non-zero value of 1-, 8- or 16-bit masks stays non-zero.
  using ImageType = itk::Image<float, 2>;
  static const bool registered = [] {
    itk::PNGImageIOFactory::RegisterOneFactory();
    return true;
  }();
  (void)registered;

  auto reader = itk::ImageFileReader<ImageType>::New();
  reader->SetFileName(path);
  reader->Update();
  const ImageType * image = reader->GetOutput();
  const auto region = image->GetLargestPossibleRegion();
  std::vector<uint8_t> excluded;
  excluded.reserve(region.GetNumberOfPixels());
  for (itk::ImageRegionConstIterator<ImageType> it(image, region); !it.IsAtEnd(); ++it)
  {
    excluded.push_back(it.Get() != 0.0f ? 1 : 0);
  }
  return EvaluationMask(static_cast<unsigned int>(region.GetSize(0)), static_cast<unsigned int>(region.GetSize(1)),
                        std::move(excluded));
}

EvaluationMask::EvaluationMask(unsigned int width, unsigned int height, std::vector<uint8_t> excluded)
  : m_Width(width)
  , m_Height(height)
  , m_Excluded(std::move(excluded))
{
  if (m_Excluded.size() != static_cast<size_t>(width) * height)
  {
    vemoGenericExceptionMacro(<< "Evaluation mask of " << width << " x " << height << " pixels has "
                              << m_Excluded.size() << " flags");
  }
}

bool
EvaluationMask::Keeps(double u, double v) const
{
  const double column = std::trunc(u);
  const double row = std::trunc(v);
  // Written so that NaN compares false and is not kept.
  if (!(column >= 0.0 && column < m_Width && row >= 0.0 && row < m_Height))
  {
    return false;
  }
  return m_Excluded[static_cast<size_t>(row) * m_Width + static_cast<size_t>(column)] == 0;
}
} // namespace vemo
