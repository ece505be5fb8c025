#ifndef vemoLandmarkFile_h
#define vemoLandmarkFile_h

#include <string>
#include <vector>

#include "vemoTypes.h"

namespace vemo
{
/** Landmarks (world mm) from a file a user wrote or saved.
 *
 * A file that the framework's file loading reads as a point set (".mps",
 * ".mrk.json", ".csv") gives the points of time step 0, in id order. Any
 * other file is text in the CSV layout of PointListReader (three numbers per
 * line separated by commas, semicolons or white space; '#' comments; an
 * optional header).
 *
 * Refuses (std::runtime_error naming the file and, for text, the line) a
 * missing or unreadable file, a file that holds no point set, a line that is
 * not three numbers, and numbers that are not finite (nan, inf). */
class LandmarkFile
{
public:
  static std::vector<Point3D>
  Read(const std::string & fileName);
};
} // namespace vemo

#endif
