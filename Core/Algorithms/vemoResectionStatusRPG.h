#ifndef vemoResectionStatusRPG_h
#define vemoResectionStatusRPG_h

#include "vemoSupplyAreaBasedRPG.h"

namespace vemo
{
/** Resection proposal by the resection status of the vessels that drain the
 * organ: every organ voxel is labelled with the (flagged) resection status of
 * its hepatic-vein territory. Each label's resection type is the status code
 * itself (1 undefined, 2 remaining part, 3 resected part, 4 area at risk), its
 * name the status name and its colour the lookup table's colour of that
 * status. Inputs: 0 organ segmentation, 1 safety margin (not used), 2 vessel
 * tree; without tree or segmentation a run does nothing. */
class ResectionStatusRPG : public SupplyAreaBasedRPG
{
public:
  vemoClassMacro(ResectionStatusRPG, SupplyAreaBasedRPG);
  vemoNewMacro(Self);

protected:
  ResectionStatusRPG();
  ~ResectionStatusRPG() override = default;

  void
  GenerateData() override;
};
} // namespace vemo

#endif
