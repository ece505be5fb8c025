/*
 * Checks a list of resection proposals against an organ mask and merges them with
 * CombinedResectionRPG. Combine checks the organ, the number of proposals and each proposal's
 * labels, grid and resected part, then runs the generator and turns its exceptions into
 * std::runtime_error. CombineFolders loads each folder's proposal.json and labels.nii.gz, checks
 * each grid early so that the message names the folder, then hands the list to Combine.
 */
#include "vemoCombineSteps.h"

#include <sstream>
#include <stdexcept>

#include "vemoExceptionText.h"
#include "vemoIOUtil.h"
#include "vemoProposalFile.h"

namespace vemo
{
namespace
{
// Describes a grid for grid mismatch messages, using time step 0's spacing and origin.
std::string
SizeOf(const Image * image)
{
  std::ostringstream text;
  text << image->GetDimension(0) << " x " << image->GetDimension(1) << " x " << image->GetDimension(2) << " voxels of "
       << image->GetGeometry(0)->GetSpacing()[0] << " x " << image->GetGeometry(0)->GetSpacing()[1] << " x "
       << image->GetGeometry(0)->GetSpacing()[2] << " mm at (" << image->GetGeometry(0)->GetOrigin()[0] << ", "
       << image->GetGeometry(0)->GetOrigin()[1] << ", " << image->GetGeometry(0)->GetOrigin()[2] << ")";
  return text.str();
}
} // namespace

CombinedResectionRPG::Pointer
CombineSteps::Combine(const Image * organ, const std::vector<Input> & proposals)
{
  if (organ == nullptr || !organ->IsInitialized() || organ->GetDimension() != 3)
  {
    throw std::runtime_error("combining proposals needs a 3D organ segmentation");
  }
  if (proposals.empty())
  {
    throw std::runtime_error("there is no proposal to combine");
  }
  // At most 254 proposals are accepted, so 255 are refused before any work starts.
  if (proposals.size() > 254)
  {
    throw std::runtime_error("at most 254 proposals can be combined");
  }
  auto generator = CombinedResectionRPG::New();
  generator->SetOrganSegmentation(organ);
  for (const Input & input : proposals)
  {
    if (input.labels.IsNull() || input.descriptor.IsNull() || !input.labels->IsInitialized())
    {
      throw std::runtime_error(input.name + ": the proposal has no labels");
    }
    if (input.labels->GetDimension() != 3 || !CombinedResectionRPG::SameGrid(organ, input.labels))
    {
      throw std::runtime_error(input.name + ": its labels lie on another grid (" +
                               (input.labels->GetDimension() == 3 ? SizeOf(input.labels) : std::string("not 3D")) +
                               ") than the organ's (" + SizeOf(organ) + ")");
    }
    // A proposal passes only if at least one of its label descriptors is a ResectedPart. One made
    // only of other label types is refused.
    bool resects = false;
    for (const auto & d : input.descriptor->GetLabelDesriptorSet())
    {
      resects = resects || d.resectionType == ResectionProposalDescriptorProperty::ResectedPart;
    }
    if (!resects)
    {
      throw std::runtime_error(input.name + ": the proposal resects no part");
    }
    generator->AddProposal(input.labels, input.descriptor, input.name);
  }
  try
  {
    generator->Update();
  }
  catch (const itk::ExceptionObject & e)
  {
    // Generator failures reach callers as std::runtime_error, the same type as the checks above.
    throw std::runtime_error(ExceptionText(e));
  }
  // A run that finishes but labels nothing is also refused, so callers never get an empty
  // combination.
  if (generator->GetRPDescriptor() == nullptr || generator->GetRPDescriptor()->GetNumberOfLabels() == 0)
  {
    throw std::runtime_error("the combined proposal has no labelled region");
  }
  return generator;
}

CombinedResectionRPG::Pointer
CombineSteps::CombineFolders(const Image * organ, const std::vector<std::string> & directories)
{
  std::vector<Input> inputs;
  for (const std::string & directory : directories)
  {
    Input input;
    // Errors from ProposalFile::Read are not caught here, so they are not prefixed with the
    // folder.
    input.descriptor = ProposalFile::Read(directory + "/proposal.json");
    try
    {
      input.labels = IOUtil::ReadImage(directory + "/labels.nii.gz");
    }
    catch (const std::exception & e)
    {
      throw std::runtime_error(directory + ": " + e.what());
    }
    // Refused here, where the folder can be named.
    if (organ != nullptr && organ->IsInitialized() && organ->GetDimension() == 3 &&
        (input.labels->GetDimension() != 3 || !CombinedResectionRPG::SameGrid(organ, input.labels)))
    {
      throw std::runtime_error(directory + ": its labels lie on another grid (" +
                               (input.labels->GetDimension() == 3 ? SizeOf(input.labels) : std::string("not 3D")) +
                               ") than the organ's (" + SizeOf(organ) + ")");
    }
    const std::string & name = input.descriptor->GetResectionProposalName();
    // With an unnamed proposal, the folder path names it in messages and in its label.
    input.name = name.empty() ? directory : name;
    inputs.push_back(input);
  }
  return Combine(organ, inputs);
}

} // namespace vemo
