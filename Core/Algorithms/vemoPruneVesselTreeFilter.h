#ifndef vemoPruneVesselTreeFilter_h
#define vemoPruneVesselTreeFilter_h

#include "vemoVesselTreeToVesselTreeFilter.h"

namespace vemo
{
/** Removes terminal branches of low relevance from vessel trees with the
 * vessel library's RelevanceVesselTreeCleaner (one pass, see there for the
 * measure). Takes any number of VesselTreeData inputs and gives one output per
 * input: output i holds a cleaned deep copy of input i's tree of time step 0.
 * Inputs are never changed.
 *
 * A missing input stops the update with a warning; the inputs after it are not
 * processed. */
class PruneVesselTreeFilter : public VesselTreeToVesselTreeFilter
{
public:
  vemoClassMacro(PruneVesselTreeFilter, VesselTreeToVesselTreeFilter);
  vemoNewMacro(Self);

  /** The relevance below which terminal branches are removed (0.4 by default). */
  itkSetMacro(Threshold, float);
  itkGetConstMacro(Threshold, float);

protected:
  PruneVesselTreeFilter() = default;
  ~PruneVesselTreeFilter() override = default;

  void
  GenerateOutputInformation() override;
  void
  GenerateData() override;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  float m_Threshold = 0.4f;
};
} // namespace vemo

#endif
