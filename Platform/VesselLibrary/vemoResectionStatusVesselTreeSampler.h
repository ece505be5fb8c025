#ifndef vemoResectionStatusVesselTreeSampler_h
#define vemoResectionStatusVesselTreeSampler_h

#include "vemoAbstractVesselTreeSampler.h"

namespace vemo
{
/** Samples the vessels of one blood vessel type for a classification by
 * resection status.
 *
 * The selector is the blood vessel type code whose vessels take part (2 portal
 * vein, 1 hepatic vein; VT_Undefined after construction).
 *
 * With the flag false every chosen vessel is presented with its own id, so it
 * carries its own resection status.
 *
 * With the flag true, a status marked on a branch applies to its whole
 * downstream subtree, as a surgeon marking a branch expects: a chosen vessel
 * whose own status is not one of RS_NotToBeResected, RS_ToBeResected and
 * RS_AreaAtRisk (2, 3, 4) is presented with the id of its nearest ancestor
 * whose status is one of them (whatever that ancestor's type), so that every
 * relabelling by id yields the ancestor's status for it. A vessel without such
 * an ancestor keeps its own id. Relabelling by segment or type of such a
 * presented id gives the ancestor's segment or type. */
class ResectionStatusVesselTreeSampler : public AbstractVesselTreeSampler
{
public:
  std::vector<SampledVessel>
  sample(const VesselTreeHandle & tree) const override;

  void
  setSelector(int bloodVesselType)
  {
    m_Selector = bloodVesselType;
  }
  int
  getSelector() const
  {
    return m_Selector;
  }
  /** True: vessels without a status of their own inherit their ancestor's. */
  void
  setFlag(bool inheritStatus)
  {
    m_Flag = inheritStatus;
  }
  bool
  getFlag() const
  {
    return m_Flag;
  }

private:
  int m_Selector = 0;
  bool m_Flag = false;
};
} // namespace vemo

#endif
