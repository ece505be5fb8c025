/*
 * Fills a 256-entry colour table for label images. It takes the colours from the node's table when
 * one is set, otherwise from the table being filled. Entry 0 gets the invisible colour with its
 * own alpha, entry 1 the portal vein colour and entries from 2 the segment colours, the last two
 * at alpha 0.5.
 */
#include "vemoVesselTreeToImageLookupTableFilter.h"

#include <algorithm>

#include <vtkLookupTable.h>

namespace vemo
{
VesselTreeToImageLookupTableFilter::VesselTreeToImageLookupTableFilter()
  : m_LevelWindow(128, 256)
{
  // Range and window both cover 0 to 255, matching the 256 table entries, and SetFixed keeps them
  // there.
  m_LevelWindow.SetRangeMinMax(0, 255);
  m_LevelWindow.SetWindowBounds(0, 255);
  m_LevelWindow.SetFixed(true);
}

void
VesselTreeToImageLookupTableFilter::FillLookupTable(VesselTreeLookupTable * table)
{
  if (!this->CanFill(table))
  {
    return;
  }
  const VesselTreeLookupTable * source = this->GetColorSource(table);
  vtkSmartPointer<vtkLookupTable> vtkTable = GetVtkTableOf(table);
  vtkTable->SetNumberOfTableValues(NumberOfEntries);

  // The colour is taken by value, so SetAlpha changes only this copy and never the source table's
  // colours.
  const auto setEntry = [&vtkTable](vtkIdType index, VesselTreeLookupTable::ColorType color, double alpha)
  {
    color.SetAlpha(alpha);
    vtkTable->SetTableValue(index, color.GetDataPointer());
  };
  const VesselTreeLookupTable::ColorType invisible = source->GetColorForInvisible();
  setEntry(0, invisible, invisible.GetAlpha());

  const VesselTreeLookupTable::ColorListType byType = source->GetColorByType();
  const std::size_t portalVein = VesselClassification::VT_PortalVein;
  // Falls back to the unknown colour when the type list is too short to reach the portal vein
  // index.
  setEntry(1, portalVein < byType.size() ? byType[portalVein] : source->GetColorForUnknown(), 0.5);

  // Labels 2 to 27 are segment values; a longer segment list is cut to the table.
  const VesselTreeLookupTable::ColorListType bySegment = source->GetColorBySegment();
  // For example, a list of 10 segment colours fills entries 2 to 9, and a list of 300 fills
  // entries 2 to 255; list positions 0 and 1 are never used.
  const std::size_t last = std::min<std::size_t>(bySegment.size(), NumberOfEntries);
  for (std::size_t segment = 2; segment < last; ++segment)
  {
    setEntry(static_cast<vtkIdType>(segment), bySegment[segment], 0.5);
  }

  table->SetVtkLookupTable(vtkTable);
  table->Modified();
}
} // namespace vemo
