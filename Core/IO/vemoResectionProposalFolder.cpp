/*
 * Writes a proposal folder in this order: the label image twice (as NIfTI, and as a segmentation
 * NRRD carrying the descriptor's names and colours), each surface that a label descriptor maps to,
 * and the JSON description last.
 */
#include "vemoResectionProposalFolder.h"

#include <stdexcept>

#include "vemoExceptionText.h"
#include "vemoIOUtil.h"
#include "vemoProposalFile.h"
#include "vemoSegmentationNrrdWriter.h"
#include "vemoSurfaceVtkWriter.h"

namespace vemo
{
void
ResectionProposalFolder::Write(const Image * labels,
                               const std::vector<const Surface *> & surfaces,
                               const ResectionProposalDescriptorProperty & descriptor,
                               const std::string & directory)
{
  if (!labels || !labels->IsInitialized())
  {
    throw std::runtime_error(directory + ": the proposal has no label image");
  }
  IOUtil::MakeDirectory(directory);
  const std::string base = directory + "/";
  IOUtil::WriteImage(labels, base + "labels.nii.gz");
  SegmentationNrrdWriter::Write(labels, descriptor, base + "labels.seg.nrrd");
  // Each surface index i is mapped to its label. A negative label means no descriptor names that
  // surface, so it is skipped, as is a null entry. For example, surface 2 of label 5 is written to
  // "surface_2_5.vtp".
  for (unsigned int i = 0; i < surfaces.size(); ++i)
  {
    const int label = descriptor.GetLabelForSurfaceIndex(i);
    if (!surfaces[i] || label < 0)
    {
      continue;
    }
    const std::string file = base + "surface_" + std::to_string(i) + "_" + std::to_string(label) + ".vtp";
    auto writer = SurfaceVtkWriter::New();
    writer->SetInput(surfaces[i]);
    writer->SetFileName(file);
    try
    {
      writer->Update();
    }
    catch (const itk::ExceptionObject & e)
    {
      throw std::runtime_error(file + ": " + ExceptionText(e));
    }
  }
  IOUtil::WriteText(base + "proposal.json", ProposalFile::ToJson(descriptor));
}
} // namespace vemo
