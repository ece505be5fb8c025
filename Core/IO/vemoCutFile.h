#ifndef vemoCutFile_h
#define vemoCutFile_h

#include <string>
#include <vector>

#include "vemoTypes.h"

namespace vemo
{
/** The cut of a plane proposal, "cut.json" in its folder, so that later steps
 * fit the same CuttingSurface and use its side test beyond the organ:
 *
 *     { "points": [ [x, y, z], ... ], "resectAbove": true }
 *
 * The points are the ones the surface was fitted through (world mm);
 * "resectAbove" tells whether the side above the surface is resected.
 * Write() writes under a temporary name and renames. Read() refuses
 * (std::runtime_error naming the file) a missing file, one that is not JSON,
 * fewer than three points, a point that is not three finite numbers and a
 * missing side. */
class CutFile
{
public:
  struct Cut
  {
    std::vector<Point3D> points;
    bool resectAbove = true;
  };

  static void
  Write(const Cut & cut, const std::string & fileName);

  static Cut
  Read(const std::string & fileName);
};
} // namespace vemo

#endif
