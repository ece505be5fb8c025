#ifndef vemoVesselPropertyRelabelingRule_h
#define vemoVesselPropertyRelabelingRule_h

#include <unordered_map>

#include "vemoAbstractRelabelingRule.h"
#include "vemoVesselTree.h"

namespace vemo
{
/** Relabels a vessel id with a classification of the vessel holding it in a
 * tree. The table is built once at construction; the tree may change
 * afterwards without affecting the rule. When several vessels share an id,
 * the first in preorder counts. Ids the tree does not hold give 0. */
class VesselPropertyRelabelingRule : public AbstractRelabelingRule
{
public:
  std::uint8_t
  getLabel(std::int32_t volumeId) const override;

protected:
  /** `labelOf` gives the label of a vessel's properties. */
  VesselPropertyRelabelingRule(const VesselTreeHandle & tree, std::uint8_t (*labelOf)(const VesselProperties &));

  /** The value when it lies in [0, count), else 0 (the unknown or undefined
   * code of every classification), so that corrupt classifications never wrap
   * around into valid labels. */
  static std::uint8_t
  codeInRange(int value, int count);

private:
  std::unordered_map<std::int32_t, std::uint8_t> m_Labels;
};
} // namespace vemo

#endif
