/*
 * Gives each vessel tree input a pruned twin. Output information first sizes the outputs and seeds
 * each one from its input's tree. Data generation then cleans a deep copy of each input's tree of
 * time step 0 and stores it at the same index, so output i always answers input i.
 */
#include "vemoPruneVesselTreeFilter.h"

#include <algorithm>

#include "vemoRelevanceVesselTreeCleaner.h"
#include "vemoVesselTreeTools.h"

namespace vemo
{
void
PruneVesselTreeFilter::GenerateOutputInformation()
{
  Superclass::GenerateOutputInformation();
  const unsigned int inputs = static_cast<unsigned int>(this->GetNumberOfIndexedInputs());
  // Output 0 stays even without inputs: the update runs through it.
  this->ResizeOutputs(std::max(inputs, 1u));
  for (unsigned int i = 0; i < inputs; ++i)
  {
    VesselTreeData * input = this->GetInput(i);
    if (input != nullptr)
    {
      this->GetOutput(i)->initialize(input->GetVesselTreeData(0));
    }
  }
}

void
PruneVesselTreeFilter::GenerateData()
{
  // A required input that was never set counts as a missing input.
  const auto inputs =
    static_cast<unsigned int>(std::max(this->GetNumberOfIndexedInputs(), this->GetNumberOfRequiredInputs()));
  for (unsigned int i = 0; i < inputs; ++i)
  {
    VesselTreeData * input = this->GetInput(i);
    if (input == nullptr)
    {
      vemoWarningMacro(<< i << "'th input object is null!");
      // Outputs before i keep the trees set in this run, while output i and later ones keep
      // whatever they held before.
      return;
    }
    // The cleaner is built per input with the current m_Threshold, so a threshold set before the
    // update applies to every tree of that update.
    RelevanceVesselTreeCleaner cleaner(m_Threshold, false);
    // The clean runs on a clone because the cleaned tree is read back from the same handle that
    // clean() is given; cleaning the input's own handle would alter the input.
    const VesselTreeHandle tree = VesselTreeTools::Clone(input->GetVesselTreeData(0));
    cleaner.clean(tree);
    this->GetOutput(i)->SetVesselTreeData(tree, 0);
  }
}

void
PruneVesselTreeFilter::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Threshold: " << m_Threshold << "\n";
}
} // namespace vemo
