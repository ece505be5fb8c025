/*
 * Builds a per-pixel keep/exclude table from a mask image and answers whether an image position is
 * kept. Load reads the file and hands the image to FromImage, which flattens the first slice row
 * by row into the flags the constructor checks.
 */
#include "vemoEvaluationMask.h"

#include <cmath>
#include <utility>

#include "vemoImage.h"
#include "vemoMacros.h"
#include "vemoValidationDataLoading.h"

namespace vemo
{
EvaluationMask
EvaluationMask::Load(const std::string & path)
{
  const Image::Pointer image = LoadValidationData<Image>(path, "image");
  return FromImage(image);
}

EvaluationMask
EvaluationMask::FromImage(const Image * image)
{
  if (image == nullptr || !image->IsInitialized() || image->IsEmpty(0))
  {
    vemoGenericExceptionMacro(<< "The evaluation mask holds no image");
  }
  const unsigned int width = image->GetDimension(0);
  const unsigned int height = image->GetDimension(1);
  std::vector<uint8_t> excluded;
  excluded.reserve(static_cast<size_t>(width) * height);
  Index3D index;
  index.Fill(0);
  for (unsigned int row = 0; row < height; ++row)
  {
    index[1] = row;
    for (unsigned int column = 0; column < width; ++column)
    {
      index[0] = column;
      // Any non-zero value, whatever the voxel type, marks the pixel excluded.
      excluded.push_back(image->GetPixelValueByIndex(index, 0) != 0.0 ? 1 : 0);
    }
  }
  return EvaluationMask(width, height, std::move(excluded));
}

EvaluationMask::EvaluationMask(unsigned int width, unsigned int height, std::vector<uint8_t> excluded)
  : m_Width(width)
  , m_Height(height)
  , m_Excluded(std::move(excluded))
{
  // The flag count must equal width times height, because Keeps reads row * width + column without
  // further checks.
  if (m_Excluded.size() != static_cast<size_t>(width) * height)
  {
    vemoGenericExceptionMacro(<< "Evaluation mask of " << width << " x " << height << " pixels has "
                              << m_Excluded.size() << " flags");
  }
}

bool
EvaluationMask::Keeps(double u, double v) const
{
  // Example: (3.9, 0.2) maps to pixel (3, 0). A value in (-1, 0) truncates to -0.0, which passes
  // the >= 0 test and reads column or row 0.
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
