#ifndef vemoIOUtil_h
#define vemoIOUtil_h

#include <string>
#include <vector>

#include "vemoImage.h"
#include "vemoPointSet.h"

namespace vemo
{
/** Reading and writing images through the framework's file loading and
 * FileWriterRegistry, for hosts: formats are those of the registered readers
 * and writers, found by file name. Every failure throws std::runtime_error
 * with one line a user can act on, naming the file and what is wrong. */
class IOUtil
{
public:
  /** True when a registered writer writes images to this file name. */
  static bool
  CanWriteImage(const std::string & fileName);

  /** The extensions registered writers write images to. */
  static std::vector<std::string>
  GetImageExtensions();

  /** Loads an image from a file or a folder (a DICOM series); refuses a missing file, a file no reader accepts, a
   * reader's failure and a file that holds no image. */
  static Image::Pointer
  ReadImage(const std::string & fileName);

  /** Every data object file loading makes of a file or a folder (several for
   * a segmentation's segments), in the reader's order; refuses a missing file,
   * a file no reader accepts and a reader's failure. Empty when the reader
   * made nothing. */
  static std::vector<BaseData::Pointer>
  ReadAll(const std::string & fileName);

  /** Loads a point set the same way; refuses a file that holds no point set. */
  static PointSet::Pointer
  ReadPointSet(const std::string & fileName);

  /** Writes an image with the registered writer of its file name. */
  static void
  WriteImage(const Image * image, const std::string & fileName);

  /** Creates the folder (and its parents) when missing. */
  static void
  MakeDirectory(const std::string & directory);

  /** Writes text to a file under a temporary name and renames it, so that a
   * failed write leaves no partial file. */
  static void
  WriteText(const std::string & fileName, const std::string & text);
};
} // namespace vemo

#endif
