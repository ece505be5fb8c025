/*
 * Plugs Pic file reading into the reader pipeline: a name test for choosing the reader, and
 * GenerateData grafting the image that ReadPicFile returns.
 */
#include "vemoPicFileReader.h"

#include "vemoPicFile.h"

namespace vemo
{
bool
PicFileReader::CanReadFile(const std::string & fileName, const std::string &, const std::string &)
{
  return HasExtension(fileName, ".pic", true) || HasExtension(fileName, ".pic.gz", true);
}

void
PicFileReader::GenerateData()
{
  if (this->GetFileName().empty())
  {
    vemoExceptionMacro(<< "no file name given");
  }
  Image::Pointer image = ReadPicFile(this->GetFileName());
  this->GetOutput()->Graft(image);
}
} // namespace vemo
