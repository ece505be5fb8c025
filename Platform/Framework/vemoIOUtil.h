#ifndef vemoIOUtil_h
#define vemoIOUtil_h

#include <string>

#include "vemoImage.h"

namespace vemo
{
/** Reading and writing files through the framework's file loading, for hosts:
 * every failure throws std::runtime_error with a message a user can act on
 * (naming the file and what is wrong). */
class IOUtil
{
public:
  /** ".nii", ".nii.gz", ".nrrd", ".mhd" or ".pic" (and ".pic.gz"); anything else is an error. */
  static bool
  IsImageFileName(const std::string & fileName);

  /** Loads an image; throws std::runtime_error naming the file when it is
   * missing, unreadable or holds no image. */
  static Image::Pointer
  ReadImage(const std::string & fileName);

  /** Writes an image by the file name's extension; throws std::runtime_error on failure. */
  static void
  WriteImage(const Image * image, const std::string & fileName);

  /** Creates the folder (and its parents) when missing; throws when that fails. */
  static void
  MakeDirectory(const std::string & directory);

  /** The message of a framework error without its "itk::ERROR: Class(0x...): " prefix. */
  static std::string
  DescribeError(const itk::ExceptionObject & error);

  /** Writes text to a file, replacing it; throws when writing fails. */
  static void
  WriteText(const std::string & fileName, const std::string & text);
};
} // namespace vemo

#endif
