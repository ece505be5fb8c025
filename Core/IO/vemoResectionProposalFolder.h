#ifndef vemoResectionProposalFolder_h
#define vemoResectionProposalFolder_h

#include <string>
#include <vector>

#include "vemoImage.h"
#include "vemoResectionProposalDescriptorProperty.h"
#include "vemoSurface.h"

namespace vemo
{
/** A resection proposal as a folder of files that other programs open:
 * "labels.nii.gz" (the label image), "labels.seg.nrrd" (the labels with their
 * names, values and colours for segmentation editors), one
 * "surface_<index>_<label>.vtp" per surface that a label descriptor names, and
 * "proposal.json" (the descriptor, see ProposalFile).
 *
 * Takes the label image, the surfaces by surface index (null entries and
 * surfaces no label names are skipped: outputs left over from an earlier run)
 * and the descriptor. Creates the folder when missing. Refuses a missing label
 * image; every failure throws std::runtime_error naming the file. */
class ResectionProposalFolder
{
public:
  static void
  Write(const Image * labels,
        const std::vector<const Surface *> & surfaces,
        const ResectionProposalDescriptorProperty & descriptor,
        const std::string & directory);
};
} // namespace vemo

#endif
