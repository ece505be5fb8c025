/*
 * Builds the resection-status proposal in the order the base class allows. Supply-area labels are
 * computed from the vessel tree and copied to output 0. They are then turned into surfaces while
 * each label's descriptor is named, typed and coloured from its status code.
 */
#include "vemoResectionStatusRPG.h"

#include "vemoVesselTreeData.h"

namespace vemo
{
ResectionStatusRPG::ResectionStatusRPG()
{
  this->SetNumberOfRequiredInputs(3);
}

void
ResectionStatusRPG::GenerateData()
{
  const VesselTreeData * tree = this->GetVesselTree();
  const Image * organ = this->GetOrganSegmentation();
  if (tree == nullptr || organ == nullptr)
  {
    return;
  }
  const Image::Pointer labels =
    ComputeSupplyAreas(tree, organ, VascularSupplyAreasCalculator::ResectionStatusHepaFlagged);
  this->CopyToResectionImage(labels);

  // The table and its status colours are fetched once and captured by reference, so every label of
  // this run is coloured from the same table.
  const VesselTreeLookupTable::Pointer table = this->GetLookupTableForRun();
  const ColorListType colors = table->GetColorByResectionStatus();
  this->PublishSurfacesAndDescriptor(labels,
                                     [&](LabelDescriptor & descriptor)
                                     {
                                       descriptor.name = VesselClassification::GetNameOfResectionStatus(
                                         static_cast<VesselClassification::ResectionStatus>(descriptor.label));
                                       descriptor.resectionType = descriptor.label;
                                       SetColorOfLabel(descriptor, colors, *table);
                                     });
}
} // namespace vemo
