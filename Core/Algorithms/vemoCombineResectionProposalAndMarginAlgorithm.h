#ifndef vemoCombineResectionProposalAndMarginAlgorithm_h
#define vemoCombineResectionProposalAndMarginAlgorithm_h

#include "vemoImage.h"
#include "vemoNonBlockingAlgorithm.h"

namespace vemo
{
/** Widens the resected region of a proposal by a safety margin, cut to the
 * liver: (proposal OR margin) AND liver, voxel by voxel (bitwise, so binary
 * images give 0 and 1), in the proposal's voxel type. The result replaces
 * the data of the proposal's node.
 *
 * Pointer parameters: "Proposal" (3D, integer voxels), "Liver", "Margin"
 * (3D, on the proposal's voxel grid; converted to the proposal's voxel type)
 * and "Proposal node". Setting "Input" does not start a run. */
class CombineResectionProposalAndMarginAlgorithm : public NonBlockingAlgorithm
{
public:
  vemoClassMacro(CombineResectionProposalAndMarginAlgorithm, NonBlockingAlgorithm);
  vemoAlgorithmNewMacro(CombineResectionProposalAndMarginAlgorithm);

  void
  Initialize(const NonBlockingAlgorithm * other = nullptr) override;
  /** "Proposal", "Liver" and "Margin" hold images and "Proposal node" a node. */
  bool
  ReadyToRun() override;

  /** The combined image of the last successful run; null before. */
  Image *
  GetResultImage() const
  {
    return m_ResultImage;
  }

protected:
  CombineResectionProposalAndMarginAlgorithm() = default;
  ~CombineResectionProposalAndMarginAlgorithm() override = default;

  bool
  ThreadedUpdateFunction() override;
  /** The result becomes the data of "Proposal node"; every render window
   * is marked for drawing. */
  void
  ThreadedUpdateSuccessful() override;

private:
  Image::Pointer m_ResultImage;
};
} // namespace vemo

#endif
