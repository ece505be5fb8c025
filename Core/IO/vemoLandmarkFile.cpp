/*
 * Reads landmark points through the framework's point-set loading when DataNodeFactory offers a
 * reader for the file, and otherwise parses the file as CSV text. Either way, every coordinate
 * must be finite, and CSV parser errors are rethrown with the file name in front.
 */
#include "vemoLandmarkFile.h"

#include <cmath>
#include <fstream>
#include <stdexcept>

#include "vemoDataNodeFactory.h"
#include "vemoIOUtil.h"
#include "vemoPointListReader.h"

namespace vemo
{
namespace
{
std::vector<Point3D>
CheckedFinite(std::vector<Point3D> points, const std::string & fileName)
{
  for (std::size_t i = 0; i < points.size(); ++i)
  {
    for (unsigned int a = 0; a < 3; ++a)
    {
      if (!std::isfinite(points[i][a]))
      {
        // Points are counted from 1 in the message, so index 0 is reported as point 1.
        throw std::runtime_error(fileName + ": point " + std::to_string(i + 1) +
                                 " has a coordinate that is not a finite number");
      }
    }
  }
  return points;
}
} // namespace

std::vector<Point3D>
LandmarkFile::Read(const std::string & fileName)
{
  if (DataNodeFactory::CreateReader(fileName).IsNotNull())
  {
    return CheckedFinite(IOUtil::ReadPointSet(fileName)->GetPositions(0), fileName);
  }
  std::ifstream in(fileName);
  if (!in)
  {
    throw std::runtime_error(fileName + ": cannot be opened");
  }
  try
  {
    return CheckedFinite(PointListReader::ParseCsv(in), fileName);
  }
  catch (const std::runtime_error & e)
  {
    throw std::runtime_error(fileName + ", " + e.what());
  }
}
} // namespace vemo
