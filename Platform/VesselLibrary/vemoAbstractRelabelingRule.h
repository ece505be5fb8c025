#ifndef vemoAbstractRelabelingRule_h
#define vemoAbstractRelabelingRule_h

#include <cstdint>

namespace vemo
{
/** Maps the values of a vessel-id volume (see SuppliedTissueClassifier) to
 * class labels. */
class AbstractRelabelingRule
{
public:
  virtual ~AbstractRelabelingRule();
  /** The label of a voxel holding `volumeId`; 0 (outside the organ) gives 0.
   * Called from several threads at once. */
  virtual std::uint8_t
  getLabel(std::int32_t volumeId) const = 0;
};
} // namespace vemo

#endif
