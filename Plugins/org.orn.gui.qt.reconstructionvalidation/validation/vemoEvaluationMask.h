#ifndef vemoEvaluationMask_h
#define vemoEvaluationMask_h

#include <cstdint>
#include <string>
#include <vector>

namespace vemo
{
class Image;

/** The evaluation mask of a dataset: a camera-sized image whose non-zero
 * pixels mark image positions to leave out of the validation. */
class EvaluationMask
{
public:
  /** Loads a mask image through the framework's image loading. Throws
   * itk::ExceptionObject naming the file when it cannot be read. */
  static EvaluationMask
  Load(const std::string & path);

  /** The mask of slice 0, time step 0 of an image (of any voxel type). Throws
   * itk::ExceptionObject for a missing image or one without voxels. */
  static EvaluationMask
  FromImage(const Image * image);

  /** Mask of the given size; `excluded` holds one flag per pixel, row by row. */
  EvaluationMask(unsigned int width, unsigned int height, std::vector<uint8_t> excluded);

  /** True when the pixel at (u truncated toward zero, v truncated toward zero)
   * lies inside the image and is zero. Positions outside the image (and
   * non-finite ones) are not kept. */
  bool
  Keeps(double u, double v) const;

  unsigned int
  GetWidth() const
  {
    return m_Width;
  }
  unsigned int
  GetHeight() const
  {
    return m_Height;
  }

private:
  unsigned int m_Width;
  unsigned int m_Height;
  std::vector<uint8_t> m_Excluded;
};
} // namespace vemo

#endif
