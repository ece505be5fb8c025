#include "vemoLandmarkFile.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <itksys/SystemTools.hxx>

#include "vemoIOUtil.h"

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
        throw std::runtime_error(fileName + ": point " + std::to_string(i + 1) + " has a coordinate that is not a finite number");
      }
    }
  }
  return points;
}

/** The numbers of a line whose separators are commas, semicolons or white
 * space; false when a field is not a number (strtod must take all of it). */
bool
ParseNumbers(std::string line, std::vector<double> & numbers)
{
  for (char & c : line)
  {
    if (c == ',' || c == ';' || c == '\t' || c == '\r')
    {
      c = ' ';
    }
  }
  std::istringstream fields(line);
  std::string field;
  numbers.clear();
  while (fields >> field)
  {
    char * end = nullptr;
    const double value = std::strtod(field.c_str(), &end);
    if (end == field.c_str() || *end != '\0')
    {
      return false;
    }
    numbers.push_back(value);
  }
  return true;
}
} // namespace

std::vector<Point3D>
LandmarkFile::Read(const std::string & fileName)
{
  if (itksys::SystemTools::LowerCase(itksys::SystemTools::GetFilenameLastExtension(fileName)) == ".mps")
  {
    return CheckedFinite(IOUtil::ReadPointSet(fileName)->GetPositions(0), fileName);
  }
  std::ifstream in(fileName);
  if (!in)
  {
    throw std::runtime_error(fileName + ": cannot be opened");
  }
  std::vector<Point3D> points;
  std::string line;
  unsigned int lineNumber = 0;
  bool seenContent = false;
  std::vector<double> numbers;
  while (std::getline(in, line))
  {
    ++lineNumber;
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#')
    {
      continue;
    }
    const bool parsed = ParseNumbers(line, numbers);
    if (!seenContent && !parsed)
    {
      seenContent = true; // a header line
      continue;
    }
    seenContent = true;
    if (!parsed || numbers.size() != 3)
    {
      throw std::runtime_error(fileName + ", line " + std::to_string(lineNumber) +
                               ": expected three numbers x, y, z (world mm)");
    }
    Point3D point;
    for (unsigned int a = 0; a < 3; ++a)
    {
      point[a] = numbers[a];
    }
    points.push_back(point);
  }
  if (in.bad())
  {
    throw std::runtime_error(fileName + ": read error");
  }
  return CheckedFinite(points, fileName);
}
} // namespace vemo
