/*
 * Reads an .mps XML file: LoadXmlFile parses it under a nesting limit, then points directly under
 * point_set go to time step 0 and each time_series adds its points at its own step, all into a
 * fresh PointSet. Each id, coordinate and time series id must be a complete number, with an
 * optional leading plus sign, or reading stops with an exception naming the file. Only after the
 * whole file has been read is the new set grafted onto the output, so a failure leaves the output
 * as it was.
 */
#include "vemoPointSetReader.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include <tinyxml.h>

#include "vemoXmlAttributes.h"

namespace vemo
{
// The files name the element after a detailed point description.
const char * const PointSetReader::PointKindElement = "speci"
                                                      "fication";

namespace
{
/** Deeper documents are refused before parsing: the XML parser recurses per
 * nesting level. Point set files nest five levels. */
constexpr int MaxNestingDepth = 64;

std::string
TrimmedText(const TiXmlElement * element)
{
  // GetText can give null for an element without text; that reads as empty.
  const char * raw = element->GetText();
  std::string text = raw != nullptr ? raw : "";
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
  {
    return std::string();
  }
  // Cuts leading and trailing blanks, so " 12 " becomes "12".
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

/** Parses the whole text of the named child; false when the child is
 * missing or its text is not a complete number of the type. */
template<typename T>
bool
ChildNumber(const TiXmlElement * parent, const char * name, T & value)
{
  const TiXmlElement * child = parent->FirstChildElement(name);
  if (child == nullptr)
  {
    return false;
  }
  const std::string text = TrimmedText(child);
  const char * begin = text.data();
  const char * end = begin + text.size();
  // from_chars takes no plus sign, so one is skipped: "+1.5" reads as 1.5.
  if (!text.empty() && *begin == '+')
  {
    ++begin;
  }
  // from_chars ignores the locale, so "1.5" reads the same everywhere.
  const auto result = std::from_chars(begin, end, value);
  // Requiring the parse to end at the text's end refuses trailing text: "12abc" and "1 2" fail.
  return !text.empty() && result.ec == std::errc() && result.ptr == end;
}
} // namespace

bool
PointSetReader::CanReadFile(const std::string & fileName, const std::string &, const std::string &)
{
  return HasExtension(fileName, ".mps", true);
}

void
PointSetReader::GenerateData()
{
  const std::string & fileName = this->GetFileName();
  if (fileName.empty())
  {
    vemoExceptionMacro(<< "no file name given");
  }
  auto fail = [&](const std::string & reason)
  { vemoExceptionMacro(<< "cannot read point set \"" << fileName << "\": " << reason); };

  TiXmlDocument document;
  std::string problem;
  if (!LoadXmlFile(fileName, document, MaxNestingDepth, problem))
  {
    fail(problem);
  }
  const TiXmlElement * root = document.RootElement();
  if (root == nullptr || root->ValueStr() != "point_set_file")
  {
    fail("the root element is not \"point_set_file\"");
  }
  const TiXmlElement * pointSetElement = root->FirstChildElement("point_set");
  if (pointSetElement == nullptr)
  {
    fail("no \"point_set\" element");
  }

  PointSet::Pointer pointSet = PointSet::New();
  auto readPoints = [&](const TiXmlElement * parent, unsigned int t)
  {
    for (const TiXmlElement * point = parent->FirstChildElement("point"); point != nullptr;
         point = point->NextSiblingElement("point"))
    {
      PointSet::PointIdentifier id = 0;
      // Negative ids are refused here so the message names the file, rather than the exception
      // InsertPoint would throw.
      if (!ChildNumber(point, "id", id) || id < 0)
      {
        std::ostringstream reason;
        reason << "a point of time step " << t << " has no valid \"id\"";
        fail(reason.str());
      }
      Point3D position;
      const char * names[3] = { "x", "y", "z" };
      for (unsigned int i = 0; i < 3; ++i)
      {
        // isfinite refuses "inf" and "nan", which from_chars accepts.
        if (!ChildNumber(point, names[i], position[i]) || !std::isfinite(position[i]))
        {
          std::ostringstream reason;
          reason << "point " << id << " of time step " << t << " has no valid \"" << names[i] << "\"";
          fail(reason.str());
        }
      }
      // Checked before inserting, since InsertPoint would silently overwrite the first point with
      // that id.
      if (pointSet->IndexExists(id, t))
      {
        std::ostringstream reason;
        reason << "point id " << id << " appears twice in time step " << t;
        fail(reason.str());
      }
      pointSet->InsertPoint(id, position, t);
    }
  };

  readPoints(pointSetElement, 0);
  for (const TiXmlElement * series = pointSetElement->FirstChildElement("time_series"); series != nullptr;
       series = series->NextSiblingElement("time_series"))
  {
    unsigned int t = 0;
    // For an unsigned type from_chars refuses a minus sign, so "-1" fails; the bound keeps one id
    // from making Expand allocate billions of time steps.
    if (!ChildNumber(series, "time_series_id", t) || t >= MaxTimeSeriesId)
    {
      std::ostringstream reason;
      reason << "a time series has no valid \"time_series_id\" (0 to " << MaxTimeSeriesId - 1 << ")";
      fail(reason.str());
    }
    // Expanded before reading, so an empty time series still counts as a step.
    pointSet->Expand(t + 1);
    readPoints(series, t);
  }
  this->GetOutput()->Graft(pointSet);
}
} // namespace vemo
