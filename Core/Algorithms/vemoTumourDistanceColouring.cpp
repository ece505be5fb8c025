/*
 * Colours a drawn mesh by its distance to the tumour, and keeps the smallest distance for
 * GetSmallest. Each point is measured against a shared tumour distance map, and the values are
 * banded against the margin. The setters and Assign call Modified only on an actual change, and
 * IsEqual compares the map by pointer.
 */
#include "vemoTumourDistanceColouring.h"

#include <sstream>

#include <vtkPointData.h>

namespace vemo
{
void
TumourDistanceColouring::SetMap(const TumourDistanceMap * map)
{
  if (m_Map.GetPointer() != map)
  {
    m_Map = map;
    this->Modified();
  }
}

void
TumourDistanceColouring::SetMarginMm(double marginMm)
{
  if (marginMm != m_MarginMm)
  {
    m_MarginMm = marginMm;
    this->Modified();
  }
}

void
TumourDistanceColouring::Colour(vtkPolyData * mesh) const
{
  if (mesh == nullptr)
  {
    return;
  }
  // Without a map or a tumour, m_Smallest keeps the value from the last mesh that was coloured.
  if (m_Map.IsNull() || !m_Map->HasTumour())
  {
    // Without a tumour the mesh keeps no colours of an earlier one.
    mesh->GetPointData()->RemoveArray(TumourDistanceMap::ColourArrayName);
    return;
  }
  // Measure must run first, because Colour reads the distance array that Measure adds.
  m_Smallest = m_Map->Measure(mesh);
  TumourDistanceMap::Colour(mesh, m_MarginMm);
}

std::string
TumourDistanceColouring::GetValueAsString() const
{
  std::ostringstream text;
  text << "distance to the tumour against a " << m_MarginMm << " mm margin";
  return text.str();
}

bool
TumourDistanceColouring::IsEqual(const BaseProperty & other) const
{
  const auto & o = static_cast<const TumourDistanceColouring &>(other);
  return m_Map == o.m_Map && m_MarginMm == o.m_MarginMm;
}

bool
TumourDistanceColouring::Assign(const BaseProperty & other)
{
  const auto & o = static_cast<const TumourDistanceColouring &>(other);
  if (this->IsEqual(o))
  {
    return false;
  }
  m_Map = o.m_Map;
  m_MarginMm = o.m_MarginMm;
  this->Modified();
  return true;
}
} // namespace vemo
