#ifndef vemoVesselTreeSummary_h
#define vemoVesselTreeSummary_h

#include <array>
#include <map>
#include <string>

#include "vemoVesselTree.h"

namespace vemo
{
/** Counts and extents of a vessel tree, as `vemohx tree info` shows them. */
struct VesselTreeSummary
{
  long vessels = 0;
  long elements = 0;
  /** Sum of the distances between consecutive elements of every vessel (mm). */
  double length = 0.0;
  /** Levels below the root of the deepest vessel; -1 for an empty tree. */
  int depth = -1;
  int minimumId = 0;
  int maximumId = 0;
  /** xmin, xmax, ymin, ymax, zmin, zmax of the element positions (mm); all 0 without elements. */
  std::array<double, 6> bounds{ { 0, 0, 0, 0, 0, 0 } };
  std::map<int, long> vesselsPerType;
  std::map<int, long> vesselsPerSegment;
  std::map<int, long> vesselsPerResectionStatus;

  static VesselTreeSummary
  Of(const VesselTreeHandle & tree);

  std::string
  ToText() const;
  std::string
  ToJson() const;
};
} // namespace vemo

#endif
