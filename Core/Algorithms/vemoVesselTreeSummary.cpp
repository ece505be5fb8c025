/*
 * Builds a VesselTreeSummary in one walk of the tree with VesselTreeTools::ForEachVessel and
 * writes it as text or JSON. The callback gets each vessel with its parent, and depthOf.at throws
 * unless a parent was visited before its children. Both writers use the classic locale, so decimal
 * points do not follow the user's locale. JSON uses 17 significant digits, so each double reads
 * back exactly.
 */
#include "vemoVesselTreeSummary.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>
#include <unordered_map>

#include "vemoVesselClassification.h"
#include "vemoVesselTreeTools.h"

namespace vemo
{
VesselTreeSummary
VesselTreeSummary::Of(const VesselTreeHandle & tree)
{
  VesselTreeSummary s;
  bool anyElement = false;
  // Keyed by vessel address: a root has depth 0 and each child its parent's depth plus one. For
  // example, root, child and grandchild make s.depth 2; a tree without vessels never enters the
  // callback and keeps -1.
  std::unordered_map<const Vessel *, int> depthOf;
  VesselTreeTools::ForEachVessel(tree,
                                 [&](const Vessel & vessel, const Vessel * parent)
                                 {
                                   const int depth = parent ? depthOf.at(parent) + 1 : 0;
                                   depthOf[&vessel] = depth;
                                   const int id = vessel.getId();
                                   // The first vessel seeds both ids; otherwise the default 0
                                   // would stay the minimum for a tree whose ids are all positive.
                                   s.minimumId = s.vessels == 0 ? id : std::min(s.minimumId, id);
                                   s.maximumId = s.vessels == 0 ? id : std::max(s.maximumId, id);
                                   ++s.vessels;
                                   s.depth = std::max(s.depth, depth);
                                   const auto & p = vessel.getProperties();
                                   ++s.vesselsPerType[p.getBloodVesselType()];
                                   ++s.vesselsPerSegment[p.getSegment()];
                                   ++s.vesselsPerResectionStatus[p.getResectionStatus()];
                                   // Length adds up the steps between consecutive elements within
                                   // one vessel only; the gap from a parent to a child's first
                                   // element is not counted. For example, elements (0,0,0) and
                                   // (3,4,0) add 5 mm.
                                   for (auto it = vessel.elementsBegin(); it != vessel.elementsEnd(); ++it)
                                   {
                                     if (it != vessel.elementsBegin())
                                     {
                                       const auto previous = std::prev(it);
                                       // Each difference is cast to double before it is squared,
                                       // so the sum is computed in double whatever the coordinate
                                       // type.
                                       s.length +=
                                         std::sqrt(static_cast<double>(it->x - previous->x) * (it->x - previous->x) +
                                                   static_cast<double>(it->y - previous->y) * (it->y - previous->y) +
                                                   static_cast<double>(it->z - previous->z) * (it->z - previous->z));
                                     }
                                     ++s.elements;
                                     const double position[3] = { it->x, it->y, it->z };
                                     for (int axis = 0; axis < 3; ++axis)
                                     {
                                       double & low = s.bounds[2 * axis];
                                       double & high = s.bounds[2 * axis + 1];
                                       // The first element of the whole tree sets both bounds on
                                       // each axis, and later elements only widen them. A tree
                                       // without elements keeps the six default zeros.
                                       low = anyElement ? std::min(low, position[axis]) : position[axis];
                                       high = anyElement ? std::max(high, position[axis]) : position[axis];
                                     }
                                     anyElement = true;
                                   }
                                 });
  return s;
}

namespace
{
std::string
JsonString(const std::string & text)
{
  // Puts a backslash before each quote and backslash; every other character is copied as it is.
  std::string out = "\"";
  for (const char c : text)
  {
    if (c == '"' || c == '\\')
    {
      out += '\\';
    }
    out += c;
  }
  return out + "\"";
}

template<typename NameFunction>
void
WriteCountsText(std::ostream & out, const char * title, const std::map<int, long> & counts, NameFunction name)
{
  out << title << ":\n";
  // std::map iterates in ascending key order, so the lines come out sorted by classification
  // value.
  for (const auto & entry : counts)
  {
    out << "  " << name(entry.first) << " (" << entry.first << "): " << entry.second << "\n";
  }
}

template<typename NameFunction>
void
WriteCountsJson(std::ostream & out, const char * key, const std::map<int, long> & counts, NameFunction name)
{
  // Writes one array of objects holding value, name and vessel count, joined by ", "; an empty map
  // gives [].
  out << "  " << JsonString(key) << ": [";
  bool first = true;
  for (const auto & entry : counts)
  {
    out << (first ? "" : ", ") << "{\"value\": " << entry.first << ", \"name\": " << JsonString(name(entry.first))
        << ", \"vessels\": " << entry.second << "}";
    first = false;
  }
  out << "]";
}

std::string
TypeName(int value)
{
  return VesselClassification::GetNameOfBloodVesselType(static_cast<VesselClassification::BloodVesselType>(value));
}
std::string
SegmentName(int value)
{
  return VesselClassification::GetNameOfSegmentType(static_cast<VesselClassification::SegmentType>(value));
}
std::string
StatusName(int value)
{
  return VesselClassification::GetNameOfResectionStatus(static_cast<VesselClassification::ResectionStatus>(value));
}
} // namespace

std::string
VesselTreeSummary::ToText() const
{
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << "vessels: " << vessels << "\n"
      << "elements: " << elements << "\n"
      << "depth: " << depth << "\n"
      << "length (mm): " << length << "\n";
  // The id range is left out when there are no vessels, because both ids would still be the
  // meaningless default 0.
  if (vessels > 0)
  {
    out << "vessel ids: " << minimumId << " to " << maximumId << "\n";
  }
  out << "bounds (mm): x " << bounds[0] << " to " << bounds[1] << ", y " << bounds[2] << " to " << bounds[3] << ", z "
      << bounds[4] << " to " << bounds[5] << "\n";
  WriteCountsText(out, "blood vessel types", vesselsPerType, TypeName);
  WriteCountsText(out, "segments", vesselsPerSegment, SegmentName);
  WriteCountsText(out, "resection status", vesselsPerResectionStatus, StatusName);
  return out.str();
}

std::string
VesselTreeSummary::ToJson() const
{
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.precision(17);
  out << "{\n"
      << "  \"vessels\": " << vessels << ",\n"
      << "  \"elements\": " << elements << ",\n"
      << "  \"depth\": " << depth << ",\n"
      << "  \"length\": " << length << ",\n";
  // The ids are left out as in the text form; each written line ends with a comma because bounds
  // always follows.
  if (vessels > 0)
  {
    out << "  \"minimumId\": " << minimumId << ",\n"
        << "  \"maximumId\": " << maximumId << ",\n";
  }
  out << "  \"bounds\": [" << bounds[0] << ", " << bounds[1] << ", " << bounds[2] << ", " << bounds[3] << ", "
      << bounds[4] << ", " << bounds[5] << "],\n";
  // The caller writes the separating commas between the three arrays, so the last array is
  // followed only by the closing brace.
  WriteCountsJson(out, "bloodVesselTypes", vesselsPerType, TypeName);
  out << ",\n";
  WriteCountsJson(out, "segments", vesselsPerSegment, SegmentName);
  out << ",\n";
  WriteCountsJson(out, "resectionStatus", vesselsPerResectionStatus, StatusName);
  out << "\n}\n";
  return out.str();
}
} // namespace vemo
