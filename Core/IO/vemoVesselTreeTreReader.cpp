/*
 * Reads a MetaIO tube file (".tre") into a vessel tree in three stages. First, CheckedObjects
 * parses the whole text itself and refuses what ITK's MetaIO reader would misread or this reader
 * does not support: control characters, overlong names or values, other object types, binary or
 * external point data, point counts beyond the file's size, missing or repeated IDs, unknown
 * parents and parent cycles. Only then does itk::SpatialObjectReader read the same file to get the
 * tubes' points and radii. Finally, GenerateData combines each object's transform with its
 * ancestors' transforms, maps the points to world space, scales the radii, and hangs each tube
 * under its nearest tube ancestor. When there are several root tubes, they hang under a
 * default-constructed entry at index 0.
 */
#include "vemoVesselTreeTreReader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>
#include <map>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <itkSpatialObjectReader.h>
#include <vnl/vnl_det.h>
#include <itkTubeSpatialObject.h>

#include "vemoStandardStreamCapture.h"
#include "vemoVesselTreeTools.h"

namespace vemo
{
namespace
{
// The message of a Refusal is appended by GenerateData after the file name.
struct Refusal : std::runtime_error
{
  using std::runtime_error::runtime_error;
};

/** One object of the file as its header describes it. */
struct MetaObject
{
  // "Scene", "Group" or "Tube"; any other ObjectType is refused before an object is created.
  std::string type;
  bool hasId = false;
  // Meaningful only when hasId is set.
  long id = -1;
  // -1 means no parent, which is also the case when ParentID is absent.
  long parent = -1;
  // A 3x3 matrix stored row by row; it stays the identity unless TransformMatrix, Rotation or
  // Orientation gives nine numbers.
  double matrix[9] = { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
  double offset[3] = { 0, 0, 0 };
  // The number of point field names in PointDim; it stays 0 until PointDim is read.
  std::size_t fields = 0;
  bool hasPointCount = false;
  std::size_t pointCount = 0;
  // Set once this object's Points section has been read and checked.
  bool pointsRead = false;
  // The line of this object's ObjectType, used in messages.
  unsigned long line = 0;
};

std::string
Trim(const std::string & text)
{
  const auto first = text.find_first_not_of(" \t\r");
  const auto last = text.find_last_not_of(" \t\r");
  // Trim("  a b \r") gives "a b", and text made only of blanks gives an empty string.
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

bool
ToReal(const std::string & text, double & value)
{
  char * end = nullptr;
  // A word passes only if strtod uses all of it and the result is finite: "1.5" passes, while
  // "1.5x", "inf", "nan" and "1e999" fail.
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && std::isfinite(value);
}

bool
ToInteger(const std::string & text, long & value)
{
  char * end = nullptr;
  errno = 0;
  // errno is reset so that ERANGE can only come from this call; "12a" fails on its trailing
  // character.
  value = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && errno != ERANGE;
}

void
ReadReals(const std::string & where, const std::string & text, double * values, std::size_t count)
{
  std::istringstream in(text);
  std::string word;
  std::size_t n = 0;
  while (in >> word)
  {
    double value = 0;
    // Too many words fail at the first extra word, and too few fail after the loop: "1 2" where
    // three numbers are expected is refused.
    if (n >= count || !ToReal(word, value))
    {
      throw Refusal(where + ": expected " + std::to_string(count) + " finite numbers");
    }
    values[n++] = value;
  }
  if (n != count)
  {
    throw Refusal(where + ": expected " + std::to_string(count) + " finite numbers");
  }
}

/** Checks the whole text and returns its objects (see the class description). */
std::vector<MetaObject>
CheckedObjects(const std::string & text)
{
  std::vector<MetaObject> objects;
  // ITK's MetaIO reader takes its values as C strings: a NUL or another
  // control character would make it see other fields than this check does.
  const auto control = std::find_if(text.begin(),
                                    text.end(),
                                    [](char c)
                                    {
                                      const auto byte = static_cast<unsigned char>(c);
                                      // Tab, newline and carriage return are the only characters
                                      // below 0x20 that are allowed.
                                      return byte < 0x20 && c != '\n' && c != '\r' && c != '\t';
                                    });
  if (control != text.end())
  {
    const auto lineOfControl = 1 + std::count(text.begin(), control, '\n');
    throw Refusal("line " + std::to_string(lineOfControl) + ": holds control character " +
                  std::to_string(static_cast<int>(static_cast<unsigned char>(*control))) +
                  " (a text file was expected)");
  }
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  std::string line;
  unsigned long lineNumber = 0;
  while (std::getline(in, line))
  {
    ++lineNumber;
    line = Trim(line);
    if (line.empty())
    {
      continue;
    }
    const std::string where = "line " + std::to_string(lineNumber);
    // The first '=' separates key from value; any later '=' stays in the value.
    const auto equals = line.find('=');
    if (equals == std::string::npos)
    {
      throw Refusal(where + ": expected \"Field = value\"");
    }
    const std::string key = Trim(line.substr(0, equals));
    const std::string value = Trim(line.substr(equals + 1));
    // ITK's MetaIO reader copies field names into fixed-size buffers.
    if (key.size() > VesselTreeTreReader::MaxFieldNameLength)
    {
      throw Refusal(where + ": a field name is longer than " + std::to_string(VesselTreeTreReader::MaxFieldNameLength) +
                    " characters");
    }
    if (key == "ObjectType")
    {
      if (value != "Scene" && value != "Group" && value != "Tube")
      {
        throw Refusal(where + ": objects of type \"" + value + "\" are not read (only tubes, groups and scenes)");
      }
      // The count is checked before the object is added, so at most MaxObjects objects are kept.
      if (objects.size() >= VesselTreeTreReader::MaxObjects)
      {
        throw Refusal(where + ": more than " + std::to_string(VesselTreeTreReader::MaxObjects) + " objects");
      }
      objects.emplace_back();
      objects.back().type = value;
      objects.back().line = lineNumber;
      continue;
    }
    if (objects.empty())
    {
      throw Refusal(where + ": \"" + key + "\" before the first ObjectType");
    }
    MetaObject & object = objects.back();
    // ITK's MetaIO reader copies header values and point field names into
    // fixed-size buffers without checking their length.
    if (value.size() > VesselTreeTreReader::MaxFieldValueLength)
    {
      throw Refusal(where + ": the value of \"" + key + "\" is longer than " +
                    std::to_string(VesselTreeTreReader::MaxFieldValueLength) + " characters");
    }
    long integer = 0;
    if (key == "NDims")
    {
      // Only three-dimensional files are read.
      if (!ToInteger(value, integer) || integer != 3)
      {
        throw Refusal(where + ": " + value + " dimensions (3 expected)");
      }
    }
    else if (key == "ID")
    {
      // IDs start at 0 and stay within the range of an int.
      if (!ToInteger(value, integer) || integer < 0 || integer > std::numeric_limits<int>::max())
      {
        throw Refusal(where + ": ID \"" + value + "\" is not a whole number from 0");
      }
      object.hasId = true;
      object.id = integer;
    }
    else if (key == "ParentID")
    {
      // A ParentID of -1 means no parent, the same as leaving the field out.
      if (!ToInteger(value, integer) || integer < -1 || integer > std::numeric_limits<int>::max())
      {
        throw Refusal(where + ": ParentID \"" + value + "\" is not a whole number from -1");
      }
      object.parent = integer;
    }
    else if (key == "TransformMatrix" || key == "Rotation" || key == "Orientation")
    {
      // All three keys fill the same matrix, so the last one read wins.
      ReadReals(where, value, object.matrix, 9);
    }
    else if (key == "Offset" || key == "Position" || key == "Origin")
    {
      ReadReals(where, value, object.offset, 3);
    }
    else if (key == "CenterOfRotation" || key == "ElementSpacing")
    {
      // These values are only checked: neither the centre of rotation nor the spacing enters the
      // transform built later.
      double numbers[3];
      ReadReals(where, value, numbers, 3);
      if (key == "ElementSpacing" && !(numbers[0] > 0 && numbers[1] > 0 && numbers[2] > 0))
      {
        throw Refusal(where + ": element spacing must be positive");
      }
    }
    else if (key == "BinaryData" && (value == "True" || value == "true" || value == "1"))
    {
      throw Refusal(where + ": binary point data is not read (write the tubes as text)");
    }
    else if (key == "ElementDataFile")
    {
      throw Refusal(where + ": names a data file; only tubes with their points in the file are read");
    }
    else if (key == "PointDim")
    {
      // ITK's MetaIO reader splits the names at single spaces and counts a
      // run of three or more spaces as further names, which it then leaves
      // unset (and crashes on); a tab would join two names into one there,
      // while this check counts two.
      if (value.find_first_of("\t\r") != std::string::npos || value.find("   ") != std::string::npos)
      {
        throw Refusal(where + ": the point field names are separated by a tab or by more than two spaces");
      }
      std::istringstream words(value);
      std::string name;
      object.fields = 0;
      // Each word separated by white space counts as one point field.
      while (words >> name)
      {
        if (name.size() > VesselTreeTreReader::MaxPointFieldNameLength)
        {
          // Only the first 16 characters of an overlong name go into the message.
          throw Refusal(where + ": the point field name \"" + name.substr(0, 16) + "...\" is longer than " +
                        std::to_string(VesselTreeTreReader::MaxPointFieldNameLength) + " characters");
        }
        ++object.fields;
      }
    }
    else if (key == "NPoints")
    {
      if (!ToInteger(value, integer) || integer < 0)
      {
        throw Refusal(where + ": NPoints \"" + value + "\" is not a whole number");
      }
      object.hasPointCount = true;
      object.pointCount = static_cast<std::size_t>(integer);
    }
    else if (key == "Points")
    {
      // Points must come inside a Tube object, after its PointDim and NPoints.
      if (object.type != "Tube" || object.fields == 0 || !object.hasPointCount)
      {
        throw Refusal(where + ": points without PointDim and NPoints before them");
      }
      // Every number takes at least two characters (a digit and a separator).
      const auto remaining = static_cast<std::size_t>(text.size() - std::min<std::size_t>(text.size(), in.tellg()));
      // remaining counts the bytes after the Points line. With 1000 bytes left and 4 fields, a
      // count above 125 points is refused before any point is read.
      if (object.pointCount > remaining / 2 / object.fields)
      {
        throw Refusal(where + ": " + std::to_string(object.pointCount) + " points are more than the file holds");
      }
      std::string word;
      // Reads exactly pointCount × fields words, across any line breaks; getline then continues
      // after the last number.
      for (std::size_t i = 0; i < object.pointCount * object.fields; ++i)
      {
        double number = 0;
        if (!(in >> word))
        {
          throw Refusal(where + ": the file ends within the points");
        }
        if (!ToReal(word, number))
        {
          throw Refusal(where + ": point " + std::to_string(i / object.fields) + " holds \"" + word +
                        "\", which is not a finite number");
        }
      }
      object.pointsRead = true;
    }
  }

  // Second pass, which runs once all objects are known, so a parent may come after its child in
  // the file.
  std::map<long, std::size_t> indexOfId;
  std::size_t tubes = 0;
  for (std::size_t i = 0; i < objects.size(); ++i)
  {
    const MetaObject & object = objects[i];
    const std::string where = "the object at line " + std::to_string(object.line);
    if (object.type == "Tube")
    {
      ++tubes;
      if (!object.hasId)
      {
        throw Refusal(where + " is a tube without ID");
      }
      // A tube with NPoints 0 needs no Points section.
      if (!object.pointsRead && object.pointCount > 0)
      {
        throw Refusal(where + " is a tube without its points");
      }
    }
    // IDs must be unique across all objects, not only among tubes.
    if (object.hasId && !indexOfId.emplace(object.id, i).second)
    {
      throw Refusal(where + " repeats ID " + std::to_string(object.id));
    }
  }
  if (tubes == 0)
  {
    throw Refusal("the file holds no tube");
  }
  for (const MetaObject & object : objects)
  {
    if (object.parent >= 0 && indexOfId.count(object.parent) == 0)
    {
      throw Refusal("the object at line " + std::to_string(object.line) + " names parent " +
                    std::to_string(object.parent) + ", which is not in the file");
    }
    // Following parents from any object must end within as many steps as there are objects.
    long parent = object.parent;
    // Every parent exists, so the walk either reaches -1 or repeats. If A's parent is B and B's
    // parent is A, the walk from A is refused once steps exceeds the number of objects.
    for (std::size_t steps = 0; parent >= 0; ++steps)
    {
      if (steps > objects.size())
      {
        throw Refusal("the parent IDs from the object at line " + std::to_string(object.line) + " run in a cycle");
      }
      parent = objects[indexOfId[parent]].parent;
    }
  }
  return objects;
}

using Matrix = vnl_matrix_fixed<double, 3, 3>;
using Vector = vnl_vector_fixed<double, 3>;

struct Transform
{
  Matrix matrix;
  Vector offset;
};
} // namespace

bool
VesselTreeTreReader::CanReadFile(const std::string & fileName, const std::string &, const std::string &)
{
  // The decision rests on the name alone; the content is not examined.
  return HasExtension(fileName, ".tre", true);
}

void
VesselTreeTreReader::GenerateData()
{
  const std::string & fileName = this->GetFileName();
  if (fileName.empty())
  {
    vemoExceptionMacro(<< "no file name given");
  }
  try
  {
    std::error_code error;
    if (!std::filesystem::is_regular_file(fileName, error))
    {
      throw Refusal("the file does not exist or is no regular file");
    }
    // The size is checked before the file is loaded into memory. On an error, file_size returns
    // the largest value of its type, which also refuses the file.
    if (std::filesystem::file_size(fileName, error) > MaxFileBytes)
    {
      throw Refusal("larger than " + std::to_string(MaxFileBytes) + " bytes");
    }
    std::ifstream in(fileName, std::ios::binary);
    // Binary mode keeps every byte, '\r' included, exactly as the checks in CheckedObjects will
    // see it.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Stopping at the end of the file is expected; a failure without eof means a read error.
    if (!in && !in.eof())
    {
      throw Refusal("the file cannot be read");
    }
    // The file is checked completely before ITK's reader opens it.
    const std::vector<MetaObject> objects = CheckedObjects(text);

    // The tubes' points and radii in object space, by ID.
    using TubeType = itk::TubeSpatialObject<3>;
    std::map<long, TubeType::Pointer> tubesById;
    {
      const StandardStreamCapture capture("MetaIO tube reader");
      auto reader = itk::SpatialObjectReader<3>::New();
      reader->SetFileName(fileName);
      reader->Update();
      const auto group = reader->GetGroup();
      if (!group)
      {
        throw Refusal("the tube reader gives no scene");
      }
      // The unique_ptr frees the list that GetChildren allocates; the tubes stay alive through the
      // smart pointers kept in tubesById.
      std::unique_ptr<TubeType::ChildrenListType> children(group->GetChildren(TubeType::MaximumDepth));
      for (const auto & child : *children)
      {
        if (auto * tube = dynamic_cast<TubeType *>(child.GetPointer()))
        {
          tubesById[tube->GetId()] = tube;
        }
      }
    }

    // World transforms: each object's own after its ancestors'.
    std::map<long, std::size_t> indexOfId;
    for (std::size_t i = 0; i < objects.size(); ++i)
    {
      if (objects[i].hasId)
      {
        indexOfId[objects[i].id] = i;
      }
    }
    std::vector<Transform> world(objects.size());
    std::vector<bool> done(objects.size(), false);
    // worldOf climbs to the nearest ancestor already done, or to a root, then fills world from the
    // top down, so each object's transform is computed once and reused by its descendants.
    const auto worldOf = [&](std::size_t start)
    {
      std::vector<std::size_t> chain{ start };
      while (objects[chain.back()].parent >= 0 && !done[indexOfId[objects[chain.back()].parent]])
      {
        chain.push_back(indexOfId[objects[chain.back()].parent]);
      }
      for (auto it = chain.rbegin(); it != chain.rend(); ++it)
      {
        const MetaObject & object = objects[*it];
        Transform own;
        own.matrix = Matrix(object.matrix); // row by row, as the file lists it
        own.offset = Vector(object.offset);
        if (object.parent >= 0)
        {
          const Transform & parent = world[indexOfId[object.parent]];
          // A point x maps to P(Mx + t) + p. With identity matrices, a parent offset (1,0,0) and
          // an own offset (0,2,0) give (1,2,0).
          own.offset = parent.matrix * own.offset + parent.offset;
          own.matrix = parent.matrix * own.matrix;
        }
        world[*it] = own;
        done[*it] = true;
      }
      return world[start];
    };

    // The tube forest: each tube under its nearest tube ancestor, in preorder.
    std::vector<long> tubeParent(objects.size(), -1);
    std::vector<std::vector<std::size_t>> tubeChildren(objects.size());
    std::vector<std::size_t> roots;
    for (std::size_t i = 0; i < objects.size(); ++i)
    {
      if (objects[i].type != "Tube")
      {
        continue;
      }
      long parent = objects[i].parent;
      // Groups and scenes between tubes are passed over: a tube inside a group inside another tube
      // becomes that tube's child vessel.
      while (parent >= 0 && objects[indexOfId[parent]].type != "Tube")
      {
        parent = objects[indexOfId[parent]].parent;
      }
      if (parent < 0)
      {
        roots.push_back(i);
      }
      else
      {
        tubeChildren[indexOfId[parent]].push_back(i);
      }
    }
    std::vector<VesselHandle> vessels;
    std::vector<long> parents;
    const bool severalRoots = roots.size() > 1;
    if (severalRoots)
    {
      // The default-constructed handle at index 0 serves as the common parent of the root tubes.
      vessels.emplace_back();
      parents.push_back(-1);
    }
    std::vector<std::pair<std::size_t, long>> stack;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
    {
      // With several roots, each root tube hangs under index 0; with a single root, that tube is
      // the root itself, with parent -1.
      stack.emplace_back(*it, severalRoots ? 0 : -1);
    }
    while (!stack.empty())
    {
      const auto [index, parentVessel] = stack.back();
      stack.pop_back();
      const MetaObject & object = objects[index];
      const auto found = tubesById.find(object.id);
      // ITK's result is checked against the header: a tube missing from ITK's scene, or one with a
      // different number of points, is refused.
      if (found == tubesById.end() || found->second->GetNumberOfPoints() != object.pointCount)
      {
        throw Refusal("the tube reader does not give tube " + std::to_string(object.id) + " as the file holds it");
      }
      const Transform transform = worldOf(index);
      // Radii scale with the transform's mean axis length.
      const double scale = std::cbrt(std::abs(vnl_det(transform.matrix)));
      // Ids count from 1 in both cases: with several roots the entry at index 0 takes no id, so
      // the first tube, at index 1, gets 1.
      VesselHandle vessel(new Vessel(static_cast<int>(vessels.size()) + (severalRoots ? 0 : 1)));
      for (const auto & point : found->second->GetPoints())
      {
        const auto p = point.GetPositionInObjectSpace();
        const Vector w = transform.matrix * Vector(p[0], p[1], p[2]) + transform.offset;
        const double diameter = 2.0 * point.GetRadiusInObjectSpace() * scale;
        for (const double value : { w[0], w[1], w[2], diameter })
        {
          // A world coordinate or diameter that would overflow a float is refused rather than
          // stored as infinity.
          if (!std::isfinite(static_cast<float>(value)))
          {
            throw Refusal("tube " + std::to_string(object.id) + " has a point beyond the range of a float");
          }
        }
        vessel->getElementsList().add(VesselElement{ static_cast<float>(w[0]),
                                                     static_cast<float>(w[1]),
                                                     static_cast<float>(w[2]),
                                                     static_cast<float>(diameter),
                                                     0u });
      }
      const long vesselIndex = static_cast<long>(vessels.size());
      vessels.push_back(vessel);
      parents.push_back(parentVessel);
      const auto & children = tubeChildren[index];
      // The children are pushed in reverse, so the first child is popped next and the vessels are
      // built in preorder.
      for (auto it = children.rbegin(); it != children.rend(); ++it)
      {
        stack.emplace_back(*it, vesselIndex);
      }
    }
    this->GetOutput()->SetVesselTreeData(VesselTreeTools::FromParentIndices(vessels, parents), 0);
  }
  catch (const itk::ExceptionObject & e)
  {
    std::string description = e.GetDescription();
    // Only the first line of ITK's description is kept, so the message stays one line like the
    // other refusals.
    vemoExceptionMacro(<< "cannot read vessel tree \"" << fileName
                       << "\": " << description.substr(0, description.find('\n')));
  }
  catch (const std::exception & refusal)
  {
    vemoExceptionMacro(<< "cannot read vessel tree \"" << fileName << "\": " << refusal.what());
  }
}
} // namespace vemo
