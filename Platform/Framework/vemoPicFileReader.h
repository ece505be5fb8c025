#ifndef vemoPicFileReader_h
#define vemoPicFileReader_h

#include "vemoFileReader.h"
#include "vemoImageSource.h"

namespace vemo
{
/** Reads an image in the framework's Pic format (".pic", ".pic.gz"; see
 * vemoPicFile.h). The output is an image of the file's pixel type with its
 * geometry. Reading errors throw itk::ExceptionObject naming the file. */
class PicFileReader
  : public ImageSource
  , public FileReader
{
public:
  vemoClassMacro(PicFileReader, ImageSource);
  vemoNewMacro(Self);

  /** True for names ending in ".pic" or ".pic.gz" (any case); prefix and
   * pattern are ignored. */
  static bool
  CanReadFile(const std::string & fileName, const std::string & filePrefix, const std::string & filePattern);

protected:
  PicFileReader() = default;
  ~PicFileReader() override = default;
  void
  GenerateData() override;
};
} // namespace vemo

#endif
