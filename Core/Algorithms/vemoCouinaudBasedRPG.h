#ifndef vemoCouinaudBasedRPG_h
#define vemoCouinaudBasedRPG_h

#include <cstdint>
#include <set>

#include "vemoSupplyAreaBasedRPG.h"

namespace vemo
{
/** Resection proposal by Couinaud segments: every organ voxel is labelled with
 * the liver segment of the portal-vein branch that supplies it, and every
 * segment that the safety margin touches (one margin voxel is enough) is
 * resected (type 3); the others remain (type 2). Names are the segment names,
 * colours the lookup table's segment colours.
 *
 * Inputs: 0 organ segmentation, 1 safety margin, 2 vessel tree; a run without
 * any of them does nothing. A margin that cannot be viewed as a 3D image with
 * a geometry leaves the new label image at output 0 and nothing else. */
class CouinaudBasedRPG : public SupplyAreaBasedRPG
{
public:
  vemoClassMacro(CouinaudBasedRPG, SupplyAreaBasedRPG);
  vemoNewMacro(Self);

  using LabelSetType = std::set<std::uint8_t>;

  /** The labels of `labels` under the non-zero voxels of `margin`. Each margin
   * voxel is mapped through world coordinates to the nearest voxel of the
   * label image; voxels that fall outside the label image are skipped. Both
   * images are read as unsigned 8-bit 3D images with their geometry of time
   * step 0; false (and no labels) when either is missing or unusable. */
  static bool
  CollectTouchedLabels(const Image * labels, const Image * margin, LabelSetType & touched);

protected:
  CouinaudBasedRPG();
  ~CouinaudBasedRPG() override = default;

  void
  GenerateData() override;
};
} // namespace vemo

#endif
