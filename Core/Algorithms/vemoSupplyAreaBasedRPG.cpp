/*
 * Holds the vessel tree as input 2 and an optional colour lookup table. It also gives subclasses
 * helpers to compute supply areas, pick the table for a run and colour label descriptors.
 */
#include "vemoSupplyAreaBasedRPG.h"

#include "vemoVesselTreeData.h"

namespace vemo
{
void
SupplyAreaBasedRPG::SetVesselTree(const VesselTreeData * tree)
{
  this->SetInput(2, tree);
}

VesselTreeData *
SupplyAreaBasedRPG::GetVesselTree()
{
  return dynamic_cast<VesselTreeData *>(this->GetInput(2));
}

void
SupplyAreaBasedRPG::SetVesselTreeLookupTable(VesselTreeLookupTable * table)
{
  // Setting the same table again leaves the modification time alone, so no new run is triggered.
  if (m_VesselTreeLookupTable != table)
  {
    m_VesselTreeLookupTable = table;
    this->Modified();
  }
}

VesselTreeLookupTable *
SupplyAreaBasedRPG::GetVesselTreeLookupTable()
{
  return m_VesselTreeLookupTable;
}

Image::Pointer
SupplyAreaBasedRPG::ComputeSupplyAreas(const VesselTreeData * tree, const Image * organ, CalculationMode mode)
{
  auto calculator = VascularSupplyAreasCalculator::New();
  calculator->SetVesselTree(tree);
  calculator->SetOrganSegmentation(organ);
  calculator->SetCalculationMode(mode);
  calculator->Update();
  Image::Pointer labels = calculator->GetOutput();
  // Detaching the output keeps the returned labels apart from the calculator's pipeline, which
  // ends when the local calculator goes out of scope.
  labels->DisconnectPipeline();
  return labels;
}

VesselTreeLookupTable::Pointer
SupplyAreaBasedRPG::GetLookupTableForRun() const
{
  if (m_VesselTreeLookupTable)
  {
    return m_VesselTreeLookupTable;
  }
  // The default table is returned but not stored, so each run without a set table gets a fresh
  // one.
  return VesselTreeLookupTable::New();
}

void
SupplyAreaBasedRPG::SetColorOfLabel(LabelDescriptor & descriptor,
                                    const ColorListType & colors,
                                    const VesselTreeLookupTable & table)
{
  // Negative labels and labels at or past the list's end fall back to the unknown colour. For
  // example, label 5 with a list of 5 colours takes the unknown colour.
  const bool listed = descriptor.label >= 0 && static_cast<std::size_t>(descriptor.label) < colors.size();
  const VesselTreeLookupTable::ColorType color = listed ? colors[descriptor.label] : table.GetColorForUnknown();
  descriptor.r = static_cast<float>(color.GetRed());
  descriptor.g = static_cast<float>(color.GetGreen());
  descriptor.b = static_cast<float>(color.GetBlue());
}
} // namespace vemo
