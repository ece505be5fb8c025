#ifndef vemoLandmarkFile_h
#define vemoLandmarkFile_h

#include <string>
#include <vector>

#include "vemoTypes.h"

namespace vemo
{
/** Landmarks (world mm) from a file a user wrote or saved.
 *
 * A name ending in ".mps" is read by the framework's point-set reader (time
 * step 0, in index order). Any other file is text: one landmark per line as
 * three numbers separated by commas, semicolons or white space; empty lines
 * and lines starting with '#' are skipped, and a first line without numbers
 * (a CSV header such as "x,y,z") too.
 *
 * Refuses (std::runtime_error naming the file and, for text, the line) a
 * missing or unreadable file, a line that is not three numbers, and numbers
 * that are not finite (nan, inf). */
class LandmarkFile
{
public:
  static std::vector<Point3D>
  Read(const std::string & fileName);
};
} // namespace vemo

#endif
