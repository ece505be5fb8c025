#ifndef vemoCombineSteps_h
#define vemoCombineSteps_h

#include <string>
#include <vector>

#include "vemoCombinedResectionRPG.h"
#include "vemoImage.h"
#include "vemoResectionProposalDescriptorProperty.h"

namespace vemo
{
/** Several resections of one plan combined into one proposal, as one call for
 * every host (CombinedResectionRPG: the remnant is the organ minus every
 * voxel any proposal resects; a voxel that several resect takes the label of
 * the first of them).
 *
 * Takes the organ mask and the proposals in order: in memory (label image and
 * descriptor) or as proposal folders (ResectionProposalFolder: labels.nii.gz
 * and proposal.json). Gives the generator holding the combined proposal, to
 * be written with PlanningSteps::WriteProposal. Refuses (std::runtime_error, a
 * message for the user naming the proposal) no proposal, a proposal whose
 * labels lie on another grid than the organ's, a proposal that resects
 * nothing and a folder that cannot be read. */
class CombineSteps
{
public:
  struct Input
  {
    Image::ConstPointer labels;
    ResectionProposalDescriptorProperty::ConstPointer descriptor;
    /** Names the proposal in messages and in its resection's label. */
    std::string name;
  };

  static CombinedResectionRPG::Pointer
  Combine(const Image * organ, const std::vector<Input> & proposals);

  /** Reads each folder's labels.nii.gz and proposal.json, then Combine(). */
  static CombinedResectionRPG::Pointer
  CombineFolders(const Image * organ, const std::vector<std::string> & directories);
};
} // namespace vemo

#endif
