/*
 * Turns a Markups JSON or CSV file into point positions and inserts them, numbered from 0, into
 * time step 0 of a new point set grafted onto the output. GenerateData checks the name, that the
 * path is a regular file no larger than MaxFileBytes, and that it opens before parsing. The format
 * is chosen by the .csv ending, anything else being parsed as JSON. Parse errors come from the
 * parsers as std exceptions and are rethrown as itk exceptions naming the file.
 */
#include "vemoPointListReader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace vemo
{
namespace
{
/** The fields of a line split at commas, semicolons and tabs, trimmed. */
std::vector<std::string>
Fields(const std::string & line)
{
  // Starting with one empty field means an empty line yields one empty field and a trailing
  // separator an extra empty one; carriage returns are dropped.
  std::vector<std::string> fields(1);
  for (const char c : line)
  {
    if (c == ',' || c == ';' || c == '\t')
    {
      fields.emplace_back();
    }
    else if (c != '\r')
    {
      fields.back() += c;
    }
  }
  for (std::string & field : fields)
  {
    // Only spaces are trimmed; a field of spaces becomes empty.
    const auto first = field.find_first_not_of(' ');
    const auto last = field.find_last_not_of(' ');
    field = first == std::string::npos ? std::string() : field.substr(first, last - first + 1);
  }
  // "1 2 3": white space separates too when there is no other separator.
  if (fields.size() == 1)
  {
    std::istringstream words(fields.front());
    fields.clear();
    for (std::string word; words >> word;)
    {
      fields.push_back(word);
    }
  }
  return fields;
}

/** Longer fields are no coordinates; the bound keeps strtod's work small. */
constexpr std::size_t MaxNumberLength = 64;

bool
ToNumber(const std::string & text, double & value)
{
  // A field longer than MaxNumberLength is rejected without parsing.
  if (text.size() > MaxNumberLength)
  {
    return false;
  }
  char * end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // The whole field must be consumed: "1.5" succeeds, "1.5mm" and an empty field fail; strtod also
  // accepts infinities and NaN, which callers refuse by a finiteness check.
  return !text.empty() && *end == '\0';
}

std::string
Lower(std::string text)
{
  for (char & c : text)
  {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

std::vector<Point3D>
ParseMarkups(std::istream & in)
{
  nlohmann::json document;
  try
  {
    document = nlohmann::json::parse(in);
  }
  catch (const nlohmann::json::exception & e)
  {
    // Parse failures become std::runtime_error so GenerateData reports them with the file name.
    throw std::runtime_error(std::string("not valid JSON: ") + e.what());
  }
  if (!document.is_object() || !document.contains("markups") || !document["markups"].is_array())
  {
    throw std::runtime_error("no \"markups\" list");
  }
  std::vector<Point3D> points;
  std::size_t markupIndex = 0;
  for (const auto & markup : document["markups"])
  {
    const std::string where = "markup " + std::to_string(markupIndex++);
    if (!markup.is_object())
    {
      throw std::runtime_error(where + " is not an object");
    }
    // RAS differs from LPS by the sign of x and y; the factor is applied to the first two
    // coordinates below.
    double sign = 1.0; // LPS
    if (markup.contains("coordinateSystem"))
    {
      const auto & system = markup["coordinateSystem"];
      if (system == "RAS")
      {
        sign = -1.0;
      }
      else if (system != "LPS")
      {
        throw std::runtime_error(where + ": unknown coordinate system " + system.dump() + " (LPS or RAS)");
      }
    }
    if (!markup.contains("controlPoints"))
    {
      // An entry without control points contributes no points and is not an error.
      continue;
    }
    if (!markup["controlPoints"].is_array())
    {
      throw std::runtime_error(where + ": \"controlPoints\" is not a list");
    }
    std::size_t pointIndex = 0;
    for (const auto & controlPoint : markup["controlPoints"])
    {
      const std::string at = where + ", control point " + std::to_string(pointIndex++);
      if (!controlPoint.is_object())
      {
        throw std::runtime_error(at + " is not an object");
      }
      const auto status = controlPoint.find("positionStatus");
      // Points without a defined position are skipped rather than refused.
      if (status != controlPoint.end() && (*status == "undefined" || *status == "missing"))
      {
        continue;
      }
      const auto position = controlPoint.find("position");
      if (position == controlPoint.end() || !position->is_array() || position->size() != 3)
      {
        throw std::runtime_error(at + ": \"position\" is not three numbers");
      }
      Point3D point;
      for (unsigned int a = 0; a < 3; ++a)
      {
        const auto & value = (*position)[a];
        if (!value.is_number() || !std::isfinite(value.get<double>()))
        {
          throw std::runtime_error(at + ": \"position\" is not three finite numbers");
        }
        // e.g. RAS (10, 20, 30) becomes LPS (-10, -20, 30).
        point[a] = value.get<double>() * (a < 2 ? sign : 1.0);
      }
      points.push_back(point);
    }
  }
  return points;
}
} // namespace

bool
PointListReader::CanReadFile(const std::string & fileName, const std::string &, const std::string &)
{
  return HasExtension(fileName, ".mrk.json", true) || HasExtension(fileName, ".csv", true);
}

std::vector<Point3D>
PointListReader::ParseCsv(std::istream & in)
{
  std::vector<Point3D> points;
  // Without a header naming x, y and z, columns 0, 1 and 2 are read.
  std::size_t columns[3] = { 0, 1, 2 };
  bool named = false;
  bool seenContent = false;
  unsigned long lineNumber = 0;
  for (std::string line; std::getline(in, line);)
  {
    ++lineNumber;
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#')
    {
      continue;
    }
    const std::vector<std::string> fields = Fields(line);
    std::vector<double> numbers(fields.size());
    bool allNumbers = true;
    for (std::size_t i = 0; i < fields.size(); ++i)
    {
      // ToNumber runs before the && so every field is tried; allNumbers turns false if any field
      // is not a number.
      allNumbers = ToNumber(fields[i], numbers[i]) && allNumbers;
    }
    // Only the first non-blank, non-comment line can be a header, and only if some field is not a
    // number; a later such line is refused below.
    if (!seenContent && !allNumbers)
    {
      // A header: named columns choose what is read, when each of x, y and
      // z names exactly one column.
      seenContent = true;
      std::size_t namedColumns[3] = { 0, 0, 0 };
      int counts[3] = { 0, 0, 0 };
      for (std::size_t i = 0; i < fields.size(); ++i)
      {
        const std::string name = Lower(fields[i]);
        if (name == "x" || name == "y" || name == "z")
        {
          // name[0] - 'x' maps x, y, z to 0, 1, 2; a repeated name raises its count above one and
          // turns naming off.
          namedColumns[name[0] - 'x'] = i;
          ++counts[name[0] - 'x'];
        }
      }
      // e.g. the header id,X,Y,Z gives columns 1, 2 and 3; a header lacking these names keeps
      // columns 0, 1 and 2 and demands three fields per line.
      named = counts[0] == 1 && counts[1] == 1 && counts[2] == 1;
      for (int a = 0; named && a < 3; ++a)
      {
        columns[a] = namedColumns[a];
      }
      continue;
    }
    seenContent = true;
    Point3D point;
    // With named columns extra fields are allowed as long as the highest named column exists;
    // otherwise exactly three fields are required.
    bool valid = named ? fields.size() > std::max({ columns[0], columns[1], columns[2] }) : fields.size() == 3;
    for (unsigned int a = 0; valid && a < 3; ++a)
    {
      double value = 0.0;
      valid = ToNumber(fields[columns[a]], value);
      point[a] = value;
    }
    if (!valid)
    {
      throw std::runtime_error("line " + std::to_string(lineNumber) + ": expected three numbers x, y, z (world mm)");
    }
    for (unsigned int a = 0; a < 3; ++a)
    {
      // Needed because strtod accepts infinities and NaN and returns infinity for overflowing
      // values such as 1e999.
      if (!std::isfinite(point[a]))
      {
        throw std::runtime_error("line " + std::to_string(lineNumber) + ": a coordinate is not a finite number");
      }
    }
    points.push_back(point);
  }
  // bad() signals a stream failure, as opposed to the normal end of input that stops getline.
  if (in.bad())
  {
    throw std::runtime_error("read error");
  }
  return points;
}

void
PointListReader::GenerateData()
{
  const std::string & fileName = this->GetFileName();
  if (fileName.empty())
  {
    vemoExceptionMacro(<< "no file name given");
  }
  std::error_code error;
  // The error_code overloads do not throw; on failure is_regular_file returns false.
  if (!std::filesystem::is_regular_file(fileName, error))
  {
    vemoExceptionMacro(<< "cannot read point list \"" << fileName
                       << "\": the file does not exist or is no regular file");
  }
  // On error file_size returns the largest uintmax_t value, so an unreadable size is refused as
  // too large.
  if (std::filesystem::file_size(fileName, error) > MaxFileBytes)
  {
    vemoExceptionMacro(<< "cannot read point list \"" << fileName << "\": larger than " << MaxFileBytes << " bytes");
  }
  std::ifstream in(fileName, std::ios::binary);
  if (!in)
  {
    vemoExceptionMacro(<< "cannot read point list \"" << fileName << "\": the file cannot be opened");
  }
  std::vector<Point3D> points;
  try
  {
    // Any name not ending in .csv goes to the JSON parser.
    points = HasExtension(fileName, ".csv", true) ? ParseCsv(in) : ParseMarkups(in);
  }
  catch (const std::exception & e)
  {
    vemoExceptionMacro(<< "cannot read point list \"" << fileName << "\": " << e.what());
  }
  // Ids are file positions, so the count must fit the point identifier type.
  if (points.size() > static_cast<std::size_t>(std::numeric_limits<PointSet::PointIdentifier>::max()))
  {
    vemoExceptionMacro(<< "cannot read point list \"" << fileName << "\": too many points");
  }
  auto pointSet = PointSet::New();
  for (std::size_t i = 0; i < points.size(); ++i)
  {
    // The last argument places every point in time step 0.
    pointSet->InsertPoint(static_cast<PointSet::PointIdentifier>(i), points[i], 0);
  }
  this->GetOutput()->Graft(pointSet);
}
} // namespace vemo
