#ifndef vemoItkImageFileReader_h
#define vemoItkImageFileReader_h

#include "vemoFileReader.h"
#include "vemoImageSource.h"

namespace vemo
{
/** Reads an image through ITK's image IO: NIfTI (".nii", ".nii.gz"), NRRD
 * (".nrrd", ".nhdr"), MetaImage (".mhd", ".mha") and PNG (".png").
 *
 * The output keeps the file's pixel type when it is one of the framework's
 * eight scalar types and refuses any other type, and images with more than
 * one component, with an itk::ExceptionObject naming the file. Images of 2
 * to 4 dimensions are read; origin, spacing and direction come along (for 4D
 * images the fourth origin and spacing become the time bounds). A spacing of
 * zero becomes 1, a negative spacing is made positive with its axis reversed,
 * and a singular direction becomes the identity.
 *
 * A PNG file is decoded once through libpng's checked interface before ITK
 * reads it, so that a corrupt file throws instead of aborting the process;
 * PNG files of more than MaxPngPixels pixels are refused. */
class ItkImageFileReader
  : public ImageSource
  , public FileReader
{
public:
  vemoClassMacro(ItkImageFileReader, ImageSource);
  vemoNewMacro(Self);

  /** 8192 x 8192: far above camera images and slices, and a hostile header
   * cannot make the reader allocate gigabytes. */
  static constexpr unsigned long long MaxPngPixels = 8192ull * 8192ull;

  /** True for names ending in one of the extensions above (any case). */
  static bool
  CanReadFile(const std::string & fileName, const std::string & filePrefix, const std::string & filePattern);

protected:
  ItkImageFileReader() = default;
  ~ItkImageFileReader() override = default;
  void
  GenerateData() override;
};
} // namespace vemo

#endif
