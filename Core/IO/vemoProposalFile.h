#ifndef vemoProposalFile_h
#define vemoProposalFile_h

#include <string>

#include "vemoResectionProposalDescriptorProperty.h"

namespace vemo
{
/** The proposal description "proposal.json" that `vemohx propose` writes and
 * `vemohx volumetry` reads:
 *
 *     { "name": "...", "labels": [ { "label": 3, "name": "S_II",
 *       "resectionType": 2, "resectionTypeName": "remaining part",
 *       "volume": 123.4, "color": [r, g, b], "surfaceIndex": 0 }, ... ],
 *       "tumourInRemnantMl": 0.0, "tumourDistanceMm": 4.2,
 *       "cutVessels": [ { "type": 2, "vessel": 12, "diameterMm": 5.1,
 *                         "point": [x, y, z] }, ... ] }
 *
 * "tumourInRemnantMl" (the tumour volume the proposal leaves in the remaining
 * labels) is written only when a tumour was measured against the proposal;
 * above 0 the proposal leaves tumour behind. "tumourDistanceMm" (the smallest
 * signed distance of the cutting surface from the tumour, negative through
 * it) and "cutVessels" (the crossings of the vessels' centre lines with the
 * cut, largest first) are written only for a cut measured against a tumour
 * and against vessel trees.
 *
 * Volumes are in millilitres; reals are written so that they read back exactly. */
class ProposalFile
{
public:
  static std::string
  ToJson(const ResectionProposalDescriptorProperty & descriptor);

  /** Throws std::runtime_error naming the file when it is missing, not JSON,
   * or a label entry lacks a field or has one of the wrong kind. */
  static ResectionProposalDescriptorProperty::Pointer
  Read(const std::string & fileName);
};
} // namespace vemo

#endif
