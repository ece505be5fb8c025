/*
 * Counts every byte value of a supply-area label image in one pass over time step 0. It turns the
 * counts into millilitres from the voxel spacing. Each label that occurs is then named by the
 * calculation mode and coloured from the lookup table.
 */
#include "vemoSupplyAreaLegend.h"

#include <stdexcept>

#include <vtkLookupTable.h>

#include "vemoGeometry3D.h"
#include "vemoVesselClassification.h"

namespace vemo
{
std::string
SupplyAreaLegend::LabelName(VascularSupplyAreasCalculator::CalculationMode mode, int label)
{
  using Calculator = VascularSupplyAreasCalculator;
  // Every mode up to EntireTreeBySegment in the enum's order labels segments. EntireTreeByType
  // labels vessel types, and any other mode labels resection statuses.
  if (mode <= Calculator::EntireTreeBySegment)
  {
    return VesselClassification::GetNameOfSegmentType(static_cast<VesselClassification::SegmentType>(label));
  }
  if (mode == Calculator::EntireTreeByType)
  {
    return VesselClassification::GetNameOfBloodVesselType(static_cast<VesselClassification::BloodVesselType>(label));
  }
  return VesselClassification::GetNameOfResectionStatus(static_cast<VesselClassification::ResectionStatus>(label));
}

std::vector<SupplyAreaLegend::Entry>
SupplyAreaLegend::Compute(const Image * areas,
                          VascularSupplyAreasCalculator::CalculationMode mode,
                          const LookupTable * colours)
{
  if (areas == nullptr || !areas->IsInitialized() || areas->GetVolumeData(0) == nullptr)
  {
    throw std::invalid_argument("the supply areas have no image to count");
  }
  if (areas->GetPixelType().GetSize() != 1)
  {
    throw std::invalid_argument("the supply areas are not a label image of one byte per voxel");
  }
  // With 256 counters, any unsigned byte value indexes within the array.
  std::array<std::size_t, 256> counts{};
  // Voxels are read as unsigned bytes, so a signed one-byte image's negative values count as
  // labels 128 to 255.
  const auto * voxels = static_cast<const unsigned char *>(areas->GetVolumeData(0));
  const std::size_t n = areas->GetNumberOfVoxelsPerVolume();
  for (std::size_t i = 0; i < n; ++i)
  {
    ++counts[voxels[i]];
  }
  // Spacing is in millimetres, and 1000 mm³ make 1 ml. For example, spacing 0.5 × 0.5 × 2 gives
  // 0.5 mm³, or 0.0005 ml per voxel. Without a geometry a voxel counts as 1 mm³.
  double voxelMillilitres = 0.001;
  if (const Geometry3D * geometry = areas->GetGeometry(0))
  {
    const auto spacing = geometry->GetSpacing();
    voxelMillilitres = spacing[0] * spacing[1] * spacing[2] / 1000.0;
  }
  vtkLookupTable * table = colours != nullptr ? colours->GetVtkLookupTable() : nullptr;
  std::vector<Entry> entries;
  // Starting at 1 leaves out label 0, which lies outside the organ. Counting upward gives entries
  // in increasing label order.
  for (int label = 1; label < 256; ++label)
  {
    if (counts[label] == 0)
    {
      continue;
    }
    Entry entry;
    entry.label = label;
    entry.name = LabelName(mode, label);
    entry.voxels = counts[label];
    entry.millilitres = static_cast<double>(counts[label]) * voxelMillilitres;
    // Labels beyond the table's size keep the grey default colour.
    if (table != nullptr && label < table->GetNumberOfTableValues())
    {
      double rgba[4];
      table->GetTableValue(label, rgba);
      entry.colour = { rgba[0], rgba[1], rgba[2] };
    }
    entries.push_back(entry);
  }
  return entries;
}
} // namespace vemo
