#ifndef vemoLiverPhantom_h
#define vemoLiverPhantom_h

#include <string>

#include "vemoPhantomCase.h"

namespace vemo
{
/** Generates a synthetic liver case: liver and tumour masks, a portal vein tree
 * and a hepatic vein tree. The same parameters always give the same case, on
 * every platform; the anatomy depends only on the seed, the image size only
 * changes the voxel grid and the sample spacing of the vessels (two samples per
 * smallest voxel edge, plus every branch point).
 *
 * Portal vein tree (type PortalVein, resection status undefined throughout): a
 * trunk that enters the liver at the hilum from below (its first samples lie up
 * to about 8 mm outside the liver), divides into a right and a left lobar
 * branch, and segmental branches that leave the lobar branches for each
 * Couinaud segment (right: V, VI, VII, VIII; left: I, II, III, IVa, IVb) and
 * divide inside their segment's territory. The trunk and the two lobar branches
 * supply several segments and carry SegmentUndefined; every segmental branch and
 * everything below it carries the segment's code.
 *
 * Hepatic vein tree (type HepaticVein): a root that enters the liver from the
 * vena cava above (its first samples lie up to about 8 mm outside), three trunks
 * (right HS_RSV, middle HS_SMM, left HS_LSV) and one subtree per drainage region
 * (right vein: HS_RRS, HS_RRI, HS_RLS, HS_RLI; middle vein: HS_MRS, HS_MRI,
 * HS_MLS, HS_MLI; left vein: HS_LS, HS_LI); see PhantomAnatomy for the regions.
 * The root carries SegmentUndefined. Resection statuses: root and trunks are
 * not to be resected (2); each region's first branch is to be resected (3) when
 * it drains the largest share of the tumour or at least 15 % of it, area at risk
 * (4) when it drains at least 2 % of a 10 mm shell around the tumour, else
 * undefined (1); all deeper branches are undefined (1) and so inherit the status
 * of their region's first branch or, failing that, of the trunk. Drainage is
 * judged by the nearest hepatic vein centre-line point, as supply areas are.
 *
 * Vessel masks: both trees voxelised as tubes with their diameters (see
 * PhantomVesselMask), clipped to the liver except the root vessels, whose
 * entries from outside stay free ends of the masks.
 *
 * Vessel diameters follow Murray's law from 1.2 mm (portal) and 1.3 mm (hepatic)
 * at the leaves and are constant along each vessel, so they never grow from a
 * vessel to its children. Except for the two roots' entry, every vessel sample
 * lies at least 5 mm inside the liver surface and outside the tumour. */
class LiverPhantom
{
public:
  static PhantomCase
  Generate(const PhantomParameters & parameters);

  /** A JSON object describing the case: size, grid, seed, voxel and vessel counts, tumour. */
  static std::string
  DescribeAsJson(const PhantomCase & phantom);

  /** "small", "medium" or "large". */
  static std::string
  GetSizeName(PhantomSize size);

  /** Reads a size name as GetSizeName() writes it; false for any other text. */
  static bool
  ParseSize(const std::string & name, PhantomSize & size);
};
} // namespace vemo

#endif
