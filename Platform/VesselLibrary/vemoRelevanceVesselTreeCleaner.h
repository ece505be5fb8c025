#ifndef vemoRelevanceVesselTreeCleaner_h
#define vemoRelevanceVesselTreeCleaner_h

#include "vemoVesselTreeCleaner.h"

namespace vemo
{
/** Removes terminal branches of low relevance from a vessel tree.
 *
 * A terminal branch is a vessel other than the root that has no children. Its
 * relevance is the length of its centre line (the sum of the distances between
 * consecutive elements, in mm) divided by the absolute diameter of its parent
 * at the branch point, the parent's element nearest to the branch's first
 * element. So a short stub on a thick vessel is less relevant than a long twig
 * on a thin one, whatever the units. A branch without elements has relevance
 * 0. The parent is the nearest ancestor holding a vessel.
 *
 * A branch whose relevance is below the threshold is removed; all terminal
 * branches are measured before any is removed, so the order of the walk does
 * not matter. With `repeat` the cleaning goes on until no terminal branch is
 * below the threshold: a vessel whose children were all removed becomes
 * terminal and is measured in turn. This gives the same result as repeated
 * single passes, in one walk.
 *
 * Kept whatever the threshold: the root; a branch whose parent has no elements
 * or a zero diameter at the branch point (no measure); nodes that hold no
 * vessel, and so their ancestors. A vessel left with a single child stays as
 * it is (it is not merged with that child), and no id changes. */
class RelevanceVesselTreeCleaner : public VesselTreeCleaner
{
public:
  explicit RelevanceVesselTreeCleaner(float threshold, bool repeat = false);

  std::size_t
  clean(const VesselTreeHandle & tree) override;

  float
  getThreshold() const
  {
    return m_Threshold;
  }
  bool
  getRepeat() const
  {
    return m_Repeat;
  }

  /** The relevance of `branch` hanging below `parent` (see the class
   * description); +infinity when the parent gives no measure. */
  static double
  relevance(const Vessel & branch, const Vessel & parent);

private:
  float m_Threshold;
  bool m_Repeat;
};
} // namespace vemo

#endif
