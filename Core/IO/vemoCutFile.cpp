/*
 * Stores a cut, meaning the points a cutting surface was fitted through and which side is
 * resected, as a small JSON object, and reads it back with checks. Read validates each field and
 * rethrows any fault as a std::runtime_error that begins with the file name.
 */
#include "vemoCutFile.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "vemoIOUtil.h"

namespace vemo
{
using Json = nlohmann::json;

void
CutFile::Write(const Cut & cut, const std::string & fileName)
{
  Json points = Json::array();
  for (const Point3D & p : cut.points)
  {
    points.push_back({ p[0], p[1], p[2] });
  }
  const Json json = { { "points", points }, { "resectAbove", cut.resectAbove } };
  // The JSON is indented by two spaces and ends with a newline.
  IOUtil::WriteText(fileName, json.dump(2) + "\n");
}

CutFile::Cut
CutFile::Read(const std::string & fileName)
{
  std::ifstream in(fileName, std::ios::binary);
  if (!in)
  {
    throw std::runtime_error(fileName + ": cannot open the file");
  }
  Cut cut;
  try
  {
    const Json json = Json::parse(in);
    // at throws a JSON exception on a missing key, and the handler below turns it into a message
    // naming the file.
    const Json & points = json.at("points");
    if (!points.is_array() || points.size() < 3)
    {
      throw std::runtime_error("\"points\" must list at least three points");
    }
    for (const Json & p : points)
    {
      if (!p.is_array() || p.size() != 3)
      {
        throw std::runtime_error("every point must be three numbers");
      }
      Point3D point;
      for (unsigned int a = 0; a < 3; ++a)
      {
        // is_number also accepts integers, so 3 reads as 3.0.
        if (!p[a].is_number() || !std::isfinite(p[a].get<double>()))
        {
          throw std::runtime_error("every point must be three finite numbers");
        }
        point[a] = p[a].get<double>();
      }
      cut.points.push_back(point);
    }
    const Json & side = json.at("resectAbove");
    if (!side.is_boolean())
    {
      throw std::runtime_error("\"resectAbove\" must be true or false");
    }
    cut.resectAbove = side.get<bool>();
  }
  catch (const nlohmann::json::exception & e)
  {
    // JSON exceptions do not derive from std::runtime_error, hence a separate handler giving the
    // same file-named message.
    throw std::runtime_error(fileName + ": " + e.what());
  }
  catch (const std::runtime_error & e)
  {
    throw std::runtime_error(fileName + ": " + e.what());
  }
  return cut;
}
} // namespace vemo
