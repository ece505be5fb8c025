/*
 * Reads a point set XML file into vtkPoints. The root must be point_set_file with a point_set
 * child, and points come from the time_series whose id is 0, or straight from point_set when it
 * has no time_series. Each point needs readable, finite x, y and z values; an id is optional and
 * defaults to one past the previous id. Points are gathered in a map by id, so the output is
 * sorted by id and a repeated id keeps the last point. Errors throw through
 * vemoGenericExceptionMacro.
 */
#include "vemoPointSetFileReader.h"

#include <array>
#include <cmath>
#include <limits>
#include <locale>
#include <map>
#include <sstream>

#include <tinyxml.h>

#include "vemoMacros.h"

namespace vemo
{
namespace
{
/** The whole text of a child element as a number (C locale), or false. */
template <typename T>
bool
ReadChildNumber(const TiXmlElement * parent, const char * name, T & value)
{
  const TiXmlElement * child = parent->FirstChildElement(name);
  if (!child || !child->GetText())
  {
    return false;
  }
  std::istringstream stream(child->GetText());
  // The classic locale makes "1.5" parse the same whatever the user's locale is.
  stream.imbue(std::locale::classic());
  stream >> value;
  if (stream.fail())
  {
    return false;
  }
  // Trailing whitespace is accepted, but trailing text such as "1.5 mm" fails because the end is
  // not reached.
  stream >> std::ws;
  return stream.eof();
}

const TiXmlElement *
PointsOfTimeStepZero(const TiXmlElement * pointSet)
{
  const TiXmlElement * series = pointSet->FirstChildElement("time_series");
  if (!series)
  {
    // Without time_series elements the points sit directly under point_set.
    return pointSet;
  }
  for (; series; series = series->NextSiblingElement("time_series"))
  {
    long id = 0;
    if (ReadChildNumber(series, "time_series_id", id) && id == 0)
    {
      return series;
    }
  }
  // Time series that exist without one of id 0 give null, which yields zero points rather than an
  // error.
  return nullptr;
}
} // namespace

vtkSmartPointer<vtkPoints>
ReadPointSetFile(const std::string & path)
{
  TiXmlDocument document(path);
  if (!document.LoadFile())
  {
    vemoGenericExceptionMacro(<< "Cannot read the point set file " << path << ": " << document.ErrorDesc()
                              << " (line " << document.ErrorRow() << ")");
  }
  const TiXmlElement * root = document.RootElement();
  const TiXmlElement * pointSet =
    root && root->ValueStr() == "point_set_file" ? root->FirstChildElement("point_set") : nullptr;
  if (!pointSet)
  {
    vemoGenericExceptionMacro(<< "The point set file " << path << " holds no point_set_file/point_set element");
  }
  const TiXmlElement * container = PointsOfTimeStepZero(pointSet);
  std::map<long, std::array<double, 3>> pointsById;
  long nextId = 0;
  for (const TiXmlElement * point = container ? container->FirstChildElement("point") : nullptr; point;
       point = point->NextSiblingElement("point"))
  {
    // Points with ids 5, none and none get ids 5, 6 and 7.
    long id = nextId;
    if (point->FirstChildElement("id") && !ReadChildNumber(point, "id", id))
    {
      vemoGenericExceptionMacro(<< "The point set file " << path << " has a point with an unreadable id (line "
                                << point->Row() << ")");
    }
    std::array<double, 3> position;
    const char * names[3] = { "x", "y", "z" };
    for (int axis = 0; axis < 3; ++axis)
    {
      if (!ReadChildNumber(point, names[axis], position[axis]) || !std::isfinite(position[axis]))
      {
        vemoGenericExceptionMacro(<< "The point set file " << path << " has a point without a readable "
                                  << names[axis] << " coordinate (line " << point->Row() << ")");
      }
    }
    pointsById[id] = position;
    // Stops at the maximum instead of overflowing, so a following point without an id replaces
    // that entry.
    nextId = id < std::numeric_limits<long>::max() ? id + 1 : id;
  }
  auto points = vtkSmartPointer<vtkPoints>::New();
  // Stores coordinates as double so the parsed values keep their precision.
  points->SetDataTypeToDouble();
  for (const auto & entry : pointsById)
  {
    points->InsertNextPoint(entry.second.data());
  }
  return points;
}
} // namespace vemo
