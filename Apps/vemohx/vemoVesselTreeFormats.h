#ifndef vemoVesselTreeFormats_h
#define vemoVesselTreeFormats_h

#include <string>

#include "vemoVesselTree.h"

namespace vemo
{
/** Vessel trees in the three file formats of the command-line host, chosen by
 * the file name's extension:
 *
 * - ".ves": the tree stream.
 * - ".vtp": VTK XML poly data, one polyline cell per vessel with its elements
 *   in order; point data "diameters" (float) and "vesselIds" (int); cell data
 *   "vesselIds", "parentIds" (-1 for the root), "bloodVesselType", "segment",
 *   "resectionStatus" and "visible" (int). Siblings keep the order of their
 *   cells. So that ".ves" to ".vtp" and back loses nothing, the file also
 *   carries point data "tags" (unsigned int, the element's opaque word), cell
 *   data "active" (int) and the reduced element lists as field data
 *   "reducedElements" (float, x y z diameter per element),
 *   "reducedElementTags" (unsigned int) and cell data "reducedElementCounts"
 *   (int).
 * - ".swc": the seven standard columns (sample, type, x, y, z, radius, parent);
 *   type = blood vessel type, radius = diameter / 2; a vessel's samples in
 *   order, its first sample's parent is the last sample of its parent vessel.
 *   Reading splits the sample tree into vessels at branch points and numbers
 *   them in preorder from 1.
 *
 * Readers throw std::runtime_error with a message naming the file on any
 * malformed, truncated or inconsistent input. */
class VesselTreeFormats
{
public:
  static VesselTreeHandle
  Read(const std::string & fileName);
  static void
  Write(const VesselTreeHandle & tree, const std::string & fileName);

  static VesselTreeHandle
  ReadVes(const std::string & fileName);
  static void
  WriteVes(const VesselTreeHandle & tree, const std::string & fileName);
  static VesselTreeHandle
  ReadVtp(const std::string & fileName);
  static void
  WriteVtp(const VesselTreeHandle & tree, const std::string & fileName);
  static VesselTreeHandle
  ReadSwc(const std::string & fileName);
  static void
  WriteSwc(const VesselTreeHandle & tree, const std::string & fileName);

  /** ".ves", ".vtp" or ".swc" (lower case) when the name ends in one of them, else "". */
  static std::string
  FormatOf(const std::string & fileName);
};
} // namespace vemo

#endif
