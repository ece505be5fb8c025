#ifndef vemoCombinedResectionRPG_h
#define vemoCombinedResectionRPG_h

#include <string>
#include <vector>

#include "vemoResectionProposalGeneratorBase.h"

namespace vemo
{
/** Several resections of one plan as one proposal: what remains of the organ
 * after all of them.
 *
 * Takes the organ segmentation (input 0, a 3D image; every voxel above 0 is
 * organ) and the proposals to combine, in order (AddProposal: a label image
 * on the organ's grid and its descriptor; the voxels a proposal resects are
 * those whose label is a resected part). Gives a label image with label i + 1
 * for the organ voxels the i-th proposal resects ("Resection i+1: NAME", type
 * resected part, in the colour of that proposal's resected part) and label
 * N + 1 ("Remaining part", blue) for the organ voxels no proposal resects;
 * volumes and surfaces per label as every generator. A voxel that several
 * proposals resect takes the label of the first of them.
 *
 * SameGrid() tells whether a label image lies on the organ's grid. A run
 * without proposals, with a proposal on another grid or with more than 254
 * proposals empties the outputs and warns, as the other generators do. */
class CombinedResectionRPG : public ResectionProposalGeneratorBase
{
public:
  vemoClassMacro(CombinedResectionRPG, ResectionProposalGeneratorBase);
  vemoNewMacro(Self);

  /** Appends a proposal; `name` names its resection (the descriptor's
   * proposal name when empty). */
  void
  AddProposal(const Image * labels,
              const ResectionProposalDescriptorProperty * descriptor,
              const std::string & name = "");
  /** Drops every proposal. */
  void
  ClearProposals();
  std::size_t
  GetNumberOfProposals() const
  {
    return m_Proposals.size();
  }

  /** True when both are 3D images of the same size whose voxel centres lie
   * in the same places (within a thousandth of the smallest voxel size). */
  static bool
  SameGrid(const Image * a, const Image * b);

protected:
  CombinedResectionRPG();
  ~CombinedResectionRPG() override = default;

  void
  GenerateData() override;

private:
  struct Proposal
  {
    Image::ConstPointer labels;
    ResectionProposalDescriptorProperty::ConstPointer descriptor;
    std::string name;
  };
  std::vector<Proposal> m_Proposals;
};
} // namespace vemo

#endif
